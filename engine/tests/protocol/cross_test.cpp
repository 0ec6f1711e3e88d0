// The engine's side of the cross test with the application: every command
// text the application's writer produces (the shared fixtures, checked byte
// for byte by the application's tests) must be read by the engine's decoder,
// and the engine's own writer must give the same command back.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../../../testdata/protocol/fixtures.hpp"
#include "velk/engine/protocol/commands.hpp"
#include "velk/engine/protocol/enums.hpp"

namespace velk::engine::protocol {
namespace {

std::string_view typeOf(const Command& c) {
  return std::visit([](const auto& body) { return body.kType; }, c.body);
}

// Forms the application writes and the engine refuses, with the engine's
// message: a float that is not finite is written as null, and "sampleRate"
// of "audio.configure" is a number that may not be null.
struct Refused {
  std::string_view type;
  std::size_t form;
  std::string_view error;
};
constexpr Refused kRefused[] = {
    {"audio.configure", 0, "sampleRate: expected a number"},
};

const Refused* refused(std::string_view type, std::size_t form) {
  for (const auto& r : kRefused)
    if (r.type == type && r.form == form) return &r;
  return nullptr;
}

TEST(CommandCross, ReadsEveryCommandTheApplicationWrites) {
  const auto types = testdata::types("commands");
  ASSERT_EQ(types.size(), std::variant_size_v<CommandBody>);
  for (const auto& type : types) {
    const auto forms = testdata::forms("commands", type);
    for (std::size_t n = 0; n < forms.size(); ++n) {
      SCOPED_TRACE(forms[n]);
      Command command;
      const auto result = decode(forms[n], command);
      if (const auto* r = refused(type, n)) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), r->error);
        continue;
      }
      ASSERT_TRUE(result.has_value()) << result.error().message();
      EXPECT_EQ(typeOf(command), type);
      // The engine writes "id" second where the application writes it last,
      // so the texts are compared as values, in which key order is free; every
      // form the application writes is one the engine's writer gives again.
      const std::string again = encode(command);
      Command back;
      ASSERT_TRUE(decode(again, back).has_value()) << again;
      EXPECT_EQ(back, command);
      EXPECT_EQ(boost::json::parse(again), boost::json::parse(forms[n])) << "engine: " << again;
    }
  }
}

// The application writes these whole numbers in full as unsigned 64-bit
// values (its tests check these very texts): device state generations and
// warp sample positions are read over the whole range up to 2^64 - 1 and
// written back unchanged.
TEST(CommandCross, ReadsTheApplicationsWholeNumbersOverTheirFullRange) {
  constexpr std::uint64_t kAboveSafe = 9007199254740992;  // 2^53
  constexpr std::uint64_t kWholeMax = 18446744073709551615ULL;
  const auto loads = testdata::forms("above-safe", "graph.load");
  ASSERT_EQ(loads.size(), 7u);
  std::vector<GraphLoad> read;
  for (const auto& text : loads) {
    SCOPED_TRACE(text);
    Command command;
    const auto result = decode(text, command);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(boost::json::parse(encode(command)), boost::json::parse(text));
    read.push_back(std::get<GraphLoad>(command.body));
  }
  const auto warp = [&](std::size_t n) {
    return *std::get<AudioContent>(read[n].graph.clips.at(0).content).warp;
  };
  EXPECT_EQ(read[0].graph.devices.at(0).stateGeneration, kAboveSafe);
  EXPECT_EQ(warp(1).onsets.at(1), kAboveSafe);
  EXPECT_EQ(warp(2).loopStart, kAboveSafe);
  EXPECT_EQ(warp(3).loopEnd, kAboveSafe);
  EXPECT_EQ(warp(4).pins.at(0).source, kAboveSafe);
  EXPECT_EQ(read[5].graph.devices.at(0).stateGeneration, kAboveSafe - 1);
  EXPECT_EQ(read[6].graph.devices.at(0).stateGeneration, kWholeMax);
  EXPECT_EQ(warp(6).onsets.at(1), kWholeMax);
  EXPECT_EQ(warp(6).loopStart, kWholeMax);
  EXPECT_EQ(warp(6).loopEnd, kWholeMax);
  EXPECT_EQ(warp(6).pins.at(0).source, kWholeMax);
}

