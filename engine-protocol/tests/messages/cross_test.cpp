// The application's side of the cross test with the engine: every message
// text the engine's writer produces (the shared fixtures, checked byte for
// byte by the engine's tests) must be read by `decode_engine_message`, and
// the commands whose whole numbers lie above 2^53 - 1 are written here in the
// form that the engine's tests show it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>
#include <velk/engine_protocol/messages/commands.hpp>
#include <velk/engine_protocol/messages/engine_message.hpp>

#include "../../../testdata/protocol/fixtures.hpp"

using namespace velk::engine_protocol::messages;
namespace cmd = velk::engine_protocol::messages::command;

namespace {

constexpr std::uint64_t kAboveSafe = 9007199254740992;        // 2^53
constexpr std::uint64_t kWholeMax = 18446744073709551615ULL;  // 2^64 - 1

// Engine messages the application refuses: the engine writes every digit of
// a reply's request number, but both readers take only safe integers.
struct Refused {
  std::string type;
  std::size_t form;
  std::string error;
};
const Refused kRefused[] = {
    {"reply", 1, "9007199254740993 is above 2^53 - 1"},
};

const Refused* refused(const std::string& type, std::size_t form) {
  for (const auto& r : kRefused)
    if (r.type == type && r.form == form) return &r;
  return nullptr;
}

}  // namespace

TEST(EngineMessageCross, ReadsEveryMessageTheEngineWrites) {
  const auto types = velk::testdata::types("messages");
  ASSERT_EQ(types.size(), 26u);
  std::size_t read = 0;
  for (const auto& type : types) {
    const auto forms = velk::testdata::forms("messages", type);
    for (std::size_t n = 0; n < forms.size(); ++n) {
      SCOPED_TRACE(forms[n]);
      const auto m = decode_engine_message(forms[n]);
      if (const auto* r = refused(type, n)) {
        ASSERT_FALSE(m.has_value());
        EXPECT_EQ(m.error(), r->error);
        continue;
      }
      ASSERT_TRUE(m.has_value()) << m.error();
      EXPECT_EQ(type_name(*m), type);
      ++read;
    }
  }
  EXPECT_EQ(read, 31u);
}

TEST(EngineMessageCross, TheListOfRefusedFormsNamesRealForms) {
  for (const auto& r : kRefused) {
    SCOPED_TRACE(r.type);
    EXPECT_LT(r.form, velk::testdata::forms("messages", r.type).size());
  }
}

namespace {

DeviceNode device_with_generation(std::uint64_t generation) {
  return DeviceNode{
      .id = "d",
      .processor = Processor{PluginProcessor{.format = PluginFormat::Vst3, .uid = "u"}},
      .stateGeneration = generation};
}

ClipNode clip_with_warp(BeatsWarp warp) {
  AudioContent audio{.file = Blob{.hash = "h", .path = "/a.wav"}};
  audio.warp = velk::base::Box<BeatsWarp>(std::move(warp));
  return ClipNode{.id = "c",
                  .track = "t",
                  .placement = Placement{ArrangementPlacement{.start = 0}},
                  .length = 4,
                  .content = ClipContent{std::move(audio)}};
}

CommandBody load_with(Graph graph) {
  return CommandBody{cmd::GraphLoad{.revision = 1, .graph = std::move(graph)}};
}

}  // namespace

// The application holds these numbers as unsigned 64-bit values and writes
// them in full, up to 2^64 - 1; the engine reads them over the same range
// (its tests decode these very texts).
TEST(AboveSafeCross, WritesWholeNumbersAboveTheSafeLimitInFull) {
  const std::vector<CommandBody> loads = {
      load_with(Graph{.devices = {device_with_generation(kAboveSafe)}}),
      load_with(Graph{.clips = {clip_with_warp(BeatsWarp{.onsets = {0, kAboveSafe}})}}),
      load_with(Graph{.clips = {clip_with_warp(BeatsWarp{.loopStart = kAboveSafe})}}),
      load_with(Graph{.clips = {clip_with_warp(BeatsWarp{.loopEnd = kAboveSafe})}}),
      load_with(Graph{.clips = {clip_with_warp(
                          BeatsWarp{.pins = {WarpPin{.source = kAboveSafe, .output = 1}}})}}),
      load_with(Graph{.devices = {device_with_generation(kAboveSafe - 1)}}),
      load_with(Graph{
          .clips = {clip_with_warp(BeatsWarp{.onsets = {0, kWholeMax},
                                             .loopStart = kWholeMax,
                                             .loopEnd = kWholeMax,
                                             .pins = {WarpPin{.source = kWholeMax, .output = 1}}})},
          .devices = {device_with_generation(kWholeMax)}}),
  };
  const auto texts = velk::testdata::forms("above-safe", "graph.load");
  ASSERT_EQ(texts.size(), loads.size());
  for (std::size_t n = 0; n < loads.size(); ++n) {
    SCOPED_TRACE(texts[n]);
    EXPECT_EQ(encode_command(loads[n], 1), texts[n]);
  }
  const auto pings = velk::testdata::forms("above-safe", "ping");
  ASSERT_EQ(pings.size(), 2u);
  EXPECT_EQ(encode_command(CommandBody{cmd::Ping{}}, kAboveSafe), pings[0]);
  EXPECT_EQ(encode_command(CommandBody{cmd::Ping{}}, kAboveSafe - 1), pings[1]);
}

