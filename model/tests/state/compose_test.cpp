#include <gtest/gtest.h>

#include <algorithm>

#include "state/kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

const std::string& kDev = kPluginDevice;

Shared<schema::PluginState> plugin_state(std::string_view hash,
                                         std::vector<std::string> seen_cut = {}) {
  auto st = std::make_shared<schema::PluginState>();
  st->hash = Str::from(hash);
  auto ids = std::make_shared<std::vector<Str>>();
  for (const auto& id : seen_cut) ids->push_back(Str::from(id));
  st->cleared.emplace(json::Text::from("cut"), std::move(ids));
  return st;
}

Op set_state(Shared<schema::PluginState> st) {
  return patch(Kind::Device, kDev, {{Field::State, Val{std::move(st)}}});
}

std::string params_of(const std::optional<Shared<Entity>>& composed) {
  if (!composed || !*composed) return "none";
  const auto* d = (*composed)->as<schema::Device>();
  if (!d) return "not a device";
  std::string out;
  for (const auto& [name, v] : d->params) out += fmt::format("{}={} ", name.to_string_lossy(), v);
  return out;
}

std::string composed_params(const Core& s, std::optional<AppliedRow> excluded = std::nullopt) {
  return params_of(s.compose(*s.entry_of(Kind::Device, kDev), excluded));
}