// The command id stays a safe integer.
TEST(CommandCross, RefusesAnIdAboveTheSafeLimit) {
  const auto pings = testdata::forms("above-safe", "ping");
  ASSERT_EQ(pings.size(), 2u);
  Command ping;
  const auto above = decode(pings[0], ping);
  ASSERT_FALSE(above.has_value());
  EXPECT_EQ(above.error().message(), "id: expected an integer from 0 to 2^53 - 1");
  ASSERT_TRUE(decode(pings[1], ping).has_value());
  EXPECT_EQ(ping.id, kMaxSafeInteger);
}

// A note's pitch is an unsigned 64-bit value on the application's side and an
// integer from 0 to 2^53 - 1 here: the application's texts at and past that
// limit (its tests write these very lines) are read and refused alike.
TEST(CommandCross, ReadsNotePitchesUpToTheSafeLimitOnly) {
  const auto notes = testdata::forms("above-safe", "midi.note");
  ASSERT_EQ(notes.size(), 2u);
  Command note;
  const auto above = decode(notes[0], note);
  ASSERT_FALSE(above.has_value());
  EXPECT_EQ(above.error().message(), "pitch: expected an integer from 0 to 2^53 - 1");
  ASSERT_TRUE(decode(notes[1], note).has_value());
  EXPECT_EQ(std::get<MidiNote>(note.body).pitch, kMaxSafeInteger);
  Command audition;
  const auto refused = decode(testdata::form("above-safe", "midi.audition", 0), audition);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "notes[0].pitch: expected an integer from 0 to 2^53 - 1");
}

template <class E>
std::vector<std::string> wireNames() {
  return {EnumNames<E>::names.begin(), EnumNames<E>::names.end()};
}

// The engine's name tables are the shared ones, enumeration by enumeration
// and in enumerator order; the application's tests compare theirs with the
// same fixture.
TEST(WireVocabulary, TheEnginesNameTablesAreTheSharedOnes) {
  const std::map<std::string, std::vector<std::string>> engine = {
      {"TrackKind", wireNames<TrackKind>()},         {"StretchMode", wireNames<StretchMode>()},
      {"ConditionTest", wireNames<ConditionTest>()}, {"LockScope", wireNames<LockScope>()},
      {"PluginFormat", wireNames<PluginFormat>()},   {"BuiltinType", wireNames<BuiltinType>()},
      {"ClickSound", wireNames<ClickSound>()},       {"At", wireNames<At>()},
      {"RenderFormat", wireNames<RenderFormat>()},   {"Dither", wireNames<Dither>()},
      {"ScanFailure", wireNames<ScanFailure>()},     {"DeviceLoad", wireNames<DeviceLoad>()},
      {"ParamCurve", wireNames<ParamCurve>()},       {"TargetKind", wireNames<TargetKind>()},
  };
  const auto shared = testdata::wire_enums();
  ASSERT_EQ(shared.size(), engine.size());
  for (const auto& e : shared) {
    SCOPED_TRACE(e.name);
    const auto found = engine.find(e.name);
    ASSERT_NE(found, engine.end());
    EXPECT_EQ(found->second, e.names);
  }
}

// A graph in which the application fills every optional part of the records.
TEST(CommandCross, ReadsAGraphWithEveryOptionalPart) {
  const auto text = testdata::form("full-graph", "graph.load", 0);
  Command command;
  const auto result = decode(text, command);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const auto& graph = std::get<GraphLoad>(command.body).graph;
  ASSERT_EQ(graph.clips.size(), 3u);
  ASSERT_EQ(graph.devices.size(), 2u);
  const std::string again = encode(command);
  EXPECT_EQ(boost::json::parse(again), boost::json::parse(text)) << "engine: " << again;
}

}  // namespace
}  // namespace velk::engine::protocol
