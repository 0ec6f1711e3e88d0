#include "velk/engine/projection/changes.hpp"

#include <gtest/gtest.h>

#include "velk/engine/playback/bar_clock.hpp"

namespace velk::engine {
namespace {

TEST(Changes, AKeyInOneMapOnlyOrWithAnotherFrameIsAChange) {
  using Map = std::map<std::string, SongTiming>;
  const Map before = {{"song", SongTiming{.secondsPerBeat = 0.5, .beatsPerBar = 4}},
                      {"gone", SongTiming{}}};
  const Map after = {{"song", SongTiming{.secondsPerBeat = 0.5, .beatsPerBar = 4}},
                     {"new", SongTiming{}}};
  EXPECT_FALSE(changes(before, after, "song")) << "equal values";
  EXPECT_TRUE(changes(before, after, "gone"));
  EXPECT_TRUE(changes(before, after, "new"));
  EXPECT_FALSE(changes(before, after, "neither"));
  const Map slower = {{"song", SongTiming{.secondsPerBeat = 0.5000000001, .beatsPerBar = 4}}};
  EXPECT_TRUE(changes(before, slower, "song")) << "timings compare exactly";
}

TEST(MarkInvertedRacks, MarksBothRacksOfEveryPairWhoseOrderTurned) {
  struct Case {
    const char* name;
    RackOrders before, after;
    std::set<std::string> marked;
  };
  const Case cases[] = {
      {"swapped", {{"t", {"r1", "r2"}}}, {{"t", {"r2", "r1"}}}, {"r1", "r2"}},
      // r3 keeps its order to both: only r1 and r2 turn.
      {"a third keeps its place",
       {{"t", {"r1", "r2", "r3"}}},
       {{"t", {"r2", "r1", "r3"}}},
       {"r1", "r2"}},
      {"unchanged", {{"t", {"r1", "r2"}}}, {{"t", {"r1", "r2"}}}, {}},
      {"a rack only before", {{"t", {"r1", "r2"}}}, {{"t", {"r2"}}}, {}},
      {"a track only before", {{"t", {"r1", "r2"}}}, {{"u", {"r2", "r1"}}}, {}},
      {"each track alone",
       {{"t", {"r1"}}, {"u", {"r2"}}},
       {{"t", {"r2", "r1"}}, {"u", {"r2"}}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> marked = {"kept"};
    markInvertedRacks(c.before, c.after, marked);
    auto expected = c.marked;
    expected.insert("kept");
    EXPECT_EQ(marked, expected);
  }
}

}  // namespace
}  // namespace velk::engine
