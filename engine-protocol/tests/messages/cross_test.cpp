// The application's side of the cross test with the engine: every message
// text the engine's writer produces (the shared fixtures, checked byte for
// byte by the engine's tests) must be read by `decode_engine_message`, and
// the commands whose whole numbers lie above 2^53 - 1 are written here in the
// form that the engine's tests show it refuses.

#include <gtest/gtest.h>

#include <string>
#include <velk/engine_protocol/messages/commands.hpp>
#include <velk/engine_protocol/messages/engine_message.hpp>

#include "../../../testdata/protocol/fixtures.hpp"

using namespace velk::engine_protocol::messages;
namespace cmd = velk::engine_protocol::messages::command;

namespace {

constexpr std::uint64_t kAboveSafe = 9007199254740992;  // 2^53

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
// them in full; the engine reads only safe integers (its tests decode these
// very texts and show the refusal).
TEST(AboveSafeCross, WritesWholeNumbersAboveTheSafeLimitInFull) {
  const std::vector<CommandBody> loads = {
      load_with(Graph{.devices = {device_with_generation(kAboveSafe)}}),
      load_with(Graph{.clips = {clip_with_warp(BeatsWarp{.onsets = {0, kAboveSafe}})}}),
      load_with(Graph{.clips = {clip_with_warp(BeatsWarp{.loopStart = kAboveSafe})}}),
      load_with(Graph{.clips = {clip_with_warp(BeatsWarp{.loopEnd = kAboveSafe})}}),
      load_with(Graph{.clips = {clip_with_warp(
                          BeatsWarp{.pins = {WarpPin{.source = kAboveSafe, .output = 1}}})}}),
      load_with(Graph{.devices = {device_with_generation(kAboveSafe - 1)}}),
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
