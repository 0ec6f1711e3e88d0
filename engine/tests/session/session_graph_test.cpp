// Graph loads and updates through the real engine program and its protocol.

#include <gtest/gtest.h>

#include "../../../testdata/protocol/fixtures.hpp"
#include "support/engine_process.hpp"

namespace {

using velk::engine::testing::EngineProcess;

boost::json::value error(std::string_view code, std::string_view message) {
  return boost::json::object{{"code", code}, {"message", message}};
}

boost::json::object json(std::string_view text) { return boost::json::parse(text).as_object(); }

// Two tracks: "a" plays into the master track "m".
boost::json::object twoTracks() {
  return json(R"({"song":{"tempo":120,"numerator":4,"denominator":4,"swing":null},
    "tracks":[
      {"id":"a","kind":"audio","midiOut":null,"output":"m","gain":1,"pan":0,"muted":false,
       "sends":[],"chain":[],"swing":null},
      {"id":"m","kind":"master","midiOut":null,"output":null,"gain":1,"pan":0,"muted":false,
       "sends":[],"chain":[],"swing":null}],
    "clips":[],"devices":[]})");
}

// Changes that set track a's gain.
boost::json::object gainOfA(double gain) {
  auto changes = json(R"({"song":null,"put":{"tracks":[
      {"id":"a","kind":"audio","midiOut":null,"output":"m","gain":1,"pan":0,"muted":false,
       "sends":[],"chain":[],"swing":null}],"clips":[],"devices":[]},
      "remove":{"tracks":[],"clips":[],"devices":[]},"order":null})");
  changes["put"].as_object()["tracks"].as_array()[0].as_object()["gain"] = gain;
  return changes;
}

class SessionGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.await("hello"));
    ASSERT_TRUE(engine.init().is_null());
  }

  boost::json::value load(std::int64_t revision, boost::json::object graph,
                          boost::json::array pending = {}) {
    return engine.call(
        "graph.load",
        {{"revision", revision}, {"graph", std::move(graph)}, {"pending", std::move(pending)}});
  }

  // The next "graph.applied", which must come before any further reply.
  boost::json::object applied() {
    auto m = engine.await("graph.applied");
    EXPECT_TRUE(m.has_value());
    return m.value_or(boost::json::object{});
  }

  // An acknowledgement of a change heard at once, not at a bar line: it
  // carries no beat.
  static void expectAppliedAtOnce(const boost::json::object& m, std::int64_t revision) {
    EXPECT_EQ(m.at("revision"), revision);
    EXPECT_TRUE(!m.contains("beat") || m.at("beat").is_null()) << m;
  }

  EngineProcess engine;
};

TEST_F(SessionGraphTest, AcceptsUpdatesOnlyAsTheNextRevision) {
  ASSERT_TRUE(load(5, twoTracks()).is_null());
  for (const std::int64_t wrong : {5, 7, 0}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(engine.call("graph.update",
                          {{"revision", wrong}, {"now", gainOfA(0.5)}, {"nextBar", nullptr}}),
              error("bad-revision", "Expected revision 6."));
  }
  EXPECT_TRUE(
      engine.call("graph.update", {{"revision", 6}, {"now", gainOfA(0.5)}, {"nextBar", nullptr}})
          .is_null());
  expectAppliedAtOnce(applied(), 6);
  EXPECT_EQ(
      engine.call("graph.update", {{"revision", 6}, {"now", gainOfA(0.25)}, {"nextBar", nullptr}}),
      error("bad-revision", "Expected revision 7."));
  // A load may carry any revision, and the next update follows it.
  ASSERT_TRUE(load(2, twoTracks()).is_null());
  EXPECT_TRUE(
      engine.call("graph.update", {{"revision", 3}, {"now", gainOfA(0.5)}, {"nextBar", nullptr}})
          .is_null());
  EXPECT_EQ(applied()["revision"], 3);
}

TEST_F(SessionGraphTest, RefusesABrokenUpdateAndKeepsTheAcceptedRevision) {
  ASSERT_TRUE(load(1, twoTracks()).is_null());
  auto broken = gainOfA(1.0);
  broken["put"].as_object()["tracks"].as_array()[0].as_object()["output"] = "nowhere";
  EXPECT_EQ(engine.call("graph.update", {{"revision", 2}, {"now", broken}, {"nextBar", nullptr}}),
            error("bad-graph", "track a outputs to missing nowhere"));
  EXPECT_TRUE(
      engine.call("graph.update", {{"revision", 2}, {"now", gainOfA(0.5)}, {"nextBar", nullptr}})
          .is_null());
  EXPECT_EQ(applied()["revision"], 2);
}

