#include <gtest/gtest.h>

#include "state/kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

const std::string& kDev = kPluginDevice;

Shared<schema::PluginState> plugin_state(
    std::string_view hash,
    std::vector<std::pair<std::string, std::vector<std::string>>> captured = {}) {
  auto st = std::make_shared<schema::PluginState>();
  st->hash = Str::from(hash);
  for (const auto& [name, seen] : captured) {
    auto ids = std::make_shared<std::vector<Str>>();
    for (const auto& id : seen) ids->push_back(Str::from(id));
    st->cleared.emplace(json::Text::from(name), std::move(ids));
  }
  return st;
}

Op set_state(Val v) { return patch(Kind::Device, kDev, {{Field::State, std::move(v)}}); }

std::string text_of(const ParamValues& values) {
  std::string out;
  for (const auto& [name, v] : values) out += fmt::format("{}={} ", name.to_string_lossy(), v);
  return out;
}

std::vector<std::string> hashes(const DeviceStates& d) {
  std::vector<std::string> out;
  for (const auto& h : d.held) out.emplace_back(h.state->hash.view());
  return out;
}

TEST(StateDevices, ParameterOfARevertedWriteFallsBackToWhatIsInForce) {
  struct Case {
    std::vector<int> reverted;  // clocks of the writes reverted
    std::string values;
  };
  // Clock 2 sets cut to 0.5, clock 3 to 0.7, clock 4 takes "res" out and
  // clock 5 adds "drive".
  const std::vector<Case> cases = {
      {{}, "cut=0.7 drive=1 "},
      {{3}, "cut=0.5 drive=1 "},
      {{2, 3}, "cut=0.2 drive=1 "},
      {{4, 5}, "cut=0.7 res=0.3 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.reverted, ",")));
    Core s(Str::from("p"));
    fold(s, {plugin_device_added(), event(kA, 2, {plugin_param("cut", 0.5)}, {eid(kA, 1)}),
             event(kA, 3, {plugin_param("cut", 0.7)}, {eid(kA, 2)}),
             event(kA, 4, {plugin_param("res", std::nullopt)}, {eid(kA, 3)}),
             event(kA, 5, {plugin_param("drive", 1)}, {eid(kA, 4)})});
    std::uint64_t clock = 6;
    for (int r : c.reverted) {
      fold(s, {revert(kB, clock, {eid(kA, r)}, {eid(kA, 5)})});
      ++clock;
    }
    const auto d = s.device_states(kDev);
    EXPECT_EQ(text_of(d.values), c.values);
    EXPECT_TRUE(d.held.empty());
    EXPECT_TRUE(d.superseded.empty());
  }
}

// A state saved after an edit of "cut" owns "cut": its values leave the
// parameter out, until an edit that its capture had not seen puts a value back.
TEST(StateDevices, PluginStateOwnsTheParametersItCaptured) {
  Core s(Str::from("p"));
  fold(s, {plugin_device_added(), event(kB, 2, {plugin_param("cut", 0.5)}, {eid(kA, 1)}),
           event(kC, 3, {set_state(Val{plugin_state("h1", {{"cut", {eid(kA, 1), eid(kB, 2)}}})})},
                 {eid(kB, 2)})});
  auto d = s.device_states(kDev);
  EXPECT_EQ(text_of(d.values), "cut=0.5 res=0.3 ");
  ASSERT_EQ(hashes(d), std::vector<std::string>{"h1"});
  EXPECT_EQ(text_of(d.held[0].values), "res=0.3 ");
  // An edit after the capture wins over it.
  fold(s, {event(kA, 4, {plugin_param("cut", 0.8)}, {eid(kC, 3)})});
  d = s.device_states(kDev);
  EXPECT_EQ(text_of(d.held[0].values), "res=0.3 cut=0.8 ");
  // A capture that had not seen the add gives back the first value, and no
  // edit it had seen overrides that.
  Core t(Str::from("p"));
  fold(t,
       {plugin_device_added(), event(kB, 2, {plugin_param("cut", 0.5)}, {eid(kA, 1)}),
        event(kC, 3, {set_state(Val{plugin_state("h2", {{"cut", {eid(kB, 2)}}})})}, {eid(kB, 2)})});
  d = t.device_states(kDev);
  ASSERT_EQ(d.held.size(), 1u);
  EXPECT_EQ(text_of(d.held[0].values), "res=0.3 cut=0.2 ");
}

// Seeded from a snapshot, the device keeps its first values for what a later
// state captured exactly as the seeded state had; any other capture owns them.
TEST(StateDevices, SeededDeviceGivesBackItsFirstValuesOnlyForTheSameCapture) {
  Core src(Str::from("p"));
  fold(src, {plugin_device_added(plugin_state("h0", {{"cut", {eid(kA, 1)}}}))});
  Core s(Str::from("p"));
  s.seed(src.project(), {{Str::from(kA), 1}}, {Str::from(eid(kA, 1))}, {});
  fold(s,
       {event(kB, 2, {set_state(Val{plugin_state("h2", {{"cut", {eid(kA, 1)}}})})}, {eid(kA, 1)}),
        event(kB, 3, {set_state(Val{plugin_state("h3", {{"cut", {eid(kA, 1), eid(kB, 2)}}})})},
              {eid(kB, 2)})});
  const auto d = s.device_states(kDev);
  ASSERT_EQ(hashes(d), (std::vector<std::string>{"h3", "h2", "h0"}));
  EXPECT_EQ(text_of(d.held[0].values), "res=0.3 ");
  EXPECT_EQ(text_of(d.held[1].values), "res=0.3 cut=0.2 ");
  EXPECT_EQ(text_of(d.held[2].values), "res=0.3 cut=0.2 ");
}

TEST(StateDevices, StatesOutOfForceAreSupersededUnlessAHeldStateHasThem) {
  struct Case {
    const char* name;
    std::vector<Val> writes;  // clocks 2, 3, ...
    std::vector<int> reverted;
    std::vector<std::string> held, superseded;
  };
  const std::vector<Case> cases = {
      {"newest first, then the first state",
       {Val{plugin_state("h2")}, Val{Str::from("h3")}},
       {},
       {"h3", "h2", "h0"},
       {}},
      {"a reverted write",
       {Val{plugin_state("h2")}, Val{plugin_state("h3")}},
       {3},
       {"h2", "h0"},
       {"h3"}},
      {"reverted but held again",
       {Val{plugin_state("h2")}, Val{plugin_state("h0")}},
       {3},
       {"h2", "h0"},
       {}},
      {"a removal written over a state", {Val{plugin_state("h2")}, Val{}}, {}, {"h2", "h0"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Core s(Str::from("p"));
    fold(s, {plugin_device_added(plugin_state("h0"))});
    std::uint64_t clock = 2;
    for (const auto& v : c.writes) {
      fold(s, {event(kA, clock, {set_state(v)}, {eid(kA, clock - 1)})});
      ++clock;
    }
    const std::uint64_t last = clock - 1;
    for (int r : c.reverted) fold(s, {revert(kB, clock++, {eid(kA, r)}, {eid(kA, last)})});
    const auto d = s.device_states(kDev);
    EXPECT_EQ(hashes(d), c.held);
    std::vector<std::string> superseded;
    for (const auto& h : d.superseded) superseded.emplace_back(h.view());
    EXPECT_EQ(superseded, c.superseded);
  }
}

TEST(StateDevices, DeviceWithoutAnEntryHasNothing) {
  Core s(Str::from("p"));
  const auto d = s.device_states(kDev);
  EXPECT_TRUE(d.held.empty());
  EXPECT_TRUE(d.values.empty());
  EXPECT_TRUE(d.superseded.empty());
}

}  // namespace
}  // namespace velk::model::state
