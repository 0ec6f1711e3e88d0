#include <gtest/gtest.h>

#include <velk/engine_protocol/schedule.hpp>

#include "../../../testdata/protocol/fixtures.hpp"
#include "graph/graph_builders.hpp"

namespace m = velk::engine_protocol::messages;
namespace json = velk::engine_protocol::json;
namespace schedule = velk::engine_protocol::schedule;
using namespace velk::engine_protocol::testing;

// The table is shared with the engine, which runs the same graphs through
// its own check and must give the same texts.
TEST(CheckGraph, GivesTheSharedFaultTextOfEveryBrokenGraph) {
  auto parsed =
      json::parse_strict(velk::testdata::source_file("testdata/graph-checks/check_graph.json"));
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  const auto& cases = parsed->as_object().at("cases").as_array();
  ASSERT_GE(cases.size(), 10u);
  for (const auto& c : cases) {
    const auto& o = c.as_object();
    SCOPED_TRACE(std::string(o.at("name").as_string()));
    auto g = read_graph(o.at("graph"));
    ASSERT_TRUE(g.has_value()) << g.error();
    const auto& fault = o.at("fault");
    auto got = schedule::check_graph(*g);
    if (fault.is_null()) {
      EXPECT_EQ(got, std::nullopt);
    } else {
      EXPECT_EQ(got, std::optional<std::string>(std::string(fault.as_string())));
    }
  }
}

TEST(CheckGraph, NamesTheFirstDeviceInListOrderWhoseCountIsWrong) {
  m::Graph g;
  g.tracks = {track("a", {"b1", "b1"})};
  g.devices = {device("z"), device("b1")};
  EXPECT_EQ(schedule::check_graph(g), "device z is in 0 chains");
}

TEST(CheckGraph, ADeviceListedTwiceWithOneChainEntryPasses) {
  m::Graph g;
  g.tracks = {track("a", {"d"})};
  g.devices = {device("d"), device("d")};
  EXPECT_EQ(schedule::check_graph(g), std::nullopt);
}

TEST(CheckGraph, NamesTheSmallestOfSeveralMissingChainDevices) {
  m::Graph g;
  g.tracks = {track("a", {"q", "k"}), track("b", {"m"})};
  EXPECT_EQ(schedule::check_graph(g), "a chain holds missing device k");
}