// A note's pitch is written in full like every other whole number; the
// engine's tests read these lines and refuse the pitch past 2^53 - 1.
TEST(AboveSafeCross, WritesNotePitchesInFull) {
  static_assert(std::is_same_v<decltype(cmd::MidiNote::pitch), std::uint64_t>);
  static_assert(std::is_same_v<decltype(Note::pitch), std::uint64_t>);
  static_assert(std::is_same_v<decltype(ClipNote::pitch), std::uint64_t>);
  const auto notes = velk::testdata::forms("above-safe", "midi.note");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(encode_command(
                CommandBody{cmd::MidiNote{.pitch = kAboveSafe, .velocity = 100, .on = true}}, 1),
            notes[0]);
  EXPECT_EQ(
      encode_command(
          CommandBody{cmd::MidiNote{.pitch = kAboveSafe - 1, .velocity = 100, .on = true}}, 1),
      notes[1]);
  const CommandBody audition{cmd::MidiAudition{
      .track = "t", .notes = {Note{.pitch = kAboveSafe, .velocity = 90, .start = 0, .length = 1}}}};
  EXPECT_EQ(encode_command(audition, 1), velk::testdata::form("above-safe", "midi.audition", 0));
}

namespace {

template <class E>
std::vector<std::string> wire_names(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.emplace_back(name(static_cast<E>(i)));
  return names;
}

// The application's name of each enumeration the fixture lists by the
// engine's names, with the application's wire names for the fixture's count.
std::vector<std::string> application_names(const std::string& e, std::size_t count) {
  if (e == "TrackKind") return wire_names<TrackKind>(count);
  if (e == "StretchMode") return wire_names<StretchMode>(count);
  if (e == "ConditionTest") return wire_names<ConditionTest>(count);
  if (e == "LockScope") return wire_names<LockScope>(count);
  if (e == "PluginFormat") return wire_names<PluginFormat>(count);
  if (e == "BuiltinType") return wire_names<BuiltinType>(count);
  if (e == "ClickSound") return wire_names<ClickSound>(count);
  if (e == "At") return wire_names<At>(count);
  if (e == "RenderFormat") return wire_names<RenderFormat>(count);
  if (e == "Dither") return wire_names<Dither>(count);
  if (e == "ScanFailure") return wire_names<FailureReason>(count);
  if (e == "DeviceLoad") return wire_names<DeviceStatusKind>(count);
  if (e == "ParamCurve") return wire_names<ParamCurve>(count);
  if (e == "TargetKind") return wire_names<TargetKind>(count);
  ADD_FAILURE() << "the application has no enumeration for " << e;
  return {};
}

}  // namespace

// The application's name functions give the shared wire names; the engine's
// tests compare its name tables with the same fixture. The wire carries names
// only, so the order of the enumerators is each side's own (the application
// keeps "clipper" after "saturator", the engine keeps it last, and each side's
// "expected one of" text follows its order).
TEST(WireVocabulary, TheApplicationsNamesAreTheSharedOnes) {
  const auto shared = velk::testdata::wire_enums();
  ASSERT_EQ(shared.size(), 14u);
  for (auto e : shared) {
    SCOPED_TRACE(e.name);
    auto names = application_names(e.name, e.names.size());
    std::ranges::sort(names);
    std::ranges::sort(e.names);
    EXPECT_EQ(names, e.names);
  }
}