// Replica B writes "cut" at clock 2; replica C then saves a state that owns
// "cut" with the capture frontier given; each later write goes on from there.
TEST(StateCompose, PluginStateOwnsCapturedParametersOfAnAddedDevice) {
  struct Case {
    const char* name;
    std::vector<std::string> seen;
    std::vector<std::optional<double>> later;  // "cut" writes by A from clock 4
    std::vector<int> reverted;                 // clocks reverted by B
    std::string params;
  };
  const std::vector<Case> cases = {
      {"a capture that saw the add and the write drops the value",
       {eid(kA, 1), eid(kB, 2)},
       {},
       {},
       "res=0.3 "},
      {"a later write the capture had not seen wins",
       {eid(kA, 1), eid(kB, 2)},
       {0.8},
       {},
       "res=0.3 cut=0.8 "},
      {"the newest of the writes it had not seen sets the number",
       {eid(kA, 1), eid(kB, 2)},
       {0.8, 0.9},
       {},
       "res=0.3 cut=0.9 "},
      {"a reverted write passes to the one below",
       {eid(kA, 1), eid(kB, 2)},
       {0.8, 0.9},
       {5},
       "res=0.3 cut=0.8 "},
      {"every unseen write reverted", {eid(kA, 1), eid(kB, 2)}, {0.8}, {4}, "res=0.3 "},
      {"a capture that had not seen the add keeps the first value over seen writes",
       {eid(kB, 2)},
       {},
       {},
       "res=0.3 cut=0.2 "},
      {"an unseen removal takes the first value out", {eid(kB, 2)}, {std::nullopt}, {}, "res=0.3 "},
      {"a frontier of a lower clock does not cover the add's replica",
       {eid(kA, 0), eid(kB, 2)},
       {},
       {},
       "res=0.3 cut=0.2 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Core s(Str::from("p"));
    fold(s, {plugin_device_added(), event(kB, 2, {plugin_param("cut", 0.5)}, {eid(kA, 1)}),
             event(kC, 3, {set_state(plugin_state("h1", c.seen))}, {eid(kB, 2)})});
    std::uint64_t clock = 4;
    for (const auto& v : c.later) {
      fold(s, {event(kA, clock, {plugin_param("cut", v)}, {eid(clock == 4 ? kC : kA, clock - 1)})});
      ++clock;
    }
    const std::string last = eid(clock == 4 ? kC : kA, clock - 1);
    for (int r : c.reverted) fold(s, {revert(kB, clock++, {eid(kA, r)}, {last})});
    EXPECT_EQ(composed_params(s), c.params);
    // The view is the same composition.
    EXPECT_EQ(params_of(s.view(*s.entry_of(Kind::Device, kDev))), c.params);
  }
}

// Seeded from a snapshot whose device had captured "cut" as seen by A:1.
TEST(StateCompose, SeededDeviceKeepsItsFirstValueOnlyForItsOwnCapture) {
  struct Case {
    const char* name;
    bool seeded_state;
    std::vector<std::string> seen;
    bool write_first;  // B writes "cut" 0.5 before saving the state
    std::string params;
  };
  const std::vector<Case> cases = {
      {"the same capture gives the first value back",
       true,
       {eid(kA, 1)},
       false,
       "res=0.3 cut=0.2 "},
      {"another capture owns the value", true, {eid(kA, 1), eid(kC, 7)}, false, "res=0.3 "},
      {"the same ids in another order are another capture",
       true,
       {eid(kC, 7), eid(kA, 1)},
       false,
       "res=0.3 "},
      {"a seeded device without a state keeps nothing", false, {eid(kA, 1)}, false, "res=0.3 "},
      {"a write the capture had not seen wins", true, {eid(kA, 1)}, true, "res=0.3 cut=0.5 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Core src(Str::from("p"));
    auto first = plugin_state("h0", {eid(kA, 1)});
    if (!c.seeded_state) first = nullptr;
    fold(src, {plugin_device_added(first)});
    Core s(Str::from("p"));
    s.seed(src.project(), {{Str::from(kA), 1}}, {Str::from(eid(kA, 1))}, {});
    std::string parent = eid(kA, 1);
    if (c.write_first) {
      fold(s, {event(kB, 2, {plugin_param("cut", 0.5)}, {parent})});
      parent = eid(kB, 2);
    }
    fold(s, {event(kB, 3, {set_state(plugin_state("h3", c.seen))}, {parent})});
    EXPECT_EQ(composed_params(s), c.params);
  }
}

// A:1 adds, B:2 writes "cut", C:3 saves a state that saw both, A:4 and A:5
// write "cut" after it, and B:6 reverts A:5.
TEST(StateCompose, CapturedParametersFollowTheLayersThatCount) {
  Core s(Str::from("p"));
  fold(s, {plugin_device_added(), event(kB, 2, {plugin_param("cut", 0.5)}, {eid(kA, 1)}),
           event(kC, 3, {set_state(plugin_state("h1", {eid(kA, 1), eid(kB, 2)}))}, {eid(kB, 2)}),
           event(kA, 4, {plugin_param("cut", 0.8)}, {eid(kC, 3)}),
           event(kA, 5, {plugin_param("cut", 0.9)}, {eid(kA, 4)}),
           revert(kB, 6, {eid(kA, 5)}, {eid(kA, 5)})});
  const EntryRow dev = *s.entry_of(Kind::Device, kDev);
  const AppliedRow state_row = *s.row_of_event(eid(kC, 3));
  const AppliedRow a4 = *s.row_of_event(eid(kA, 4));
  const AppliedRow a5 = *s.row_of_event(eid(kA, 5));
  EXPECT_EQ(composed_params(s), "res=0.3 cut=0.8 ");
  EXPECT_EQ(composed_params(s, a4), "res=0.3 ");
  EXPECT_EQ(composed_params(s, state_row), "cut=0.8 res=0.3 ");

  struct Case {
    const char* name;
    std::vector<AppliedRow> excluded, assumed;
    std::string params;
  };
  const std::vector<Case> cases = {
      {"the layers in force", {}, {}, "res=0.3 cut=0.8 "},
      {"an excluded unseen write is passed over", {a4}, {}, "res=0.3 "},
      {"an assumed reverted write counts", {}, {a5}, "res=0.3 cut=0.9 "},
      {"without the state the newest write stands", {state_row}, {}, "cut=0.8 res=0.3 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto counts = [&](AppliedRow r) {
      if (std::find(c.excluded.begin(), c.excluded.end(), r) != c.excluded.end()) return false;
      if (std::find(c.assumed.begin(), c.assumed.end(), r) != c.assumed.end()) return true;
      return s.applied_at(r).active;
    };
    EXPECT_EQ(params_of(s.compose_where(dev, counts)), c.params);
  }
}

}  // namespace
}  // namespace velk::model::state
