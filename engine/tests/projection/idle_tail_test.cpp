#include "velk/engine/projection/idle_tail.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velk::engine {
namespace {

using protocol::TrackKind;

protocol::TrackNode track(std::string id, std::vector<std::string> chain = {},
                          TrackKind kind = TrackKind::Audio) {
  protocol::TrackNode t;
  t.id = std::move(id);
  t.kind = kind;
  t.chain = std::move(chain);
  return t;
}

protocol::Send send(std::string to, double gain, std::vector<protocol::VolumePoint> points = {}) {
  return protocol::Send{.to = std::move(to), .gain = gain, .envelope = std::move(points)};
}

protocol::RackNode rack(std::string id, std::vector<std::vector<std::string>> chains) {
  protocol::RackNode r;
  r.id = std::move(id);
  for (std::size_t i = 0; i < chains.size(); ++i) {
    protocol::RackChain c;
    c.id = r.id + "c" + std::to_string(i);
    c.devices = std::move(chains[i]);
    r.chains.push_back(std::move(c));
  }
  return r;
}

protocol::Graph graphOf(std::vector<protocol::TrackNode> tracks) {
  protocol::Graph g;
  g.tracks = std::move(tracks);
  return g;
}

// Device tails by id: the digit after the first letter, in seconds ("d3" is
// 3 s); ids without a digit have none.
double digitTail(const std::string& id) {
  return id.size() > 1 && std::isdigit(static_cast<unsigned char>(id[1])) ? id[1] - '0' : 0.0;
}

TEST(ChainTail, AddsDeviceTailsAndCountsNegativeOnesAsZero) {
  auto t = track("t", {"a", "b", "c"});
  const auto tails = [](const std::string& id) { return id == "a" ? 1.5 : id == "b" ? -4.0 : 2.0; };
  EXPECT_DOUBLE_EQ(chainTailOf(t, tails), 3.5);
}

TEST(ChainTail, RacksCountTheLongestOfTheirChains) {
  struct Case {
    const char* name;
    std::vector<std::string> chain;
    std::vector<protocol::RackNode> racks;
    double tail;
  };
  const Case cases[] = {
      // x, then a rack of y | z.
      {"x then y|z", {"x1", "y2", "z5"}, {rack("r", {{"y2"}, {"z5"}})}, 1 + 5},
      // A rack whose chains hold nothing of the track's chain adds nothing.
      {"empty rack", {"x1", "y2"}, {rack("r", {{"q9"}})}, 1 + 2},
      // A rack over the whole chain, two devices a chain: the longer sum wins.
      {"chains of two", {"a1", "b1", "c3", "d0"}, {rack("r", {{"a1", "b1"}, {"c3", "d0"}})}, 3},
      // A rack nested in the first chain of an outer rack.
      {"nested",
       {"a2", "b3", "c1", "d4", "e1"},
       {rack("outer", {{"a2", "b3", "c1"}, {"d4"}}), rack("inner", {{"a2"}, {"b3"}})},
       // Outer chain 1: inner (max 2, 3) + c1 = 4; chain 2: d4 = 4. Then e1.
       4 + 1},
      // A chain whose span equals its rack's span still sums its devices.
      {"single chain", {"a2", "b3"}, {rack("r", {{"a2", "b3"}})}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = track("t", c.chain);
    t.racks = c.racks;
    EXPECT_DOUBLE_EQ(chainTailOf(t, digitTail), c.tail);
  }
}

TEST(TrackTails, AddTheLongestDownstreamTailToTheOwnChain) {
  // a -> group g -> master m; a also sends to return r.
  auto a = track("a", {"x1"});
  a.output = "g";
  a.sends = {send("r", 0.5)};
  auto g = track("g", {"y2"});
  auto r = track("r", {"z7"}, TrackKind::Return);
  auto m = track("m", {"w3"}, TrackKind::Master);
  const auto graph = graphOf({a, g, r, m});
  TrackTails tails(graph, "m", digitTail);
  EXPECT_DOUBLE_EQ(tails.of("m"), 3);       // the master has no downstream
  EXPECT_DOUBLE_EQ(tails.of("g"), 3 + 2);   // to the master
  EXPECT_DOUBLE_EQ(tails.of("r"), 3 + 7);   // to the master
  EXPECT_DOUBLE_EQ(tails.of("a"), 10 + 1);  // the send's way is the longer
  EXPECT_DOUBLE_EQ(tails.of("missing"), 0);
}

TEST(TrackTails, CountSendsThatCarrySoundOnly) {
  struct Case {
    const char* name;
    protocol::Send send;
    double tail;
  };
  const Case cases[] = {
      {"gain above 0", send("r", 0.1), 9},
      {"gain 0 with points", send("r", 0.0, {protocol::VolumePoint{}}), 9},
      {"gain 0 without points", send("r", 0.0), 0},
      {"a route to the return", send("\nr", 1.0), 9},
      {"a missing track", send("nowhere", 1.0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = track("a");
    a.sends = {c.send};
    const auto graph = graphOf({a, track("r", {"z9"}, TrackKind::Return)});
    TrackTails tails(graph, "", digitTail);
    EXPECT_DOUBLE_EQ(tails.of("a"), c.tail);
  }
}

TEST(TrackTails, AMasterWithoutOutputHasNoDownstreamAndCyclesEnd) {
  auto a = track("a", {"x1"});
  a.output = "b";
  auto b = track("b", {"y2"});
  b.output = "a";
  auto m = track("m", {"w4"}, TrackKind::Master);
  const auto graph = graphOf({a, b, m});
  TrackTails tails(graph, "m", digitTail);
  // a waits for b, which meets a again (0): 2 + 1.
  EXPECT_DOUBLE_EQ(tails.of("a"), 3);
  EXPECT_DOUBLE_EQ(tails.of("b"), 2);  // memoised while measuring a
  EXPECT_DOUBLE_EQ(tails.of("m"), 4);
}

TEST(TrackTails, ALongOutputChainNeedsNoDeepRecursion) {
  std::vector<protocol::TrackNode> tracks;
  constexpr int kTracks = 20000;
  for (int i = 0; i < kTracks; ++i) {
    auto t = track("t" + std::to_string(i), {"d1"});
    if (i + 1 < kTracks) t.output = "t" + std::to_string(i + 1);
    tracks.push_back(std::move(t));
  }
  const auto graph = graphOf(std::move(tracks));
  TrackTails tails(graph, "", digitTail);
  EXPECT_DOUBLE_EQ(tails.of("t0"), kTracks);
}

TEST(IdleTail, IsTheLongestTrackTailButNotBelowTenSeconds) {
  auto a = track("a", {"d1", "d2"});
  protocol::Graph g = graphOf({a});
  for (const char* id : {"d1", "d2"}) {
    protocol::DeviceNode d;
    d.id = id;
    g.devices.push_back(d);
  }
  const auto tails = [](double one, double two) {
    return [one, two](const std::string& id) { return id == "d1" ? one : two; };
  };
  EXPECT_DOUBLE_EQ(idleTailOf(g, tails(4, 5)), 10);
  EXPECT_DOUBLE_EQ(idleTailOf(g, tails(6, 5.5)), 11.5);
  EXPECT_DOUBLE_EQ(idleTailOf(graphOf({}), tails(6, 5.5)), 10);
  // A device tail that cannot be trusted gives the least tail.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), -1.0, 1'000'000.0}) {
    SCOPED_TRACE(bad);
    EXPECT_DOUBLE_EQ(idleTailOf(g, tails(20, bad)), 10);
  }
  // A disabled device is not asked and counts nothing.
  g.devices[1].enabled = false;
  EXPECT_DOUBLE_EQ(idleTailOf(g, tails(20, -1.0)), 20);
}

}  // namespace
}  // namespace velk::engine
