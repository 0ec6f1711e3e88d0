// Schemas and decoders of the recording, export, transport, plug-in and device
// argument records.

#include "velk/mcp/args/engine.hpp"

namespace velk::mcp::args::engine {

using namespace velk::mcp::args::schema;

namespace {

constexpr std::string_view kDeviceId = "Device ID from read_project.";
constexpr std::string_view kTrackChain =
    "Track ID from read_project: the device goes in the track's chain.";
constexpr std::string_view kRackChain =
    "The ID of a chain of a rack, from read_project: the device goes in that chain.";
constexpr std::string_view kChainIndex =
    "The place in the chain, from 0. Default: after the devices it has. An instrument stays "
    "before the audio effects.";

Json bounded_id(std::string_view description) {
  return with(schema::text(), Patch().minlen(1).maxlen(64).d(description));
}
Json bare_id() { return with(schema::text(), Patch().minlen(1).maxlen(64)); }
Json chain_index() { return with(integer(), Patch().d(kChainIndex).min(0).max(1024)); }

// Tries a text, then a whole number; the texts of both failures are dropped.
template <class Text, class Out>
Decoded<Out> text_or_number(Json v, std::string_view type) {
  if (v.as_text()) {
    auto t = schema::decode<Text>(std::move(v));
    if (t) return Out{std::move(*t)};
    return std::unexpected(std::move(t.error()));
  }
  if (auto n = decode_unsigned(std::move(v))) return Out{*n};
  return std::unexpected(std::string("data did not match any variant of untagged enum ") +
                         std::string(type));
}

}  // namespace

Json Input::schema() {
  Json::Array any;
  any.push_back(with(schema::text(), Patch().minlen(1).maxlen(200)));
  any.push_back(with(integer(), Patch().min(1).max(1024)));
  return Json::obj({{"anyOf", Json(std::move(any))}});
}
Decoded<Input> Input::decode(Json v) {
  return text_or_number<std::string, Input>(std::move(v), "Input");
}

Decoded<TakeChoice> TakeChoice::decode(Json v) {
  return text_or_number<id::TakeId, TakeChoice>(std::move(v), "TakeChoice");
}

Json StemTracks::schema() {
  Json::Array any;
  any.push_back(
      with(choice({"all"}), Patch().d("Every track with an audio output, Main included.")));
  Patch listed;
  listed.items(Patch().minlen(1).maxlen(64))
      .minitems(1)
      .maxitems(256)
      .d("Track IDs from read_project.");
  any.push_back(with(list(schema::text()), std::move(listed)));
  return Json::obj({{"anyOf", Json(std::move(any))}});
}
Decoded<StemTracks> StemTracks::decode(Json v) {
  if (const auto* t = v.as_text(); t && t->is("all")) return StemTracks{StemTracks::All{}};
  auto ids = schema::decode<std::vector<id::TrackId>>(std::move(v));
  if (ids) return StemTracks{std::move(*ids)};
  return std::unexpected(std::string("data did not match any variant of untagged enum StemTracks"));
}

Json RecordTrackArgs::schema() {
  return Record()
      .opt("input", with(Input::schema(),
                         Patch().d("The input: an audio input by its name, as \"Digitakt\", its "
                                   "channels, as \"3-4\", or a channel number from 1; or a MIDI "
                                   "input by its name. Default: the track's input, else an input "
                                   "that no other track records: for a MIDI or hardware track, "
                                   "the MIDI input that played last, else the input of the "
                                   "device that the hardware track plays.")))
      .opt("trackId",
           with(schema::text(), Patch()
                                    .d("Track for the takes: an audio track for an audio "
                                       "input, a midi or hardware track for a MIDI input. "
                                       "Default: the track that this input fed last, else a "
                                       "new audio track for an audio input or a new midi "
                                       "track for a MIDI input.")
                                    .minlen(1)
                                    .maxlen(64)))
      .done();
}
Decoded<RecordTrackArgs> RecordTrackArgs::decode(Json v) {
  RecordTrackArgs r;
  return read("RecordTrackArgs", std::move(v), r,
              {opt("input", r.input), opt("trackId", r.trackId)});
}

Json DeviceParamArgs::schema() {
  return Record()
      .req("id",
           with(schema::text(), Patch().minlen(1).maxlen(200).d("Param id from read_device.")))
      .opt("text", with(schema::text(),
                        Patch().d("The value in real units, as \"800 Hz\".").minlen(1).maxlen(200)))
      .opt("value", with(nullable(number()),
                         Patch().d("Normalised, from 0 to 1.").any(Patch().min(0).max(1))))
      .done();
}
Decoded<DeviceParamArgs> DeviceParamArgs::decode(Json v) {
  DeviceParamArgs r;
  return read("DeviceParamArgs", std::move(v), r,
              {req("id", r.id), opt("text", r.text), opt("value", r.value)});
}

Json RecordArgs::schema() {
  return Record()
      .opt("tracks", with(list(RecordTrackArgs::schema()),
                          Patch()
                              .d("The tracks that record, one input each. Default: the tracks "
                                 "that the user armed, each from its input, else the input that "
                                 "the app records.")
                              .minitems(1)
                              .maxitems(16)))
      .req("bars", with(integer(), Patch().min(1).max(64).d("Loop length in bars.")))
      .req("takes", with(integer(), Patch().min(1).max(64).d("Passes of the loop, one take each.")))
      .done();
}
Decoded<RecordArgs> RecordArgs::decode(Json v) {
  RecordArgs r;
  return read("RecordArgs", std::move(v), r,
              {opt("tracks", r.tracks), req("bars", r.bars), req("takes", r.takes)});
}

Json StopRecordingArgs::schema() { return Record().done(); }
Decoded<StopRecordingArgs> StopRecordingArgs::decode(Json v) {
  StopRecordingArgs r;
  return read("StopRecordingArgs", std::move(v), r, {});
}

Json CaptureArgs::schema() {
  return Record()
      .opt("inputs", with(list(Input::schema()),
                          Patch()
                              .d("The inputs: an audio input by its name, as \"Octatrack\", its "
                                 "channels, as \"3-4\", or a channel number from 1, and a MIDI "
                                 "input by its name. A name of an audio input and of a MIDI input "
                                 "keeps both. Default: the audio inputs in use and the MIDI "
                                 "inputs that sent a note.")
                              .minitems(1)
                              .maxitems(64)))
      .opt("seconds", with(number(), Patch()
                                         .d("How much to keep, in seconds before now, up to what "
                                            "the buffer holds. Default: since the transport "
                                            "started, or the whole buffer while it is stopped. "
                                            "Audio and notes from before Play end at the "
                                            "playhead, not at their exact beats.")
                                         .xmin(0)
                                         .max(3600)))
      .done();
}
Decoded<CaptureArgs> CaptureArgs::decode(Json v) {
  CaptureArgs r;
  return read("CaptureArgs", std::move(v), r, {opt("inputs", r.inputs), opt("seconds", r.seconds)});
}

Json ExportMixArgs::schema() {
  return Record()
      .req("path", with(schema::text(), Patch().minlen(1).maxlen(4096).d(
                                            "The absolute path of the new .wav file.")))
      .done();
}
Decoded<ExportMixArgs> ExportMixArgs::decode(Json v) {
  ExportMixArgs r;
  return read("ExportMixArgs", std::move(v), r, {req("path", r.path)});
}

Json ExportStemsArgs::schema() {
  return Record()
      .req("folder",
           with(schema::text(), Patch().minlen(1).maxlen(4096).d(
                                    "The absolute path of a new folder for the files. Nothing "
                                    "may be at the path.")))
      .opt("tracks", with(StemTracks::schema(),
                          Patch().d("\"all\" or a list of track IDs. Default: \"all\".")))
      .opt("effects",
           with(boolean(), Patch().d("true: each file also holds the returns that its track "
                                     "sends to, and the devices and volume of Main, as "
                                     "Live's Include Return and Master Effects. Default: "
                                     "false.")))
      .done();
}
Decoded<ExportStemsArgs> ExportStemsArgs::decode(Json v) {
  ExportStemsArgs r;
  return read("ExportStemsArgs", std::move(v), r,
              {req("folder", r.folder), opt("tracks", r.tracks), opt("effects", r.effects)});
}

Json PlayArgs::schema() {
  return Record()
      .opt("beat", with(number(), Patch().min(0).max(1000000).d(
                                      "The beat to play from, in beats from the song start. Bar N "
                                      "starts at beat beatsPerBar*(N-1). Default: the "
                                      "playhead.")))
      .done();
}
Decoded<PlayArgs> PlayArgs::decode(Json v) {
  PlayArgs r;
  return read("PlayArgs", std::move(v), r, {opt("beat", r.beat)});
}

Json StopArgs::schema() { return Record().done(); }
Decoded<StopArgs> StopArgs::decode(Json v) {
  StopArgs r;
  return read("StopArgs", std::move(v), r, {});
}

Json LocateArgs::schema() {
  return Record()
      .req("beat", with(number(), Patch().min(0).max(1000000).d(
                                      "The beat to move the playhead to, in beats from the song "
                                      "start. Bar N starts at beat beatsPerBar*(N-1).")))
      .done();
}
Decoded<LocateArgs> LocateArgs::decode(Json v) {
  LocateArgs r;
  return read("LocateArgs", std::move(v), r, {req("beat", r.beat)});
}

Json MidiPanicArgs::schema() { return Record().done(); }
Decoded<MidiPanicArgs> MidiPanicArgs::decode(Json v) {
  MidiPanicArgs r;
  return read("MidiPanicArgs", std::move(v), r, {});
}

Json SendTestNoteArgs::schema() {
  return Record()
      .req("port",
           with(schema::text(), Patch().minlen(1).maxlen(200).d(
                                    "The ID of a MIDI output: port of a row of read_midi_clock.")))
      .opt("channel",
           with(integer(), Patch().min(1).max(16).d("The MIDI channel, 1 to 16. Default: 1.")))
      .done();
}
Decoded<SendTestNoteArgs> SendTestNoteArgs::decode(Json v) {
  SendTestNoteArgs r;
  return read("SendTestNoteArgs", std::move(v), r,
              {req("port", r.port), opt("channel", r.channel)});
}

Json SetLoopArgs::schema() {
  return Record()
      .opt("startBar", with(integer(), Patch()
                                           .d("The bar where the loop starts. Bar 1 is the start "
                                              "of the song.")
                                           .min(1)
                                           .max(100000)))
      .opt("bars", with(integer(), Patch().d("The length of the loop in bars.").min(1).max(1024)))
      .opt("on", with(boolean(), Patch().d("true: the transport plays the loop. false: the "
                                           "transport plays without a loop and continues past the "
                                           "song end until Stop.")))
      .done();
}
Decoded<SetLoopArgs> SetLoopArgs::decode(Json v) {
  SetLoopArgs r;
  return read("SetLoopArgs", std::move(v), r,
              {opt("startBar", r.startBar), opt("bars", r.bars), opt("on", r.on)});
}

Json ChooseTakeArgs::schema() {
  Json::Array any;
  any.push_back(with(schema::text(), Patch().minlen(1).maxlen(64).d("Take ID from read_project.")));
  any.push_back(with(integer(), Patch().min(1).max(1024)));
  Json take = Json::obj({{"anyOf", Json(std::move(any))}});
  return Record()
      .req("clipId", bounded_id("Audio clip ID from read_project."))
      .req("take", with(std::move(take), Patch().d("Take ID, or the take number from 1.")))
      .done();
}
Decoded<ChooseTakeArgs> ChooseTakeArgs::decode(Json v) {
  ChooseTakeArgs r;
  return read("ChooseTakeArgs", std::move(v), r, {req("clipId", r.clipId), req("take", r.take)});
}

namespace {

// The one field of the two listing tools.
Json query_only() {
  return Record().opt("query", with(schema::text(), Patch().maxlen(200))).done();
}

}  // namespace

Json ListPluginsArgs::schema() { return query_only(); }
Decoded<ListPluginsArgs> ListPluginsArgs::decode(Json v) {
  ListPluginsArgs r;
  return read("ListPluginsArgs", std::move(v), r, {opt("query", r.query)});
}

Json ListPresetsArgs::schema() { return query_only(); }
Decoded<ListPresetsArgs> ListPresetsArgs::decode(Json v) {
  ListPresetsArgs r;
  return read("ListPresetsArgs", std::move(v), r, {opt("query", r.query)});
}

Json LoadPresetArgs::schema() {
  return Record()
      .req("presetId",
           with(schema::text(), Patch().minlen(1).maxlen(1000).d("Preset ID from list_presets.")))
      .opt("trackId", bounded_id(kTrackChain))
      .opt("chainId", bounded_id(kRackChain))
      .opt("index", chain_index())
      .done();
}
Decoded<LoadPresetArgs> LoadPresetArgs::decode(Json v) {
  LoadPresetArgs r;
  return read("LoadPresetArgs", std::move(v), r,
              {req("presetId", r.presetId), opt("trackId", r.trackId), opt("chainId", r.chainId),
               opt("index", r.index)});
}

Json AddSynthArgs::schema() {
  return Record()
      .opt("trackId", bare_id())
      .opt("chainId", bare_id())
      .opt("preset", choice({"Bass", "Sub Bass", "Keys", "Pad", "Lead", "Pluck"}))
      .done();
}
Decoded<AddSynthArgs> AddSynthArgs::decode(Json v) {
  AddSynthArgs r;
  return read("AddSynthArgs", std::move(v), r,
              {opt("trackId", r.trackId), opt("chainId", r.chainId), opt("preset", r.preset)});
}

Json AddDeviceArgs::schema() {
  return Record()
      .opt("trackId", bounded_id(kTrackChain))
      .opt("chainId", bounded_id(kRackChain))
      .opt("index", chain_index())
      .req("format", Argument<DeviceFormat>::schema())
      .req("uid",
           with(schema::text(), Patch().minlen(1).maxlen(500).d(
                                    "Plugin uid from list_plugins, or, with format builtin, eq, "
                                    "compressor, limiter, utility, saturator, clipper, delay, "
                                    "reverb, transientShaper, drums, sampler or synth.")))
      .opt("name",
           with(schema::text(), Patch().d("Device name. Default: the plugin name.").maxlen(200)))
      .done();
}
Decoded<AddDeviceArgs> AddDeviceArgs::decode(Json v) {
  AddDeviceArgs r;
  return read("AddDeviceArgs", std::move(v), r,
              {opt("trackId", r.trackId), opt("chainId", r.chainId), opt("index", r.index),
               req("format", r.format), req("uid", r.uid), opt("name", r.name)});
}

Json UpdateDeviceArgs::schema() {
  return Record()
      .req("deviceId", bounded_id(kDeviceId))
      .opt("enabled", with(boolean(), Patch().d("false turns the device off: it passes its input "
                                                "through. true turns it on.")))
      .opt("trackId", bounded_id("Move the device to the chain of this track, as at the top of a "
                                 "track."))
      .opt("chainId", bounded_id("Move the device into this chain of a rack, from read_project."))
      .opt("index", with(integer(), Patch()
                                        .d("The place to move the device to in its chain (or in "
                                           "the chain that trackId or chainId gives), from 0, "
                                           "counted among the other devices. Default: the end of "
                                           "a new chain. An instrument stays before the audio "
                                           "effects.")
                                        .min(0)
                                        .max(1024)))
      .done();
}
Decoded<UpdateDeviceArgs> UpdateDeviceArgs::decode(Json v) {
  UpdateDeviceArgs r;
  return read("UpdateDeviceArgs", std::move(v), r,
              {req("deviceId", r.deviceId), opt("enabled", r.enabled), opt("trackId", r.trackId),
               opt("chainId", r.chainId), opt("index", r.index)});
}

Json ReadDeviceArgs::schema() {
  return Record()
      .req("deviceId", bounded_id(kDeviceId))
      .opt("query",
           with(schema::text(),
                Patch().d("Keep only params whose name or id contains this text.").maxlen(200)))
      .opt("offset", with(integer(), Patch()
                                         .d("Skip this many matching params. Default 0.")
                                         .min(0)
                                         .max(9007199254740991.0)))
      .opt("limit",
           with(integer(),
                Patch().d("The most params to give. Default 100, at most 500.").min(1).max(500)))
      .done();
}
Decoded<ReadDeviceArgs> ReadDeviceArgs::decode(Json v) {
  ReadDeviceArgs r;
  return read("ReadDeviceArgs", std::move(v), r,
              {req("deviceId", r.deviceId), opt("query", r.query), opt("offset", r.offset),
               opt("limit", r.limit)});
}

Json SetDeviceParamsArgs::schema() {
  return Record()
      .req("deviceId", bounded_id(kDeviceId))
      .req("params", with(list(DeviceParamArgs::schema()), Patch().minitems(1).maxitems(256)))
      .done();
}
Decoded<SetDeviceParamsArgs> SetDeviceParamsArgs::decode(Json v) {
  SetDeviceParamsArgs r;
  return read("SetDeviceParamsArgs", std::move(v), r,
              {req("deviceId", r.deviceId), req("params", r.params)});
}

}  // namespace velk::mcp::args::engine
