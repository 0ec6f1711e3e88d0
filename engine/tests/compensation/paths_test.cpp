#include "velk/engine/compensation/paths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velk::engine {
namespace {

protocol::TrackNode track(std::string id, std::vector<std::string> chain,
                          std::optional<std::string> output = std::nullopt) {
  protocol::TrackNode t;
  t.id = std::move(id);
  t.chain = std::move(chain);
  t.output = std::move(output);
  return t;
}

protocol::Graph graphOf(std::vector<protocol::TrackNode> tracks) {
  protocol::Graph g;
  g.tracks = std::move(tracks);
  return g;
}

// Latency by device id: "dN" has N ms.
double msLatency(const std::string& id) { return std::stod(id.substr(1)) / 1000.0; }

TEST(PathsOf, AddsTheLatestFeederToTheOwnChainAndMeetsAtEachTarget) {
  auto a = track("a", {"d10"}, "b");
  auto b = track("b", {"d5"});
  auto c = track("c", {"d2", "d1"});
  c.sends = {protocol::Send{.to = "\nb", .gain = 1, .envelope = {}}};
  const Paths p = pathsOf(graphOf({a, b, c}), msLatency);
  EXPECT_FALSE(p.cyclic);
  EXPECT_DOUBLE_EQ(p.latency.at("a"), 0.010);
  EXPECT_DOUBLE_EQ(p.latency.at("b"), 0.015);  // a's 10 ms then its own 5
  EXPECT_DOUBLE_EQ(p.latency.at("c"), 0.003);
  EXPECT_DOUBLE_EQ(p.meet.at("b"), 0.010);         // a and c (by a route) meet at b
  EXPECT_DOUBLE_EQ(p.meet.at(kMasterKey), 0.015);  // b and c have no output
  EXPECT_FALSE(p.meet.contains("a"));
}

TEST(PathsOf, AFeedingCycleSetsTheFlagAndCountsZeroForTheTrackMetAgain) {
  auto a = track("a", {"d10"}, "b");
  auto b = track("b", {"d5"}, "a");
  const Paths p = pathsOf(graphOf({a, b}), msLatency);
  EXPECT_TRUE(p.cyclic);
  EXPECT_DOUBLE_EQ(p.latency.at("b"), 0.005);  // met a again as 0
  EXPECT_DOUBLE_EQ(p.latency.at("a"), 0.015);
}

TEST(PathsOf, ALongFeedingChainNeedsNoDeepRecursion) {
  std::vector<protocol::TrackNode> tracks;
  constexpr int kTracks = 20000;
  for (int i = 0; i < kTracks; ++i) {
    tracks.push_back(track("t" + std::to_string(i), {"d1"},
                           i == 0 ? std::nullopt : std::optional("t" + std::to_string(i - 1))));
  }
  const Paths p = pathsOf(graphOf(std::move(tracks)), msLatency);
  EXPECT_NEAR(p.latency.at("t0"), kTracks / 1000.0, 1e-9);
}

TEST(Paths, MoveDelaysOnlyBeyondRounding) {
  const double ulp = std::ldexp(1.0, -52);
  struct Case {
    const char* name;
    Paths a, b;
    bool moves;
  };
  const Case cases[] = {
      {"one ulp", Paths{{{"t", 1.0}}, {}, false}, Paths{{{"t", 1.0 + ulp}}, {}, false}, false},
      {"missing counts 0", Paths{{{"t", 1.0}}, {}, false}, Paths{}, true},
      {"missing zero", Paths{{{"t", 0.0}}, {}, false}, Paths{}, false},
      {"meeting moved", Paths{{}, {{"\n", 0.5}}, false}, Paths{{}, {{"\n", 0.25}}, false}, true},
      {"two ulps", Paths{{{"t", 1.0}}, {}, false}, Paths{{{"t", 1.0 + 4 * ulp}}, {}, false}, true},
      {"infinite", Paths{{{"t", std::numeric_limits<double>::infinity()}}, {}, false},
       Paths{{{"t", std::numeric_limits<double>::infinity()}}, {}, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a.movesDelays(c.b), c.moves);
    EXPECT_EQ(c.b.movesDelays(c.a), c.moves);
  }
  EXPECT_TRUE(closeLatencies(0.0, std::numeric_limits<double>::denorm_min()));
  EXPECT_FALSE(closeLatencies(std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace velk::engine
