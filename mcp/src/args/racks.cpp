// Schemas and decoders of the rack, macro, variation and lock argument records.

#include "velk/mcp/args/racks.hpp"

namespace velk::mcp::args::racks {

using namespace velk::mcp::args::schema;

namespace {

constexpr std::string_view kRackId = "Rack ID from read_project.";
constexpr std::string_view kMacroNumber = "Macro number, 1 to 16.";

Json id_of(std::string_view description) {
  return with(text(), Patch().minlen(1).maxlen(64).d(description));
}
Json macro_number() { return with(integer(), Patch().min(1).max(16).d(kMacroNumber)); }
Json unit_number(std::string_view description) {
  return with(number(), Patch().min(0).max(1).d(description));
}
Json note_ids() {
  Patch p;
  p.minitems(1)
      .maxitems(1024)
      .d("Note IDs from read_project (with notesFor).")
      .items(Patch().minlen(1).maxlen(64));
  return with(list(text()), std::move(p));
}

}  // namespace

Json KeyArgs::schema() {
  return Record()
      .req("low", with(integer(), Patch().min(0).max(127).d("The lowest MIDI note of the key.")))
      .req("high", with(integer(), Patch().min(0).max(127).d(
                                       "The highest MIDI note of the key, not below low. The same "
                                       "as low for a pad.")))
      .done();
}
Decoded<KeyArgs> KeyArgs::decode(Json v) {
  KeyArgs r;
  return read("KeyArgs", std::move(v), r, {req("low", r.low), req("high", r.high)});
}

Json GroupDevicesArgs::schema() {
  Patch ids;
  ids.items(Patch().minlen(1).maxlen(64))
      .minitems(1)
      .maxitems(256)
      .d("Devices next to each other in one chain, from read_project.");
  return Record()
      .req("deviceIds", with(list(text()), std::move(ids)))
      .opt("name", with(text(), Patch().d("Rack name. Default: Rack.").maxlen(200)))
      .done();
}
Decoded<GroupDevicesArgs> GroupDevicesArgs::decode(Json v) {
  GroupDevicesArgs r;
  return read("GroupDevicesArgs", std::move(v), r,
              {req("deviceIds", r.deviceIds), opt("name", r.name)});
}

Json AddChainArgs::schema() {
  return Record()
      .req("rackId", id_of(kRackId))
      .opt("name", with(text(), Patch().d("Chain name. Default: Chain.").maxlen(200)))
      .opt("key", with(KeyArgs::schema(),
                       Patch().d("The MIDI notes that the chain plays. A chain with a key makes "
                                 "the rack a drum rack. Default: no key.")))
      .opt("plays", with(integer(), Patch().min(0).max(127).d(
                                        "The MIDI note that the devices of the chain get for its "
                                        "note. Needs a key of one note. Default: the note "
                                        "itself.")))
      .opt("choke",
           with(integer(), Patch().min(1).max(16).d("Choke group, 1 to 16. Default: none.")))
      .done();
}
Decoded<AddChainArgs> AddChainArgs::decode(Json v) {
  AddChainArgs r;
  return read("AddChainArgs", std::move(v), r,
              {req("rackId", r.rackId), opt("name", r.name), opt("key", r.key),
               opt("plays", r.plays), opt("choke", r.choke)});
}

Json UpdateChainArgs::schema() {
  return Record()
      .req("chainId", id_of("Chain ID from read_project."))
      .opt("name", with(text(), Patch().minlen(1).maxlen(200).d("New chain name.")))
      .opt("key", with(nullable(KeyArgs::schema()),
                       Patch().d("The MIDI notes that the chain plays, or null to clear the key.")))
      .opt("plays", with(nullable(integer()),
                         Patch()
                             .any(Patch().min(0).max(127))
                             .d("The MIDI note that the devices of the chain get for its note, or "
                                "null for the note itself. Needs a key of one note.")))
      .opt("choke",
           with(nullable(integer()),
                Patch().any(Patch().min(1).max(16)).d("Choke group, 1 to 16, or null for none.")))
      .done();
}
Decoded<UpdateChainArgs> UpdateChainArgs::decode(Json v) {
  UpdateChainArgs r;
  return read("UpdateChainArgs", std::move(v), r,
              {req("chainId", r.chainId), opt("name", r.name), opt("key", r.key),
               opt("plays", r.plays), opt("choke", r.choke)});
}

Json LoadSamplePadArgs::schema() {
  return Record()
      .opt("rackId", id_of("Rack ID from read_project. Give rackId or trackId, not both."))
      .opt("trackId", id_of("MIDI track ID from read_project: creates a new drum rack with this "
                            "pad on that track. Give rackId or trackId, not both."))
      .req("path", with(text(), Patch().minlen(1).maxlen(4096).d(
                                    "Absolute path to an audio file on this computer.")))
      .opt("note", with(integer(), Patch().min(0).max(127).d(
                                       "MIDI note of the pad (0 to 127). Default: first free note "
                                       "from 36 (C1) up. If that pad already exists in the rack, "
                                       "replaces its Sampler sample.")))
      .opt("name", with(text(), Patch().maxlen(200).d(
                                    "Pad name when creating a new pad. Default: file name without "
                                    "extension.")))
      .done();
}
Decoded<LoadSamplePadArgs> LoadSamplePadArgs::decode(Json v) {
  LoadSamplePadArgs r;
  return read("LoadSamplePadArgs", std::move(v), r,
              {opt("rackId", r.rackId), opt("trackId", r.trackId), req("path", r.path),
               opt("note", r.note), opt("name", r.name)});
}

Json SetDeviceSampleArgs::schema() {
  return Record()
      .req("deviceId", id_of("Sampler device ID from read_project."))
      .req("path", with(nullable(text()),
                        Patch()
                            .d("Absolute path to an audio file on this computer, or null to clear "
                               "the sample.")
                            .any(Patch().minlen(1).maxlen(4096))))
      .done();
}
Decoded<SetDeviceSampleArgs> SetDeviceSampleArgs::decode(Json v) {
  SetDeviceSampleArgs r;
  return read("SetDeviceSampleArgs", std::move(v), r,
              {req("deviceId", r.deviceId), req("path", r.path)});
}

Json UngroupArgs::schema() { return Record().req("rackId", id_of(kRackId)).done(); }
Decoded<UngroupArgs> UngroupArgs::decode(Json v) {
  UngroupArgs r;
  return read("UngroupArgs", std::move(v), r, {req("rackId", r.rackId)});
}

Json MapMacroArgs::schema() {
  return Record()
      .req("rackId", id_of(kRackId))
      .req("macro", macro_number())
      .req("deviceId", id_of("A device inside the rack, at any depth, from read_project."))
      .req("param", with(text(), Patch().minlen(1).maxlen(200).d(
                                     "Param id from read_device. For a rack inside the rack, its "
                                     "macro number, as \"1\".")))
      .opt("min", unit_number("The param value at macro 0, normalised. Default: the mapping's "
                              "range, else 0."))
      .opt("max", unit_number("The param value at macro 1, normalised. Below min, the macro turns "
                              "the param down. Default: the mapping's range, else 1."))
      .opt("value", unit_number("Also set the macro to this value."))
      .done();
}
Decoded<MapMacroArgs> MapMacroArgs::decode(Json v) {
  MapMacroArgs r;
  return read("MapMacroArgs", std::move(v), r,
              {req("rackId", r.rackId), req("macro", r.macro), req("deviceId", r.deviceId),
               req("param", r.param), opt("min", r.min), opt("max", r.max), opt("value", r.value)});
}

Json UnmapMacroArgs::schema() {
  return Record()
      .req("rackId", id_of(kRackId))
      .req("deviceId", id_of("The device of the mapped param."))
      .req("param", with(text(), Patch().minlen(1).maxlen(200).d("The mapped param id.")))
      .done();
}
Decoded<UnmapMacroArgs> UnmapMacroArgs::decode(Json v) {
  UnmapMacroArgs r;
  return read("UnmapMacroArgs", std::move(v), r,
              {req("rackId", r.rackId), req("deviceId", r.deviceId), req("param", r.param)});
}

Json RenameMacroArgs::schema() {
  return Record()
      .req("rackId", id_of(kRackId))
      .req("macro", macro_number())
      .req("name", with(text(), Patch().maxlen(200).d("An empty name removes the name.")))
      .done();
}
Decoded<RenameMacroArgs> RenameMacroArgs::decode(Json v) {
  RenameMacroArgs r;
  return read("RenameMacroArgs", std::move(v), r,
              {req("rackId", r.rackId), req("macro", r.macro), req("name", r.name)});
}

Json ClearMacroArgs::schema() {
  return Record().req("rackId", id_of(kRackId)).req("macro", macro_number()).done();
}
Decoded<ClearMacroArgs> ClearMacroArgs::decode(Json v) {
  ClearMacroArgs r;
  return read("ClearMacroArgs", std::move(v), r, {req("rackId", r.rackId), req("macro", r.macro)});
}

Json SetMacroCountArgs::schema() {
  return Record()
      .req("rackId", id_of(kRackId))
      .req("count",
           with(integer(), Patch().min(1).max(16).d("How many macros the rack shows, 1 to 16.")))
      .done();
}
Decoded<SetMacroCountArgs> SetMacroCountArgs::decode(Json v) {
  SetMacroCountArgs r;
  return read("SetMacroCountArgs", std::move(v), r,
              {req("rackId", r.rackId), req("count", r.count)});
}

Json SetMacroKindArgs::schema() {
  return Record()
      .req("rackId", id_of(kRackId))
      .req("macro", macro_number())
      .req("kind", with(Argument<MacroKindArg>::schema(),
                        Patch().d("knob (continuous) or button (two-state on/off).")))
      .done();
}
Decoded<SetMacroKindArgs> SetMacroKindArgs::decode(Json v) {
  SetMacroKindArgs r;
  return read("SetMacroKindArgs", std::move(v), r,
              {req("rackId", r.rackId), req("macro", r.macro), req("kind", r.kind)});
}

namespace {

Json variation_id() { return id_of("Variation ID from read_project."); }
// The schema of the tools that name a variation and nothing else.
Json rack_and_variation() {
  return Record().req("rackId", id_of(kRackId)).req("variationId", variation_id()).done();
}

}  // namespace

Json AddVariationArgs::schema() {
  return Record()
      .req("rackId", id_of(kRackId))
      .opt("name", with(text(), Patch().d("Variation name. Default: Variation N.").maxlen(200)))
      .done();
}
Decoded<AddVariationArgs> AddVariationArgs::decode(Json v) {
  AddVariationArgs r;
  return read("AddVariationArgs", std::move(v), r, {req("rackId", r.rackId), opt("name", r.name)});
}

Json RecallVariationArgs::schema() { return rack_and_variation(); }
Decoded<RecallVariationArgs> RecallVariationArgs::decode(Json v) {
  RecallVariationArgs r;
  return read("RecallVariationArgs", std::move(v), r,
              {req("rackId", r.rackId), req("variationId", r.variationId)});
}

Json RenameVariationArgs::schema() {
  return Record()
      .req("rackId", id_of(kRackId))
      .req("variationId", variation_id())
      .req("name", with(text(), Patch().minlen(1).maxlen(200).d("New variation name.")))
      .done();
}
Decoded<RenameVariationArgs> RenameVariationArgs::decode(Json v) {
  RenameVariationArgs r;
  return read("RenameVariationArgs", std::move(v), r,
              {req("rackId", r.rackId), req("variationId", r.variationId), req("name", r.name)});
}

Json OverwriteVariationArgs::schema() { return rack_and_variation(); }
Decoded<OverwriteVariationArgs> OverwriteVariationArgs::decode(Json v) {
  OverwriteVariationArgs r;
  return read("OverwriteVariationArgs", std::move(v), r,
              {req("rackId", r.rackId), req("variationId", r.variationId)});
}

Json DeleteVariationArgs::schema() { return rack_and_variation(); }
Decoded<DeleteVariationArgs> DeleteVariationArgs::decode(Json v) {
  DeleteVariationArgs r;
  return read("DeleteVariationArgs", std::move(v), r,
              {req("rackId", r.rackId), req("variationId", r.variationId)});
}

Json SetLocksArgs::schema() {
  return Record()
      .req("noteIds", note_ids())
      .req("locks", with(map_of(nullable(number())),
                         Patch()
                             .d("Parameter locks keyed by \"<deviceId>/<param>\" (for a rack "
                                "macro, \"<rackId>/<macro>\"), with normalised values from 0 to "
                                "1, or null to clear that lock.")
                             .props(Patch().any(Patch().min(0).max(1)))))
      .done();
}
Decoded<SetLocksArgs> SetLocksArgs::decode(Json v) {
  SetLocksArgs r;
  return read("SetLocksArgs", std::move(v), r, {req("noteIds", r.noteIds), req("locks", r.locks)});
}

Json ClearLocksArgs::schema() { return Record().req("noteIds", note_ids()).done(); }
Decoded<ClearLocksArgs> ClearLocksArgs::decode(Json v) {
  ClearLocksArgs r;
  return read("ClearLocksArgs", std::move(v), r, {req("noteIds", r.noteIds)});
}

}  // namespace velk::mcp::args::racks