namespace {

// A graph that uses every optional part of the graph records the engine reads.
Graph full_graph() {
  TrackNode midi{
      .id = "t1",
      .kind = TrackKind::Midi,
      .midiOut = MidiOut{.port = "p", .channel = 10},
      .output = "bus",
      .gain = 0.5,
      .pan = -0.25,
      .splitPan = StereoPan{.left = -1, .right = 1},
      .muted = true,
      .swing = 0.6,
      .volumeEnvelope = {VolumePoint{.beat = 0, .value = 1}},
      .panEnvelope = {VolumePoint{.beat = 1, .value = 0}},
      .sends = {TrackSend{
          .to = "bus", .gain = 0.75, .envelope = {VolumePoint{.beat = 2, .value = 0.5}}}},
      .chain = {"d1", "r1"},
      .racks = {RackNode{.id = "r1",
                         .allNotes = true,
                         .chains = {RackChain{.id = "c1",
                                              .devices = {"d2"},
                                              .key = KeyRange{.low = 36, .high = 48},
                                              .plays = 36,
                                              .choke = 1}}}}};
  TrackNode bus{.id = "bus", .kind = TrackKind::Group};
  ClipNote note{
      .id = "n1",
      .chance = 0.5,
      .condition = NoteCondition{.test = ConditionTest::Ratio, .a = 1, .b = 4, .not_ = true},
      .repeat = NoteRepeat{.every = 0.25, .fade = 0.5},
      .chord = true,
      .locks = {ParamLock{
          .device = "d1", .param = "gain", .value = 0.3, .scope = LockScope::Pitch, .plays = 60}},
      .lockTrig = true,
      .row = NoteRow{.cycle = 1, .cycles = 2, .step = 3, .cell = 0.25, .odd = true, .swing = 0.55}};
  ClipNode midi_clip{.id = "m1",
                     .track = "t1",
                     .placement = Placement{SessionPlacement{.scene = "s1"}},
                     .length = 8,
                     .content = ClipContent{MidiContent{.notes = {note},
                                                        .fill = ClipFill{EveryFill{.n = 2}},
                                                        .loop = MidiLoop{.from = 1, .length = 2},
                                                        .grid = 0.25}}};
  AudioContent audio{.file = Blob{.hash = "h", .path = "/a.wav"},
                     .offset = -480,
                     .gain = 0.9,
                     .fades = AudioFades{.inEnd = 1, .outStart = 3, .outEnd = 4, .lead = 0.5},
                     .pitch = -2,
                     .reversed = true};
  audio.warp = velk::base::Box<BeatsWarp>(BeatsWarp{.stretch = 1.5,
                                                    .beatFrames = 22050,
                                                    .onsets = {0, 100, 9007199254740991},
                                                    .loopStart = 10,
                                                    .loopEnd = 20,
                                                    .pins = {WarpPin{.source = 5, .output = 6.5}},
                                                    .mode = StretchMode::ComplexPro});
  ClipNode audio_clip{.id = "a1",
                      .track = "bus",
                      .placement = Placement{ArrangementPlacement{.start = 4}},
                      .length = 4,
                      .content = ClipContent{std::move(audio)}};
  ClipNode from_clip = midi_clip;
  from_clip.id = "m2";
  std::get<MidiContent>(from_clip.content.v).fill = ClipFill{FromFill{.from = 2}};
  DeviceNode plugin{.id = "d1",
                    .processor = Processor{PluginProcessor{.format = PluginFormat::Au, .uid = "u"}},
                    .enabled = false,
                    .state = Blob{.hash = "s", .path = "/s"},
                    .stateGeneration = 7,
                    .envelopes = {ParamEnvelope{.param = "gain",
                                                .points = {VolumePoint{.beat = 0, .value = 0.1}}}}};
  plugin.params.insert_or_assign("gain", 0.5);
  DeviceNode sampler{.id = "d2",
                     .processor = Processor{BuiltinProcessor{BuiltinType::Sampler}},
                     .sample = Blob{.hash = "x", .path = "/x.wav"}};
  return Graph{.song = Song{.tempo = 98.5, .numerator = 7, .denominator = 8, .swing = 0.52},
               .tracks = {midi, bus},
               .clips = {midi_clip, audio_clip, from_clip},
               .devices = {plugin, sampler}};
}

}  // namespace

TEST(GraphCross, WritesAGraphWithEveryOptionalPart) {
  const auto text = velk::testdata::form("full-graph", "graph.load", 0);
  EXPECT_EQ(encode_command(load_with(full_graph()), 1), text);
}
