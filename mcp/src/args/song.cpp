// Schemas and decoders of the song tools' argument records. The description
// texts are what agents read; they are written exactly as agents receive them.

#include "velk/mcp/args/song.hpp"

namespace velk::mcp::args::song {

using namespace velk::mcp::args::schema;

namespace {

constexpr std::string_view kSongStart =
    "Arrangement position in beats from the song start. Bar N starts at beat "
    "beatsPerBar*(N-1).";
constexpr std::string_view kLengthInBeats = "Length in beats. One bar is beatsPerBar beats.";
constexpr std::string_view kClipId = "Clip ID from read_project.";
constexpr std::string_view kMidiClipId = "MIDI clip ID from read_project.";
constexpr std::string_view kTrackIdFrom = "Track ID from read_project.";
constexpr std::string_view kVersionId = "Version ID from read_project.";
constexpr std::string_view kSlotId = "Slot ID from read_project.";
constexpr std::string_view kNoteId = "Note ID from read_project.";
constexpr std::string_view kRowsText =
    "Per-pitch row settings keyed by MIDI pitch (\"0\" to \"127\"): steps, rate, dir, swing.";
constexpr std::string_view kFillText = "Automatic clip Fill: off, last, or every n passes.";

// An id with its bounds first: "minLength", "maxLength", "description".
Json id_then_text(std::string_view description) {
  return with(text(), Patch().minlen(1).maxlen(64).d(description));
}
// An id with its description first.
Json text_then_id(std::string_view description) {
  return with(text(), Patch().d(description).minlen(1).maxlen(64));
}
// A list of ids whose items carry the bounds and a description.
Json id_items(std::string_view item_description, Patch& outer) {
  Patch p;
  p.items(Patch().minlen(1).maxlen(64).d(item_description));
  Json base = with(list(text()), std::move(p));
  return with(std::move(base), std::move(outer));
}
Json song_position() { return with(number(), Patch().min(0).max(1000000).d(kSongStart)); }
Json swing_schema(std::string_view description) {
  return with(nullable(number()), Patch().any(Patch().min(0.5).max(0.8)).d(description));
}

}  // namespace

// --- Shared note records ----------------------------------------------------

Json ConditionArgs::schema() {
  return Record()
      .req("kind",
           with(choice({"ratio", "fill", "pre", "nei", "first"}),
                Patch().d("ratio: plays on pass a of every b passes of the clip. fill: plays while "
                          "the person holds Fill. pre: plays when the last note with a chance or a "
                          "condition (not pre or nei) before it on the track played. nei: the same "
                          "for the track above. first: plays on the first pass only.")))
      .opt("a",
           with(integer(), Patch().d("ratio only: the pass that plays, 1 to b.").min(1).max(8)))
      .opt("b",
           with(integer(), Patch().d("ratio only: the passes in one cycle, 1 to 8.").min(1).max(8)))
      .opt("not", with(boolean(), Patch().d("Invert the condition. Default false.")))
      .done();
}
Decoded<ConditionArgs> ConditionArgs::decode(Json v) {
  ConditionArgs r;
  return read("ConditionArgs", std::move(v), r,
              {req("kind", r.kind), opt("a", r.a), opt("b", r.b), opt("not", r.not_)});
}

Json RepeatArgs::schema() {
  return Record()
      .req("rate", with(choice({"1/16", "1/16T", "1/32", "1/32T", "1/64"}),
                        Patch().d("The time between two hits. The note plays again at this rate "
                                  "for its length.")))
      .opt("fade", with(number(), Patch()
                                      .d("-1 to 1. Below 0 each hit is softer, above 0 each hit is "
                                         "louder. Default 0.")
                                      .min(-1)
                                      .max(1)))
      .done();
}
Decoded<RepeatArgs> RepeatArgs::decode(Json v) {
  RepeatArgs r;
  return read("RepeatArgs", std::move(v), r, {req("rate", r.rate), opt("fade", r.fade)});
}

namespace {

Json note_pitch() {
  return with(integer(),
              Patch().min(0).max(127).d("MIDI note number. 60 is C3 (middle C), 36 is C1."));
}
Json note_start() { return with(number(), Patch().min(0).d("Beats from the clip start.")); }
Json note_length() { return with(number(), Patch().xmin(0).max(1000000).d("Length in beats.")); }
Json note_velocity() {
  return with(integer(), Patch().d("1 to 127. Default 100.").min(1).max(127));
}

}  // namespace

Json NoteArgs::schema() {
  return Record()
      .req("pitch", note_pitch())
      .req("start", note_start())
      .req("length", note_length())
      .opt("velocity", note_velocity())
      .opt("chance", with(number(), Patch()
                                        .d("The chance that the note plays on a pass, 0 to 1. "
                                           "Leave out to play always. Each computer plays the "
                                           "same hits.")
                                        .min(0)
                                        .max(1)))
      .opt("condition", with(ConditionArgs::schema(),
                             Patch().d("When the note plays. Leave out to play on every pass.")))
      .opt("repeat", with(RepeatArgs::schema(),
                          Patch().d("Retrig: hits at a rate for the note's length. Leave out for "
                                    "one hit.")))
      .done();
}
Decoded<NoteArgs> NoteArgs::decode(Json v) {
  NoteArgs r;
  return read("NoteArgs", std::move(v), r,
              {req("pitch", r.pitch), req("start", r.start), req("length", r.length),
               opt("velocity", r.velocity), opt("chance", r.chance), opt("condition", r.condition),
               opt("repeat", r.repeat)});
}

Json LockedNoteArgs::schema() {
  Json locks = with(map_of(nullable(number())),
                    Patch()
                        .d("Parameter locks keyed by \"<deviceId>/<param>\" (for a rack macro, "
                           "\"<rackId>/<macro>\"), with normalised values from 0 to 1, as in "
                           "set_locks. null clears that lock of a lock trig that the note turns "
                           "into a note.")
                        .props(Patch().any(Patch().min(0).max(1))));
  Json note = NoteArgs::schema();
  // "locks" joins the note's properties at their end; "required" stays.
  for (auto& [key, value] : *note.as_object_mut()) {
    if (key.is("properties")) {
      value.as_object_mut()->emplace_back(Text::from("locks"), std::move(locks));
      break;
    }
  }
  return note;
}
Decoded<LockedNoteArgs> LockedNoteArgs::decode(Json v) {
  LockedNoteArgs r;
  // The locks are read first and taken out; the rest is the note.
  if (auto* o = v.as_object_mut()) {
    for (auto it = o->begin(); it != o->end(); ++it) {
      if (!it->first.is("locks")) continue;
      Json taken = std::move(it->second);
      o->erase(it);
      auto locks = schema::decode<SortedMap<Nullable<double>>>(std::move(taken));
      if (!locks) return std::unexpected(std::move(locks.error()));
      r.locks = std::move(*locks);
      break;
    }
  }
  auto note = NoteArgs::decode(std::move(v));
  if (!note) return std::unexpected(std::move(note.error()));
  r.note = std::move(*note);
  return r;
}

Json NoteUpdateArgs::schema() {
  return Record()
      .req("noteId", id_then_text(kNoteId))
      .opt("pitch", note_pitch())
      .opt("start", note_start())
      .opt("length", note_length())
      .opt("velocity", note_velocity())
      .opt("chance", with(nullable(number()), Patch()
                                                  .any(Patch().min(0).max(1))
                                                  .d("The chance that the note plays on a pass, 0 "
                                                     "to 1. null plays always.")))
      .opt("condition", with(nullable(ConditionArgs::schema()),
                             Patch().d("When the note plays. null plays on every pass.")))
      .opt("repeat", with(nullable(RepeatArgs::schema()),
                          Patch().d("Retrig: hits at a rate for the note's length. null is one "
                                    "hit.")))
      .done();
}
Decoded<NoteUpdateArgs> NoteUpdateArgs::decode(Json v) {
  NoteUpdateArgs r;
  return read("NoteUpdateArgs", std::move(v), r,
              {req("noteId", r.noteId), opt("pitch", r.pitch), opt("start", r.start),
               opt("length", r.length), opt("velocity", r.velocity), opt("chance", r.chance),
               opt("condition", r.condition), opt("repeat", r.repeat)});
}

Json LockTrigArgs::schema() {
  return Record()
      .req("pitch", with(integer(), Patch().min(0).max(127).d(
                                        "The row: a MIDI note number. On Drums, the note of a "
                                        "voice (36 is the kick).")))
      .req("start", with(number(), Patch().min(0).d("Beats from the clip start: the step.")))
      .opt("length", with(number(), Patch().xmin(0).max(1000000).d(
                                        "One cell of the row, in beats. Default 0.25.")))
      .opt("chance", with(number(), Patch()
                                        .d("The chance that the lock trig plays on a pass, 0 to "
                                           "1. Leave out to play always.")
                                        .min(0)
                                        .max(1)))
      .opt("condition",
           with(ConditionArgs::schema(),
                Patch().d("When the lock trig plays. Leave out to play on every pass.")))
      .opt("locks", with(map_of(number()),
                         Patch()
                             .d("Parameter locks keyed by \"<deviceId>/<param>\" (for a rack "
                                "macro, \"<rackId>/<macro>\"), with normalised values from 0 to "
                                "1.")
                             .props(Patch().min(0).max(1))))
      .done();
}
Decoded<LockTrigArgs> LockTrigArgs::decode(Json v) {
  LockTrigArgs r;
  return read("LockTrigArgs", std::move(v), r,
              {req("pitch", r.pitch), req("start", r.start), opt("length", r.length),
               opt("chance", r.chance), opt("condition", r.condition), opt("locks", r.locks)});
}

// --- Shared clip records ----------------------------------------------------

Json RowArgs::schema() {
  return Record()
      .opt("steps", with(nullable(integer()),
                         Patch()
                             .any(Patch().min(1).max(128))
                             .d("Active steps in the row, 1 to 128. null uses the clip length.")))
      .opt("rate", with(nullable(choice({"1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4"})),
                        Patch().d("Cell rate: 1/32, 1/16T, 1/16, 1/8T, 1/8 or 1/4. null uses "
                                  "1/16.")))
      .opt("dir", with(nullable(choice({"forward", "backward", "pingpong"})),
                       Patch().d("Play direction: forward, backward or pingpong. null uses "
                                 "forward.")))
      .opt("swing",
           swing_schema("Row swing override, 0.50 (straight) to 0.80. null inherits from the "
                        "track or song."))
      .done();
}
Decoded<RowArgs> RowArgs::decode(Json v) {
  RowArgs r;
  return read(
      "RowArgs", std::move(v), r,
      {opt("steps", r.steps), opt("rate", r.rate), opt("dir", r.dir), opt("swing", r.swing)});
}

Json ClipFillArgs::schema() {
  return Record()
      .req("kind", with(choice({"off", "last", "every"}),
                        Patch().d("Automatic clip Fill: off, last (the whole last span on the "
                                  "timeline), or every (every n passes).")))
      .opt("n", with(integer(),
                     Patch().d("every only: activate Fill every n passes, 2 to 8.").min(2).max(8)))
      .done();
}
Decoded<ClipFillArgs> ClipFillArgs::decode(Json v) {
  ClipFillArgs r;
  return read("ClipFillArgs", std::move(v), r, {req("kind", r.kind), opt("n", r.n)});
}

// --- Tool records -------------------------------------------------------------

Json ReadProjectArgs::schema() {
  return Record()
      .opt("notesFor", id_items("Clip ID from read_project.",
                                Patch().d("Clip IDs whose notes to include.").maxitems(64)))
      .done();
}
Decoded<ReadProjectArgs> ReadProjectArgs::decode(Json v) {
  ReadProjectArgs r;
  return read("ReadProjectArgs", std::move(v), r, {opt("notesFor", r.notesFor)});
}

Json EditVolumePointArgs::schema() {
  return Record()
      .opt("trackId", text_then_id("Track for a new point."))
      .opt("pointId", text_then_id("Existing point to change or delete."))
      .opt("beat", with(number(), Patch().min(0)))
      .opt("gainDb",
           with(number(), Patch().d("Track volume in dB. -70 is silence.").min(-70).max(6)))
      .opt("delete", boolean())
      .done();
}
Decoded<EditVolumePointArgs> EditVolumePointArgs::decode(Json v) {
  EditVolumePointArgs r;
  return read("EditVolumePointArgs", std::move(v), r,
              {opt("trackId", r.trackId), opt("pointId", r.pointId), opt("beat", r.beat),
               opt("gainDb", r.gainDb), opt("delete", r.delete_)});
}

Json ReEnableAutomationArgs::schema() {
  return Record()
      .opt("target", with(choice({"trackVolume", "trackPan", "trackPanLeft", "trackPanRight",
                                  "send", "param"}),
                          Patch().d("The envelope to re-enable. Leave it out to re-enable all "
                                    "overridden envelopes.")))
      .opt("trackId", text_then_id("Track of a trackVolume, trackPan, trackPanLeft, trackPanRight "
                                   "or send target."))
      .opt("to", text_then_id("Return track of a send target."))
      .opt("deviceId", text_then_id("Device of a param target."))
      .opt("param", with(text(), Patch().d("Param key of a param target.").minlen(1).maxlen(200)))
      .done();
}
Decoded<ReEnableAutomationArgs> ReEnableAutomationArgs::decode(Json v) {
  ReEnableAutomationArgs r;
  return read("ReEnableAutomationArgs", std::move(v), r,
              {opt("target", r.target), opt("trackId", r.trackId), opt("to", r.to),
               opt("deviceId", r.deviceId), opt("param", r.param)});
}

Json SetTempoArgs::schema() {
  return Record()
      .opt("tempo", with(number(), Patch().d("BPM, 20 to 999.").min(20).max(999)))
      .opt("numerator", with(integer(), Patch().d("Beats in a bar, 1 to 99.").min(1).max(99)))
      .opt("denominator", with(Argument<Denominator>::schema(),
                               Patch().d("The note value of a beat: 1, 2, 4, 8 or 16.")))
      .opt("swing", swing_schema("Project swing, 0.50 (straight) to 0.80. null resets to straight "
                                 "(0.50)."))
      .done();
}
Decoded<SetTempoArgs> SetTempoArgs::decode(Json v) {
  SetTempoArgs r;
  return read("SetTempoArgs", std::move(v), r,
              {opt("tempo", r.tempo), opt("numerator", r.numerator),
               opt("denominator", r.denominator), opt("swing", r.swing)});
}

Json AddTrackArgs::schema() {
  return Record()
      .req("name", with(text(), Patch().maxlen(200).d("Track name.")))
      .req("type", choice({"audio", "midi", "hardware", "group", "return"}))
      .opt("port",
           with(text(), Patch().d("hardware only: MIDI output port.").minlen(1).maxlen(200)))
      .opt("channel",
           with(integer(), Patch().d("hardware only: MIDI channel, 1 to 16.").min(1).max(16)))
      .opt("after", with(nullable(text()),
                         Patch()
                             .any(Patch().minlen(1))
                             .d("Track ID to place the new track after. null places it first. "
                                "Leave out to place it last.")))
      .opt("group", text_then_id("Group track ID to put the new track in."))
      .done();
}
Decoded<AddTrackArgs> AddTrackArgs::decode(Json v) {
  AddTrackArgs r;
  return read("AddTrackArgs", std::move(v), r,
              {req("name", r.name), req("type", r.type), opt("port", r.port),
               opt("channel", r.channel), opt("after", r.after), opt("group", r.group)});
}

Json UpdateTrackArgs::schema() {
  return Record()
      .req("trackId", id_then_text(kTrackIdFrom))
      .opt("name", with(text(), Patch().maxlen(200)))
      .opt("after", with(nullable(text()),
                         Patch()
                             .any(Patch().minlen(1))
                             .d("Track ID to place this track after. null places it first among "
                                "tracks of its kind.")))
      .opt("group",
           with(nullable(text()),
                Patch()
                    .any(Patch().minlen(1).maxlen(64).d("Group track ID from read_project."))
                    .d("Group track ID to join. null leaves the group.")))
      .opt("muted", with(boolean(), Patch().d("Mute for everyone: the track is silent for each "
                                              "person in the project. It is a song edit.")))
      .opt("gainDb", with(number(), Patch().d("Volume in dB. 0 is unity.").min(-70).max(6)))
      .opt("pan",
           with(number(), Patch().d("-1 is full left, 0 center, 1 full right.").min(-1).max(1)))
      .opt("sendsDb",
           with(map_of(nullable(number())),
                Patch()
                    .props(Patch().any(Patch().min(-70).max(6)))
                    .d("Send levels in dB, by return track ID from read_project. 0 is unity. "
                       "null turns that send off. Sends left out stay.")))
      .opt("swing",
           swing_schema("Track swing override, 0.50 (straight) to 0.80. null inherits project "
                        "swing."))
      .done();
}
Decoded<UpdateTrackArgs> UpdateTrackArgs::decode(Json v) {
  UpdateTrackArgs r;
  return read("UpdateTrackArgs", std::move(v), r,
              {req("trackId", r.trackId), opt("name", r.name), opt("after", r.after),
               opt("group", r.group), opt("muted", r.muted), opt("gainDb", r.gainDb),
               opt("pan", r.pan), opt("sendsDb", r.sendsDb), opt("swing", r.swing)});
}

Json ReadMidiClockArgs::schema() { return Record().done(); }
Decoded<ReadMidiClockArgs> ReadMidiClockArgs::decode(Json v) {
  ReadMidiClockArgs r;
  return read("ReadMidiClockArgs", std::move(v), r, {});
}

Json SetMidiClockArgs::schema() {
  return Record()
      .req("port", with(text(), Patch().minlen(1).maxlen(200).d(
                                    "MIDI output port, as a hardware track names it.")))
      .opt("clock", boolean())
      .opt("offsetMs", with(number(), Patch().min(-100).max(100)))
      .done();
}
Decoded<SetMidiClockArgs> SetMidiClockArgs::decode(Json v) {
  SetMidiClockArgs r;
  return read("SetMidiClockArgs", std::move(v), r,
              {req("port", r.port), opt("clock", r.clock), opt("offsetMs", r.offsetMs)});
}

Json AddClipArgs::schema() {
  return Record()
      .req("trackId", id_then_text(kTrackIdFrom))
      .req("start", song_position())
      .opt("versionId", text_then_id("The section version of the clip."))
      .req("length", with(number(), Patch().xmin(0).max(1000000).d(kLengthInBeats)))
      .opt("name", with(text(), Patch().d("Clip name.").maxlen(200)))
      .opt("notes",
           with(list(NoteArgs::schema()), Patch().d("Notes to put in the clip.").maxitems(1024)))
      .opt("rows", with(map_of(RowArgs::schema()), Patch().d(kRowsText)))
      .opt("fill", with(ClipFillArgs::schema(), Patch().d(kFillText)))
      .done();
}
Decoded<AddClipArgs> AddClipArgs::decode(Json v) {
  AddClipArgs r;
  return read("AddClipArgs", std::move(v), r,
              {req("trackId", r.trackId), req("start", r.start), opt("versionId", r.versionId),
               req("length", r.length), opt("name", r.name), opt("notes", r.notes),
               opt("rows", r.rows), opt("fill", r.fill)});
}

Json AddAudioClipArgs::schema() {
  return Record()
      .req("path",
           with(text(), Patch().minlen(1).maxlen(4096).d("The absolute path of an audio file.")))
      .req("start", song_position())
      .opt("trackId", text_then_id("Audio track ID from read_project. Default: a new audio track "
                                   "at the end, named after the file."))
      .done();
}
Decoded<AddAudioClipArgs> AddAudioClipArgs::decode(Json v) {
  AddAudioClipArgs r;
  return read("AddAudioClipArgs", std::move(v), r,
              {req("path", r.path), req("start", r.start), opt("trackId", r.trackId)});
}

Json UpdateClipArgs::schema() {
  return Record()
      .opt("gainDb", with(number(), Patch()
                                        .d("Audio clip gain before track processing. Give it with "
                                           "clipId alone. 0 is unity and -70 is silence.")
                                        .min(-70)
                                        .max(24)))
      .opt("transpose", with(integer(), Patch()
                                            .d("Audio clip Transpose in semitones. Give it with "
                                               "clipId, and detune if you change both. Without "
                                               "Warp the clip plays faster or slower.")
                                            .min(-48)
                                            .max(48)))
      .opt("detune", with(integer(), Patch()
                                         .d("Audio clip Detune in cents (100 cents is one "
                                            "semitone). Give it with clipId, and transpose if you "
                                            "change both.")
                                         .min(-50)
                                         .max(50)))
      .opt("reverse",
           with(boolean(), Patch().d("true reverses the audio of an audio clip in place, as "
                                     "Live's Reverse. Reverse again to play it forward. Give it "
                                     "with clipId alone.")))
      .req("clipId", id_then_text(kClipId))
      .opt("trackId", text_then_id("Track ID to move the clip to."))
      .opt("start", song_position())
      .opt("length", with(number(), Patch().xmin(0).max(1000000).d(kLengthInBeats)))
      .opt("name", with(text(), Patch().maxlen(200)))
      .opt("trimStart",
           with(number(), Patch().min(0).max(1000000).d(
                              "Trim the start: the new start of the clip, in beats as start. The "
                              "end and the content stay in place in time, so a later start hides "
                              "the notes and audio before it, and an earlier start shows them "
                              "again, back to the start of the content. Give it with clipId "
                              "alone.")))
      .opt("rows", with(map_of(nullable(RowArgs::schema())),
                        Patch().d("Per-pitch row settings keyed by MIDI pitch (\"0\" to \"127\"). "
                                  "Omitted fields keep their value; null clears a field or the "
                                  "whole row. Rows left out stay.")))
      .opt("fill", with(ClipFillArgs::schema(), Patch().d(kFillText)))
      .done();
}
Decoded<UpdateClipArgs> UpdateClipArgs::decode(Json v) {
  UpdateClipArgs r;
  return read("UpdateClipArgs", std::move(v), r,
              {opt("gainDb", r.gainDb), opt("transpose", r.transpose), opt("detune", r.detune),
               opt("reverse", r.reverse), req("clipId", r.clipId), opt("trackId", r.trackId),
               opt("start", r.start), opt("length", r.length), opt("name", r.name),
               opt("trimStart", r.trimStart), opt("rows", r.rows), opt("fill", r.fill)});
}

Json SetClipLoopArgs::schema() {
  return Record()
      .req("clipId", id_then_text(kClipId))
      .opt("start", with(number(), Patch().min(0).max(1000000).d(
                                       "The Start marker: the content beat that plays at the clip "
                                       "start. With the loop on, it must be before the loop "
                                       "end.")))
      .opt("end", with(number(), Patch().xmin(0).max(1000000).d(
                                     "The End marker of a clip with loop off, in content beats; "
                                     "after start. A clip that loops ends each pass at its loop "
                                     "end.")))
      .opt("loop", with(boolean(), Patch().d("true loops the clip, false plays it once.")))
      .opt("loopStart", with(number(), Patch().min(0).max(1000000).d(
                                           "Loop Position: the content beat where the loop "
                                           "starts.")))
      .opt("loopLength",
           with(number(), Patch().min(0.015625).max(1000000).d("Loop Length in beats.")))
      .done();
}
Decoded<SetClipLoopArgs> SetClipLoopArgs::decode(Json v) {
  SetClipLoopArgs r;
  return read(
      "SetClipLoopArgs", std::move(v), r,
      {req("clipId", r.clipId), opt("start", r.start), opt("end", r.end), opt("loop", r.loop),
       opt("loopStart", r.loopStart), opt("loopLength", r.loopLength)});
}

Json CropClipArgs::schema() { return Record().req("clipId", id_then_text(kMidiClipId)).done(); }
Decoded<CropClipArgs> CropClipArgs::decode(Json v) {
  CropClipArgs r;
  return read("CropClipArgs", std::move(v), r, {req("clipId", r.clipId)});
}

Json SplitClipArgs::schema() {
  return Record()
      .req("clipId", id_then_text(kClipId))
      .req("at", with(list(number()),
                      Patch()
                          .minitems(1)
                          .maxitems(64)
                          .items(Patch().xmin(0).max(1000000).d(
                              "Beats from the clip start, inside the clip."))
                          .d("Beats from the clip start where the clip splits, in order: one beat "
                             "splits it in two, two beats in three.")))
      .done();
}
Decoded<SplitClipArgs> SplitClipArgs::decode(Json v) {
  SplitClipArgs r;
  return read("SplitClipArgs", std::move(v), r, {req("clipId", r.clipId), req("at", r.at)});
}

namespace {

Json copy_start() {
  return with(number(), Patch().min(0).max(1000000).d(
                            "Arrangement position in beats where the time to copy starts."));
}

}  // namespace

Json DuplicateTimeArgs::schema() {
  return Record()
      .req("start", copy_start())
      .req("end", with(number(), Patch().xmin(0).max(1000000).d(
                                     "Arrangement position in beats where the time to copy ends; "
                                     "after start. The copy starts here.")))
      .done();
}
Decoded<DuplicateTimeArgs> DuplicateTimeArgs::decode(Json v) {
  DuplicateTimeArgs r;
  return read("DuplicateTimeArgs", std::move(v), r, {req("start", r.start), req("end", r.end)});
}

Json PasteTimeArgs::schema() {
  return Record()
      .req("start", copy_start())
      .req("end", with(number(), Patch().xmin(0).max(1000000).d(
                                     "Arrangement position in beats where the time to copy ends; "
                                     "after start.")))
      .req("at", with(number(), Patch().min(0).max(1000000).d(
                                    "Arrangement position in beats where the copy goes.")))
      .done();
}
Decoded<PasteTimeArgs> PasteTimeArgs::decode(Json v) {
  PasteTimeArgs r;
  return read("PasteTimeArgs", std::move(v), r,
              {req("start", r.start), req("end", r.end), req("at", r.at)});
}

Json SetCrossfadeArgs::schema() {
  return Record()
      .req("leftClipId",
           id_then_text("ID of the audio clip that ends at the join, from read_project."))
      .req("rightClipId", id_then_text("ID of the audio clip that starts at the join, on the same "
                                       "track, from read_project."))
      .opt("length", with(number(), Patch().min(0).max(1000000).d(
                                        "Beats of the crossfade before the join. 0 ends the "
                                        "crossfade. It stops at the start of the clip before and "
                                        "at the audio the clip after has before its start.")))
      .opt("skew", with(number(), Patch().min(-1).max(1).d(
                                      "Place of the handle of both curves across the crossfade: "
                                      "0 puts it in the middle, below 0 nearer the start, above 0 "
                                      "nearer the join.")))
      .opt("slope", with(number(), Patch().min(-1).max(1).d(
                                       "Height of the handle of both curves: 0 puts it in the "
                                       "middle, above 0 both clips are louder in the middle of the "
                                       "crossfade, below 0 quieter. As in Live, the crossfade "
                                       "plays it between -0.55 and 0.55.")))
      .opt("join", with(number(), Patch().min(0).max(1000000).d(
                                      "New beat of the join, in the home of the clips: beats from "
                                      "the song start, or from the section start for a clip of a "
                                      "section version.")))
      .done();
}
Decoded<SetCrossfadeArgs> SetCrossfadeArgs::decode(Json v) {
  SetCrossfadeArgs r;
  return read(
      "SetCrossfadeArgs", std::move(v), r,
      {req("leftClipId", r.leftClipId), req("rightClipId", r.rightClipId), opt("length", r.length),
       opt("skew", r.skew), opt("slope", r.slope), opt("join", r.join)});
}

Json ConsolidateArgs::schema() {
  return Record()
      .req("trackIds", id_items("Audio, MIDI or hardware track ID from read_project.",
                                Patch().minitems(1).maxitems(64)))
      .req("start", with(number(), Patch().min(0).max(1000000).d(
                                       "Arrangement position in beats where the new clips "
                                       "start.")))
      .req("end", with(number(), Patch().xmin(0).max(1000000).d(
                                     "Arrangement position in beats where the new clips end; "
                                     "after start.")))
      .done();
}
Decoded<ConsolidateArgs> ConsolidateArgs::decode(Json v) {
  ConsolidateArgs r;
  return read("ConsolidateArgs", std::move(v), r,
              {req("trackIds", r.trackIds), req("start", r.start), req("end", r.end)});
}

Json WriteNotesArgs::schema() {
  return Record()
      .req("clipId", id_then_text(kMidiClipId))
      .req("notes", with(list(LockedNoteArgs::schema()), Patch().maxitems(1024)))
      .opt("replace",
           with(boolean(), Patch().d("Remove the clip's current notes first. Default false.")))
      .done();
}
Decoded<WriteNotesArgs> WriteNotesArgs::decode(Json v) {
  WriteNotesArgs r;
  return read("WriteNotesArgs", std::move(v), r,
              {req("clipId", r.clipId), req("notes", r.notes), opt("replace", r.replace)});
}

Json UpdateNotesArgs::schema() {
  return Record()
      .opt("notes",
           with(list(NoteUpdateArgs::schema()),
                Patch().d("Notes to change, each with the fields to change.").maxitems(1024)))
      .opt("remove", id_items(kNoteId, Patch().d("Note IDs to remove.").maxitems(1024)))
      .done();
}
Decoded<UpdateNotesArgs> UpdateNotesArgs::decode(Json v) {
  UpdateNotesArgs r;
  return read("UpdateNotesArgs", std::move(v), r, {opt("notes", r.notes), opt("remove", r.remove)});
}

Json DuplicateArgs::schema() {
  return Record()
      .req("clipIds", id_items(kClipId, Patch().minitems(1).maxitems(64)))
      .req("start", song_position())
      .opt("trackId", text_then_id("Track for every copy. Default: the track of each clip."))
      .opt("count",
           with(integer(), Patch().d("Copies to place back to back. Default 1.").min(1).max(64)))
      .done();
}
Decoded<DuplicateArgs> DuplicateArgs::decode(Json v) {
  DuplicateArgs r;
  return read("DuplicateArgs", std::move(v), r,
              {req("clipIds", r.clipIds), req("start", r.start), opt("trackId", r.trackId),
               opt("count", r.count)});
}

Json MakeSectionArgs::schema() {
  return Record()
      .req("name", with(text(), Patch().minlen(1).maxlen(200).d("Section name.")))
      .req("start", song_position())
      .req("length", with(number(), Patch().xmin(0).max(1000000).d(kLengthInBeats)))
      .done();
}
Decoded<MakeSectionArgs> MakeSectionArgs::decode(Json v) {
  MakeSectionArgs r;
  return read("MakeSectionArgs", std::move(v), r,
              {req("name", r.name), req("start", r.start), req("length", r.length)});
}

Json AddVersionArgs::schema() {
  return Record().req("from", id_then_text("The version to copy.")).done();
}
Decoded<AddVersionArgs> AddVersionArgs::decode(Json v) {
  AddVersionArgs r;
  return read("AddVersionArgs", std::move(v), r, {req("from", r.from)});
}

Json AddSlotArgs::schema() {
  return Record().req("versionId", id_then_text(kVersionId)).req("start", song_position()).done();
}
Decoded<AddSlotArgs> AddSlotArgs::decode(Json v) {
  AddSlotArgs r;
  return read("AddSlotArgs", std::move(v), r,
              {req("versionId", r.versionId), req("start", r.start)});
}

namespace {

// duplicate_slot, make_unique and remove_slot name one slot and nothing else.
Json slot_only() { return Record().req("slotId", id_then_text(kSlotId)).done(); }

}  // namespace

Json DuplicateSlotArgs::schema() { return slot_only(); }
Decoded<DuplicateSlotArgs> DuplicateSlotArgs::decode(Json v) {
  DuplicateSlotArgs r;
  return read("DuplicateSlotArgs", std::move(v), r, {req("slotId", r.slotId)});
}

Json SetSlotVersionArgs::schema() {
  return Record()
      .req("slotId", id_then_text(kSlotId))
      .req("versionId", id_then_text(kVersionId))
      .done();
}
Decoded<SetSlotVersionArgs> SetSlotVersionArgs::decode(Json v) {
  SetSlotVersionArgs r;
  return read("SetSlotVersionArgs", std::move(v), r,
              {req("slotId", r.slotId), req("versionId", r.versionId)});
}

Json MakeUniqueArgs::schema() { return slot_only(); }
Decoded<MakeUniqueArgs> MakeUniqueArgs::decode(Json v) {
  MakeUniqueArgs r;
  return read("MakeUniqueArgs", std::move(v), r, {req("slotId", r.slotId)});
}

Json UseVersionArgs::schema() {
  return Record()
      .req("versionId", id_then_text(kVersionId))
      .opt("slotIds", id_items(kSlotId, Patch()
                                            .d("Slots of its section to play it in. Default: "
                                               "every slot of the section.")
                                            .minitems(1)
                                            .maxitems(256)))
      .done();
}
Decoded<UseVersionArgs> UseVersionArgs::decode(Json v) {
  UseVersionArgs r;
  return read("UseVersionArgs", std::move(v), r,
              {req("versionId", r.versionId), opt("slotIds", r.slotIds)});
}

Json DeleteVersionsArgs::schema() {
  return Record()
      .opt("versionIds",
           id_items(kVersionId, Patch().d("Versions to delete.").minitems(1).maxitems(256)))
      .opt("sectionId", text_then_id("Delete the unused versions of this section."))
      .done();
}
Decoded<DeleteVersionsArgs> DeleteVersionsArgs::decode(Json v) {
  DeleteVersionsArgs r;
  return read("DeleteVersionsArgs", std::move(v), r,
              {opt("versionIds", r.versionIds), opt("sectionId", r.sectionId)});
}

Json RemoveSlotArgs::schema() { return slot_only(); }
Decoded<RemoveSlotArgs> RemoveSlotArgs::decode(Json v) {
  RemoveSlotArgs r;
  return read("RemoveSlotArgs", std::move(v), r, {req("slotId", r.slotId)});
}

Json SetAudioWarpArgs::schema() {
  return Record()
      .req("clipId", with(text(), Patch().minlen(1).maxlen(64)))
      .opt("enabled", with(boolean(), Patch().d("Follow the song tempo.")))
      .opt("sourceBpm", with(number(), Patch().min(5).max(999)))
      .opt("mode",
           with(choice({"beats", "tones", "texture", "repitch", "complex", "complexPro"}),
                Patch().d("The warp mode of the clip, as Live's: beats (drums, cuts at the "
                          "attacks), tones (one melodic voice), texture (pads and noise), repitch "
                          "(speed and pitch together, as a turntable; Transpose does nothing), "
                          "complex (full mixes), complexPro (full mixes, keeps the formants). Give "
                          "it with clipId alone.")))
      .done();
}
Decoded<SetAudioWarpArgs> SetAudioWarpArgs::decode(Json v) {
  SetAudioWarpArgs r;
  return read("SetAudioWarpArgs", std::move(v), r,
              {req("clipId", r.clipId), opt("enabled", r.enabled), opt("sourceBpm", r.sourceBpm),
               opt("mode", r.mode)});
}

Json EditWarpMarkerArgs::schema() {
  return Record()
      .req("clipId", id_then_text("Audio clip ID from read_project. The clip plays with Warp on."))
      .opt("markerId", text_then_id("Existing warp marker to move or delete, from read_project."))
      .opt("frame", with(integer(), Patch()
                                        .d("The frame of the audio as the clip plays it (of the "
                                           "reversed file for a reversed clip) that the marker "
                                           "pins. To move the audio under a marker, give it with "
                                           "markerId.")
                                        .min(1)))
      .opt("beat", with(number(), Patch()
                                      .d("The beat of the clip's warp map (0 at the first frame) "
                                         "where the marker plays its frame. A marker goes between "
                                         "its neighbours.")
                                      .xmin(0)))
      .opt("delete", boolean())
      .opt("segmentBpm",
           with(number(), Patch()
                              .d("With markerId alone: the tempo of the segment that ends at the "
                                 "marker, as Live's BPM field with that marker selected. The "
                                 "segment keeps its audio, and the marker and each marker after "
                                 "it move by as many beats. With clipId alone: the tempo of the "
                                 "first segment.")
                              .min(5)
                              .max(999)))
      .done();
}
Decoded<EditWarpMarkerArgs> EditWarpMarkerArgs::decode(Json v) {
  EditWarpMarkerArgs r;
  return read("EditWarpMarkerArgs", std::move(v), r,
              {req("clipId", r.clipId), opt("markerId", r.markerId), opt("frame", r.frame),
               opt("beat", r.beat), opt("delete", r.delete_), opt("segmentBpm", r.segmentBpm)});
}

Json AddLockTrigsArgs::schema() {
  return Record()
      .req("clipId", id_then_text(kMidiClipId))
      .req("lockTrigs", with(list(LockTrigArgs::schema()), Patch().minitems(1).maxitems(1024)))
      .done();
}
Decoded<AddLockTrigsArgs> AddLockTrigsArgs::decode(Json v) {
  AddLockTrigsArgs r;
  return read("AddLockTrigsArgs", std::move(v), r,
              {req("clipId", r.clipId), req("lockTrigs", r.lockTrigs)});
}

Json RemoveLockTrigsArgs::schema() {
  Patch items;
  items.items(Patch().minlen(1).maxlen(64));
  Json ids = with(list(text()), std::move(items));
  return Record()
      .req("lockTrigIds",
           with(std::move(ids), Patch().minitems(1).maxitems(1024).d(
                                    "Lock trig IDs from read_project (notes with lockTrig).")))
      .done();
}
Decoded<RemoveLockTrigsArgs> RemoveLockTrigsArgs::decode(Json v) {
  RemoveLockTrigsArgs r;
  return read("RemoveLockTrigsArgs", std::move(v), r, {req("lockTrigIds", r.lockTrigIds)});
}

Json DeleteArgs::schema() {
  return Record()
      .req("ids", id_items("Track, clip, note, scene, or device ID from read_project.",
                           Patch().minitems(1).maxitems(256)))
      .done();
}
Decoded<DeleteArgs> DeleteArgs::decode(Json v) {
  DeleteArgs r;
  return read("DeleteArgs", std::move(v), r, {req("ids", r.ids)});
}

Json RevertTurnArgs::schema() {
  return Record().opt("turnId", text_then_id("Turn ID from read_project.")).done();
}
Decoded<RevertTurnArgs> RevertTurnArgs::decode(Json v) {
  RevertTurnArgs r;
  return read("RevertTurnArgs", std::move(v), r, {opt("turnId", r.turnId)});
}

Json EndTurnArgs::schema() { return Record().done(); }
Decoded<EndTurnArgs> EndTurnArgs::decode(Json v) {
  EndTurnArgs r;
  return read("EndTurnArgs", std::move(v), r, {});
}

}  // namespace velk::mcp::args::song

namespace velk::mcp::args::schema {

Json Argument<song::Denominator>::schema() {
  Json::Array a;
  for (double d : song::kDenominators) a.push_back(Json(d));
  return Json::obj({{"type", str("number")}, {"enum", Json(std::move(a))}});
}

// A number equal to one of the allowed numbers as a double: 4 and 4.0 alike.
Decoded<song::Denominator> Argument<song::Denominator>::decode(Json v) {
  if (const double* d = v.as_number()) {
    for (std::size_t i = 0; i < song::kDenominators.size(); ++i) {
      if (*d == song::kDenominators[i]) return static_cast<song::Denominator>(i);
    }
  }
  return std::unexpected(std::string(kNotAChoice));
}

}  // namespace velk::mcp::args::schema
