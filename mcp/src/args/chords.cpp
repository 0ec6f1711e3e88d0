// Schemas and decoders of the chord, arpeggiator, Rhythm and melody-line
// argument records.

#include "velk/mcp/args/chords.hpp"

#include <fmt/format.h>

#include "velk/model/harmony/chord_pitches.hpp"

namespace velk::mcp::args::chords {

using namespace velk::mcp::args::schema;

namespace {

constexpr std::string_view kMidiClipId = "MIDI clip ID from read_project.";

// The descriptions that a record gives the eight chord-spec fields.
struct SpecTexts {
  std::string_view step, offset, shape, intervals, voicing, bass, alter, moves;
};

Json spec_list(Json item, double min_items, double max_items, double item_max,
               std::string_view description) {
  Patch p;
  p.minitems(min_items).maxitems(max_items).items(Patch().min(0).max(item_max)).d(description);
  return with(list(std::move(item)), std::move(p));
}

void spec_properties(Record& r, const SpecTexts& t) {
  r.opt("step", with(integer(), Patch().min(0).max(255).d(t.step)))
      .opt("offset", with(integer(), Patch().min(0).max(11).d(t.offset)))
      .opt("shape", spec_list(integer(), 1, 8, 13, t.shape))
      .opt("intervals", spec_list(integer(), 1, 16, 60, t.intervals))
      .opt("voicing", with(Argument<VoicingArg>::schema(), Patch().d(t.voicing)))
      .opt("bass", with(integer(), Patch().min(0).max(3).d(t.bass)))
      .opt("alter", with(list(Argument<AlterArg>::schema()), Patch().maxitems(4).d(t.alter)))
      .opt("moves", with(list(MoveArg::schema()), Patch().maxitems(8).d(t.moves)));
}

constexpr SpecTexts kPlacedSpec = {
    "0-based step of the chord scale of the song (the parent 7-note scale for pentatonic major, "
    "pentatonic minor and blues).",
    "Semitones above the key root (0 to 11).",
    "Scale steps above the chord root, strictly rising from 0.",
    "Semitones above the chord root, strictly rising, 0 to 60.",
    "Voicing mode: root, near, or spread.",
    "Sub-bass depth, 0 to 3. 1 places the root under the lowest note, 2 and 3 one or two octaves "
    "lower; a chord of four or more notes gives its own root to the bass.",
    "Tone-altering modifiers, applied in order.",
    "Voicing move modifiers, applied in order.",
};

void chord_properties(Record& r, std::string_view velocity) {
  r.opt("velocity", with(integer(), Patch().min(1).max(127).d(velocity)))
      .opt("octave", with(integer(), Patch().min(-2).max(8).d(
                                         "Octave of the key root (2 puts C at MIDI 48, 3 puts C "
                                         "at MIDI 60). Default 2.")))
      .opt("center", with(integer(), Patch().min(0).max(127).d(
                                         "Center MIDI pitch for near and spread voicings.")))
      .opt("favoriteId", with(text(), Patch().minlen(1).maxlen(64).d(
                                          "Favourite chord ID from read_project. Give favoriteId "
                                          "or inline spec fields.")));
  spec_properties(r, kPlacedSpec);
}

void spec_fields(std::vector<Field>& f, ChordSpecFields& s) {
  f.push_back(opt("step", s.step));
  f.push_back(opt("offset", s.offset));
  f.push_back(opt("shape", s.shape));
  f.push_back(opt("intervals", s.intervals));
  f.push_back(opt("voicing", s.voicing));
  f.push_back(opt("bass", s.bass));
  f.push_back(opt("alter", s.alter));
  f.push_back(opt("moves", s.moves));
}

void chord_fields(std::vector<Field>& f, ChordFields& c) {
  f.push_back(opt("velocity", c.velocity));
  f.push_back(opt("octave", c.octave));
  f.push_back(opt("center", c.center));
  f.push_back(opt("favoriteId", c.favoriteId));
  spec_fields(f, c.spec);
}

template <class R>
Decoded<R> read_all(std::string_view name, Json v, R& record, const std::vector<Field>& fields) {
  if (auto e = read_fields(name, std::move(v), fields)) return std::unexpected(std::move(*e));
  return std::move(record);
}

Json midi_clip_id() { return with(text(), Patch().minlen(1).maxlen(64).d(kMidiClipId)); }

Json keyed_move(std::string_view key, Json property) {
  Json::Object props;
  props.emplace_back(Text::from(key), std::move(property));
  return Json::obj({{"type", str("object")},
                    {"properties", Json(std::move(props))},
                    {"required", words({key})},
                    {"additionalProperties", Json(false)}});
}

Json ranged(double lo, double hi) { return with(integer(), Patch().min(lo).max(hi)); }

struct MoveRange {
  std::string_view key;
  MoveArg::Kind kind;
  std::int64_t lo, hi;
  bool zero_allowed;
  std::string_view refusal;
};

constexpr MoveRange kRanged[] = {
    {"octave", MoveArg::Kind::Octave, -2, 2, false, "octave must be -2, -1, 1 or 2."},
    {"spread_up", MoveArg::Kind::SpreadUp, 1, 2, false, "spread_up must be 1 or 2."},
    {"spread_down", MoveArg::Kind::SpreadDown, 1, 2, false, "spread_down must be 1 or 2."},
    {"rotate", MoveArg::Kind::Rotate, -4, 4, false, "rotate must be -4 to 4, not 0."},
    {"transpose", MoveArg::Kind::Transpose, -11, 11, false, "transpose must be -11 to 11, not 0."},
};

}  // namespace

Json MoveArg::schema() {
  Json::Array any;
  any.push_back(choice({"spread_both", "widest_down"}));
  any.push_back(keyed_move("octave", ranged(-2, 2)));
  any.push_back(keyed_move("spread_up", ranged(1, 2)));
  any.push_back(keyed_move("spread_down", ranged(1, 2)));
  any.push_back(keyed_move("rotate", ranged(-4, 4)));
  any.push_back(keyed_move("drop", choice({"root", "third", "fifth", "seventh"})));
  any.push_back(keyed_move("transpose", ranged(-11, 11)));
  return Json::obj({{"anyOf", Json(std::move(any))}});
}

Decoded<MoveArg> MoveArg::decode(Json v) {
  auto unknown = [](std::string_view name) {
    return std::unexpected(fmt::format("Unknown chord move \"{}\".", name));
  };
  if (const auto* t = v.as_text()) {
    if (t->is("spread_both")) return MoveArg{.kind = Kind::SpreadBoth};
    if (t->is("widest_down")) return MoveArg{.kind = Kind::WidestDown};
    return unknown(t->to_string_lossy());
  }
  auto* o = v.as_object_mut();
  if (!o) return std::unexpected(std::string("Expected a chord move string or object."));
  if (o->size() != 1) {
    return std::unexpected(std::string("A chord move object must have exactly one key."));
  }
  auto& [key, value] = o->front();
  if (key.is("drop")) {
    const auto* t = value.as_text();
    const auto tone =
        t ? model::harmony::chord::drop_tone_from_name(t->to_string_lossy()) : std::nullopt;
    if (!tone) return std::unexpected(std::string("drop must be root, third, fifth or seventh."));
    return MoveArg{.kind = Kind::Drop, .tone = *tone};
  }
  for (const auto& m : kRanged) {
    if (!key.is(m.key)) continue;
    auto n = decode_signed(std::move(value));
    if (!n) return std::unexpected(std::move(n.error()));
    // Tested before narrowing, so a large amount is refused, never wrapped.
    if (*n < m.lo || *n > m.hi || (*n == 0 && !m.zero_allowed)) {
      return std::unexpected(std::string(m.refusal));
    }
    return MoveArg{.kind = m.kind, .amount = static_cast<std::int8_t>(*n)};
  }
  return unknown(key.to_string_lossy());
}

Json SetKeyArgs::schema() {
  return Record()
      .req("root", with(nullable(text()),
                        Patch()
                            .d("Key root pitch class: C, C#, Db, D, D#, Eb, E, F, F#, Gb, G, G#, "
                               "Ab, A, A#, Bb, B, or null to clear the song key.")
                            .any(Patch().minlen(1).maxlen(4))))
      .opt("scale", with(text(), Patch().minlen(1).maxlen(64).d(
                                     "Scale name (such as major, minor, dorian, pentatonic minor) "
                                     "or a 12-character 0/1 pitch-class mask starting with 1. "
                                     "Required when root is not null.")))
      .done();
}
Decoded<SetKeyArgs> SetKeyArgs::decode(Json v) {
  SetKeyArgs r;
  return read("SetKeyArgs", std::move(v), r, {req("root", r.root), opt("scale", r.scale)});
}

Json AddChordArgs::schema() {
  Record r;
  spec_properties(
      r, SpecTexts{
             "0-based step of the chord scale of the song: the scale, or its parent 7-note scale "
             "for pentatonic major, pentatonic minor and blues. Follows key and scale. Give step "
             "with shape, or offset with intervals.",
             "Semitones above the key root (0 to 11). Follows key only. Give step with shape, or "
             "offset with intervals.",
             "Scale steps above the chord root, strictly rising from 0 (e.g. [0, 2, 4] for a "
             "triad). Give shape with step.",
             "Semitones above the chord root, strictly rising, 0 to 60 (e.g. [0, 4, 7] for major "
             "or [4, 7, 12] for an inversion). Give intervals with offset.",
             "Voicing mode: root (default), near, or spread.",
             "Sub-bass depth, 0 to 3. 1 places the root under the lowest note, 2 and 3 one or two "
             "octaves lower; a chord of four or more notes gives its own root to the bass. "
             "Default 0.",
             "Tone-altering modifiers, applied in order (at most 4).",
             "Voicing move modifiers, applied in order (at most 8).",
         });
  r.opt("name",
        with(text(), Patch().maxlen(200).d("Optional custom name for this favourite chord.")));
  return r.done();
}
Decoded<AddChordArgs> AddChordArgs::decode(Json v) {
  AddChordArgs r;
  std::vector<Field> f;
  spec_fields(f, r.spec);
  f.push_back(opt("name", r.name));
  return read_all("AddChordArgs", std::move(v), r, f);
}

namespace {

Json chord_id() {
  return with(text(), Patch().minlen(1).maxlen(64).d("Favourite chord ID from read_project."));
}

}  // namespace

Json UpdateChordArgs::schema() {
  Record r;
  r.req("chordId", chord_id());
  spec_properties(
      r, SpecTexts{
             "0-based step of the chord scale of the song (the parent 7-note scale for pentatonic "
             "major, pentatonic minor and blues). Give step with shape, or offset with intervals.",
             "Semitones above the key root (0 to 11). Give offset with intervals, or step with "
             "shape.",
             "Scale steps above the chord root, strictly rising from 0.",
             "Semitones above the chord root, strictly rising, 0 to 60.",
             "Voicing mode: root, near, or spread. Default root when the chord changes.",
             "Sub-bass depth, 0 to 3. 1 places the root under the lowest note, 2 and 3 one or two "
             "octaves lower; a chord of four or more notes gives its own root to the bass. "
             "Default 0 when the chord changes.",
             "Tone-altering modifiers, applied in order (at most 4). Default none when the chord "
             "changes.",
             "Voicing move modifiers, applied in order (at most 8). Default none when the chord "
             "changes.",
         });
  r.opt("name",
        with(nullable(text()), Patch()
                                   .d("Custom name for this favourite chord, or null to clear it.")
                                   .any(Patch().maxlen(200))));
  return r.done();
}
Decoded<UpdateChordArgs> UpdateChordArgs::decode(Json v) {
  UpdateChordArgs r;
  std::vector<Field> f;
  f.push_back(req("chordId", r.chordId));
  spec_fields(f, r.spec);
  f.push_back(opt("name", r.name));
  return read_all("UpdateChordArgs", std::move(v), r, f);
}

Json RemoveChordArgs::schema() { return Record().req("chordId", chord_id()).done(); }
Decoded<RemoveChordArgs> RemoveChordArgs::decode(Json v) {
  RemoveChordArgs r;
  return read("RemoveChordArgs", std::move(v), r, {req("chordId", r.chordId)});
}

Json ChordPlacementArgs::schema() {
  Record r;
  r.req("start", with(number(), Patch().min(0).d("Beats from the clip start.")))
      .req("length", with(number(), Patch().xmin(0).max(1000000).d("Length in beats.")));
  chord_properties(r, "1 to 127. Default 100.");
  return r.done();
}
Decoded<ChordPlacementArgs> ChordPlacementArgs::decode(Json v) {
  ChordPlacementArgs r;
  std::vector<Field> f;
  f.push_back(req("start", r.start));
  f.push_back(req("length", r.length));
  chord_fields(f, r.chord);
  return read_all("ChordPlacementArgs", std::move(v), r, f);
}

Json WriteChordsArgs::schema() {
  return Record()
      .req("clipId", midi_clip_id())
      .req("chords", with(list(ChordPlacementArgs::schema()),
                          Patch().maxitems(256).d(
                              "Chords to resolve against the song key and write as notes.")))
      .opt("replace",
           with(boolean(), Patch().d("Remove the clip's current notes first. Default false.")))
      .done();
}
Decoded<WriteChordsArgs> WriteChordsArgs::decode(Json v) {
  WriteChordsArgs r;
  return read("WriteChordsArgs", std::move(v), r,
              {req("clipId", r.clipId), req("chords", r.chords), opt("replace", r.replace)});
}

Json ReplaceChordBlockArgs::schema() {
  Record r;
  Patch ids;
  ids.items(Patch().minlen(1).maxlen(64).d("Note ID from read_project."))
      .minitems(1)
      .maxitems(64)
      .d("All notes of the chord block: the notes of the clip with one start and one chordRoot, "
         "or three or more notes with one start and no chordRoot.");
  r.req("clipId", midi_clip_id()).req("noteIds", with(list(text()), std::move(ids)));
  chord_properties(r, "1 to 127. Default: the loudest velocity of the block.");
  return r.done();
}
Decoded<ReplaceChordBlockArgs> ReplaceChordBlockArgs::decode(Json v) {
  ReplaceChordBlockArgs r;
  std::vector<Field> f;
  f.push_back(req("clipId", r.clipId));
  f.push_back(req("noteIds", r.noteIds));
  chord_fields(f, r.chord);
  return read_all("ReplaceChordBlockArgs", std::move(v), r, f);
}

Json ArpStepArgs::schema() {
  return Record()
      .opt("silent", with(boolean(), Patch().d("Skip sounding a note on this step while still "
                                               "advancing the sequence. Default false.")))
      .opt("offset", with(integer(), Patch().min(-12).max(12).d(
                                         "Semitone offset for this step, -12 to 12. Default 0.")))
      .done();
}
Decoded<ArpStepArgs> ArpStepArgs::decode(Json v) {
  ArpStepArgs r;
  return read("ArpStepArgs", std::move(v), r, {opt("silent", r.silent), opt("offset", r.offset)});
}

Json SetClipArpArgs::schema() {
  return Record()
      .req("clipId", midi_clip_id())
      .opt("mode", with(Argument<ArpModeArg>::schema(),
                        Patch().d("Arpeggiator order: off, up, down, or cycle.")))
      .opt("rate", with(Argument<ArpRateArg>::schema(),
                        Patch().d("Step length: 1/4, 1/8, 1/8T, 1/16, 1/16T, or 1/32.")))
      .opt("octaves", with(integer(), Patch().min(1).max(4).d("Octave range, 1 to 4.")))
      .opt("gate", with(Argument<ArpGateArg>::schema(),
                        Patch().d("Note length relative to one step: short (50%), full (100%), or "
                                  "long (200%).")))
      .opt("steps",
           with(list(ArpStepArgs::schema()),
                Patch().minitems(1).maxitems(16).d("Repeating step pattern of 1 to 16 steps.")))
      .opt("clear", with(boolean(), Patch().d("Remove the arpeggiator settings from the clip when "
                                              "true. Give with clipId alone.")))
      .done();
}
Decoded<SetClipArpArgs> SetClipArpArgs::decode(Json v) {
  SetClipArpArgs r;
  return read(
      "SetClipArpArgs", std::move(v), r,
      {req("clipId", r.clipId), opt("mode", r.mode), opt("rate", r.rate), opt("octaves", r.octaves),
       opt("gate", r.gate), opt("steps", r.steps), opt("clear", r.clear)});
}

Json SetClipRhythmArgs::schema() {
  return Record()
      .req("clipId", midi_clip_id())
      .opt("rhythm", with(list(Argument<RhythmStepArg>::schema()),
                          Patch().minitems(16).maxitems(16).d(
                              "The 16 steps of the Rhythm, each half a beat: note (a melody note "
                              "starts), hold (the note before holds), or rest. The pattern "
                              "repeats every 8 beats from the start of the clip content.")))
      .opt("clear", with(boolean(), Patch().d("Go back to the default Rhythm when true. Give with "
                                              "clipId alone.")))
      .done();
}
Decoded<SetClipRhythmArgs> SetClipRhythmArgs::decode(Json v) {
  SetClipRhythmArgs r;
  return read("SetClipRhythmArgs", std::move(v), r,
              {req("clipId", r.clipId), opt("rhythm", r.rhythm), opt("clear", r.clear)});
}

Json LineStepArgs::schema() {
  return Record()
      .req("step", with(integer(), Patch().min(0).max(8191).d(
                                       "Step of half a beat, counted from the start of the clip "
                                       "content: (beats from the clip start + offset) * 2.")))
      .req("pitch", with(nullable(integer()),
                         Patch()
                             .any(Patch().min(0).max(127))
                             .d("MIDI pitch (0 to 127) of the line at this step, or null to clear "
                                "the step. velk plays the nearest note of the chord on a strong "
                                "step, else the nearest scale note that does not clash with the "
                                "chord.")))
      .opt("length", with(integer(), Patch().min(1).max(64).d(
                                         "A set length in steps. Default: the note holds through "
                                         "the hold steps of the Rhythm.")))
      .done();
}
Decoded<LineStepArgs> LineStepArgs::decode(Json v) {
  LineStepArgs r;
  return read("LineStepArgs", std::move(v), r,
              {req("step", r.step), req("pitch", r.pitch), opt("length", r.length)});
}

Json SetClipLineArgs::schema() {
  return Record()
      .req("clipId", midi_clip_id())
      .req("steps", with(list(LineStepArgs::schema()),
                         Patch().minitems(1).maxitems(1024).d(
                             "The steps of the melody line to set or clear. Other steps keep "
                             "their value.")))
      .done();
}
Decoded<SetClipLineArgs> SetClipLineArgs::decode(Json v) {
  SetClipLineArgs r;
  return read("SetClipLineArgs", std::move(v), r, {req("clipId", r.clipId), req("steps", r.steps)});
}

}  // namespace velk::mcp::args::chords