// The table of broken graphs that the app side's check runs too: the engine
// refuses each through "graph.load" with the same text.
TEST_F(SessionGraphTest, RefusesTheSharedBrokenGraphsWithTheirFaults) {
  const auto table =
      boost::json::parse(velk::testdata::source_file("testdata/graph-checks/check_graph.json"));
  const auto& cases = table.as_object().at("cases").as_array();
  ASSERT_GE(cases.size(), 10u);
  std::int64_t revision = 0;
  for (const auto& c : cases) {
    const auto& o = c.as_object();
    SCOPED_TRACE(std::string(o.at("name").as_string()));
    const auto& fault = o.at("fault");
    const auto answer = load(++revision, o.at("graph").as_object());
    if (fault.is_null()) {
      EXPECT_TRUE(answer.is_null()) << answer;
    } else {
      EXPECT_EQ(answer, error("bad-graph", fault.as_string()));
    }
  }
}

TEST_F(SessionGraphTest, NextBarChangesAreHeardAtOnceWhileStopped) {
  ASSERT_TRUE(load(1, twoTracks()).is_null());
  EXPECT_TRUE(
      engine.call("graph.update", {{"revision", 2}, {"now", nullptr}, {"nextBar", gainOfA(0.5)}})
          .is_null());
  expectAppliedAtOnce(applied(), 2);
  // A load with waiting updates: each is acknowledged, in revision order.
  boost::json::array pending;
  for (const std::int64_t r : {8, 9}) {
    auto update = gainOfA(0.25 * static_cast<double>(r - 7));
    update["revision"] = r;
    pending.push_back(update);
  }
  // The load's own revision is the newest; its waiting updates lie below it.
  ASSERT_TRUE(load(9, twoTracks(), pending).is_null());
  EXPECT_EQ(applied()["revision"], 8);
  EXPECT_EQ(applied()["revision"], 9);
  EXPECT_TRUE(
      engine.call("graph.update", {{"revision", 10}, {"now", gainOfA(1)}, {"nextBar", nullptr}})
          .is_null());
  EXPECT_EQ(applied()["revision"], 10);
}

TEST_F(SessionGraphTest, SendsTheMetersLayoutWithEveryLoadAndAfterThatOnlyWhenItChanges) {
  // Messages a handler sends come before its reply.
  const auto layoutNow = [&] {
    return engine.await("meters.layout", std::chrono::milliseconds(0));
  };
  ASSERT_TRUE(load(1, twoTracks()).is_null());
  const auto first = layoutNow();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->at("layout"), 1);
  EXPECT_EQ(first->at("slots"), boost::json::parse(R"([{"kind":"track","id":"a","channels":2},
                                                       {"kind":"track","id":"m","channels":2}])"));
  // A new level keeps the meters: no layout.
  EXPECT_TRUE(
      engine.call("graph.update", {{"revision", 2}, {"now", gainOfA(0.5)}, {"nextBar", nullptr}})
          .is_null());
  EXPECT_FALSE(layoutNow().has_value());
  // The same graph loaded again: the layout again, under a new number.
  ASSERT_TRUE(load(3, twoTracks()).is_null());
  const auto again = layoutNow();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->at("layout"), 2);
  EXPECT_EQ(again->at("slots"), first->at("slots"));
  // A utility device on "a": its meter joins, after the tracks.
  auto withUtility = twoTracks();
  withUtility["tracks"].as_array()[0].as_object()["chain"] = boost::json::array{"u"};
  withUtility["devices"] = boost::json::parse(
      R"([{"id":"u","processor":{"kind":"builtin","type":"utility"},"enabled":true,"params":{},
          "state":null}])");
  ASSERT_TRUE(load(4, withUtility).is_null());
  const auto third = layoutNow();
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(third->at("layout"), 3);
  EXPECT_EQ(third->at("slots").as_array().back(),
            boost::json::parse(R"({"kind":"device","id":"u","channels":2,"reduction":false})"));
}

}  // namespace
