#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace velk::model {
namespace {

using namespace play_fixtures;  // NOLINT
using play::DormantReason;
using play::LockScope;

Shared<PluginState> baseline(std::string_view param, double v) {
  PluginState s;
  s.hash = Str::from("h");
  s.base.insert(json::Text::from(param), v);
  return std::make_shared<PluginState>(std::move(s));
}

double param_of(const Project& p, std::string_view device, std::string_view name) {
  const auto values = play::params(p, *p.device(device));
  const double* v = values.get(json::Text::from(name));
  return v ? *v : -1;
}

// Rack "r" on track "t" with one chain "c" holding plug-in-like device "d".
Rig one_rack() {
  Rig s;
  s.tracks.push_back(track("t"));
  s.add_rack("r", "t");
  s.add_chain("c", "r");
  s.add_device("d", "t", "c");
  return s;
}

TEST(Params, BaselineThenStoredThenMacro) {
  Rig s = one_rack();
  s.dev("d").state = baseline("cut", 0.2);
  EXPECT_EQ(param_of(s.project(), "d", "cut"), 0.2);
  s.set("d", "cut", 0.5);
  EXPECT_EQ(param_of(s.project(), "d", "cut"), 0.5);
  s.map("r", ref("d", "cut"), 3, 100, 300);
  EXPECT_EQ(param_of(s.project(), "d", "cut"), 100);  // macro 3 never stored
  s.set("r", "3", 0.25);
  EXPECT_EQ(param_of(s.project(), "d", "cut"), 150);
  s.set("r", "3", 1.5);
  s.map("r", ref("d", "cut"), 3, 0, 10);
  EXPECT_EQ(param_of(s.project(), "d", "cut"), 15);  // no clamp
}

TEST(Params, InnermostMappingWinsAndOuterMacroFollowsThroughIt) {
  Rig s = Rig::nested({"outer", "inner"}, "d");
  s.map("outer", ref("d", "cut"), 1, 0, 1000);
  s.map("inner", ref("d", "cut"), 2, 10, 20);
  s.set("outer", "1", 0.9);
  s.set("inner", "2", 0.5);
  EXPECT_EQ(param_of(s.project(), "d", "cut"), 15);  // the inner mapping alone
  s.map("outer", ref("inner", "2"), 1, 0, 1);        // the outer macro drives the inner one
  EXPECT_EQ(param_of(s.project(), "d", "cut"), 10 + 10 * 0.9);
}

TEST(Params, LoopOfMacroMappingsEnds) {
  // Two racks that each sit in the other's chain and map each other's macro.
  Rig s;
  s.add_rack("a", "t", "cb");
  s.add_chain("ca", "a");
  s.add_rack("b", "t", "ca");
  s.add_chain("cb", "b");
  s.map("a", ref("b", "1"), 1, 0, 2);
  s.map("b", ref("a", "1"), 1, 0, 3);
  s.set("a", "1", 0.5);
  const Project p = s.project();
  std::vector<Str> followed;
  const auto v = play::eval_with_locks(p, ref("b", "1"), {}, followed);
  ASSERT_TRUE(v.has_value());
  EXPECT_FALSE(v->source.has_value());
  EXPECT_EQ(followed.size(), 2u);
  EXPECT_EQ(play::macro_reach(p, ref("a", "1")).size(), 0u);
  EXPECT_EQ(play::macros(p, *p.device("a")).size(), 16u);
}

TEST(Macros, ListsSixteenWithValuesKindsLabelsAndSortedMappings) {
  Rig s = one_rack();
  s.add_device("e", "t", "c");
  s.map("r", ref("e", "z"), 2, 0, 1);
  s.map("r", ref("d", "b"), 2, 5, 6);
  s.map("r", ref("d", "a"), 2, 1, 2);
  s.set("r", "2", 0.75);
  s.dev("r").labels.insert(MacroSlot{2}, json::Text::from("Tone"));
  s.dev("r").rack_mut().macro_kinds.insert(MacroSlot{2}, MacroKind::Button);
  const Project p = s.project();
  const auto ms = play::macros(p, *p.device("r"));
  ASSERT_EQ(ms.size(), 16u);
  EXPECT_EQ(p.device("r")->macro_count(), 8);
  EXPECT_EQ(ms[15].slot, 16);
  EXPECT_EQ(ms[0].value, 0);
  EXPECT_EQ(ms[0].label, nullptr);
  EXPECT_EQ(ms[0].kind, MacroKind::Knob);
  const play::Macro& m = ms[1];
  EXPECT_EQ(m.value, 0.75);
  EXPECT_EQ(m.kind, MacroKind::Button);
  ASSERT_NE(m.label, nullptr);
  EXPECT_TRUE(m.label->is("Tone"));
  ASSERT_EQ(m.mappings.size(), 3u);
  EXPECT_EQ(*m.mappings[0].first, ref("d", "a"));
  EXPECT_EQ(*m.mappings[1].first, ref("d", "b"));
  EXPECT_EQ(*m.mappings[2].first, ref("e", "z"));
}

TEST(MacroReach, FollowsNestedMacrosToNonRackParameters) {
  Rig s = Rig::nested({"outer", "inner"}, "d");
  s.add_device("elsewhere", "t");
  s.map("outer", ref("inner", "4"), 1, 0, 1);
  s.map("outer", ref("d", "mix"), 1, 0, 1);
  s.map("outer", ref("elsewhere", "x"), 1, 0, 1);  // not inside the rack
  s.map("inner", ref("d", "cut"), 4, 0, 1);
  s.map("inner", ref("d", "res"), 5, 0, 1);  // another slot
  const Project p = s.project();
  EXPECT_EQ(play::macro_reach(p, ref("outer", "1")),
            (play::ParamSet{ref("d", "cut"), ref("d", "mix")}));
  EXPECT_EQ(play::macro_reach(p, ref("d", "q")), (play::ParamSet{ref("d", "q")}));
  EXPECT_TRUE(play::macro_reach(p, ref("gone", "q")).empty());
  EXPECT_TRUE(play::macro_reach(p, ref("outer", "volume")).empty());
}

TEST(Variations, SortedByOrderThenIdWithDefaultName) {
  RackExtras x;
  x.variations.insert(id::VariationId::make("b"), VariationData{Str::from("a1"), {}});
  x.variations.insert(id::VariationId::make("a"), VariationData{Str::from("a1"), {}});
  x.variations.insert(id::VariationId::make("c"), VariationData{Str::from("a0"), {}});
  x.variation_names.insert(id::VariationId::make("b"), json::Text::from("Verse"));
  const auto vs = play::variations(&x);
  ASSERT_EQ(vs.size(), 3u);
  EXPECT_EQ(vs[0].id->view(), "c");
  EXPECT_EQ(vs[1].id->view(), "a");
  EXPECT_EQ(vs[2].id->view(), "b");
  EXPECT_TRUE(vs[1].name.is("Variation"));
  EXPECT_TRUE(vs[2].name.is("Verse"));
  EXPECT_TRUE(play::variations(nullptr).empty());
}

TEST(EvalWithLocks, DirectLockBeatsMacroAndMacroLockMapsItsRange) {
  Rig s = one_rack();
  s.map("r", ref("d", "cut"), 1, 100, 300);
  s.set("d", "cut", 7);
  const Project p = s.project();
  std::vector<Str> f1;
  play::ParamMap<double> macro_lock{{ref("r", "1"), 0.5}};
  EXPECT_EQ(play::eval_with_locks(p, ref("d", "cut"), macro_lock, f1),
            (play::Locked{200, play::LockSource{ref("r", "1"), 100, 300}}));
  std::vector<Str> f2;
  play::ParamMap<double> both{{ref("r", "1"), 0.5}, {ref("d", "cut"), 0.1}};
  EXPECT_EQ(play::eval_with_locks(p, ref("d", "cut"), both, f2),
            (play::Locked{0.1, play::LockSource{ref("d", "cut"), 0, 1}}));
  std::vector<Str> f3;
  EXPECT_EQ(play::eval_with_locks(p, ref("d", "res"), macro_lock, f3), std::nullopt);
  EXPECT_EQ(play::eval_with_locks(p, ref("d", "cut"), {}, f3), (play::Locked{100, std::nullopt}));
}

TEST(ResolveNote, MacroLockResolvesEveryPlayedTarget) {
  Rig s = one_rack();
  s.add_device("e", "t", "c");
  s.map("r", ref("d", "cut"), 1, 100, 300);
  s.map("r", ref("e", "mix"), 1, 0, 1);
  const Project p = s.project();
  Note n = *note("n", "clip").as<Note>();
  n.locks.insert(ref("r", "1"), 0.5);
  const auto locks = play::resolve_note(p, n, {"d", "e"}, {"r"});
  EXPECT_TRUE(locks.dormant.empty());
  ASSERT_EQ(locks.resolved.size(), 2u);
  EXPECT_EQ(locks.resolved.at(ref("d", "cut")),
            (play::ResolvedLock{200, false, 60, LockScope::Track}));
  EXPECT_EQ(locks.sources.at(ref("d", "cut")), (play::LockSource{ref("r", "1"), 100, 300}));
  EXPECT_EQ(locks.resolved.at(ref("e", "mix")).value, 0.5);
  EXPECT_EQ(locks.sources.at(ref("e", "mix")), (play::LockSource{ref("r", "1"), 0, 1}));
}

TEST(ResolveNote, DormantLocksKeepTheirValuesSortedByParameter) {
  Rig s = one_rack();
  s.add_device("other", "u");
  const Project p = s.project();
  Note n = *note("n", "clip").as<Note>();
  n.locks.insert(ref("zz", "x"), 0.3);     // deleted device
  n.locks.insert(ref("other", "x"), 0.4);  // another track's device
  n.locks.insert(ref("d", "x"), 0.9);
  const auto locks = play::resolve_note(p, n, {"d"}, {"r"});
  EXPECT_EQ(locks.dormant,
            (std::vector<play::DormantLock>{{ref("other", "x"), 0.4, DormantReason::NotPlayed},
                                            {ref("zz", "x"), 0.3, DormantReason::MissingDevice}}));
  EXPECT_EQ(locks.resolved.at(ref("d", "x")).value, 0.9);
  EXPECT_EQ(play::name(DormantReason::OutOfRange), "out of range");
}

TEST(ResolveNote, DrumPadRemapsPitchAndRefusesOtherPitchesAndVoices) {
  Rig s;
  s.add_rack("kit", "t");
  s.add_pad("pad", "kit", 36, 36, 60);
  s.add_device("smp", "t", "pad", Builtin::Sampler);
  s.add_pad("dp", "kit", 40, 40, 36);
  s.add_device("drums", "t", "dp", Builtin::Drums);
  const Project p = s.project();
  const play::IdSet played{"smp", "drums"}, racks{"kit"};
  struct Case {
    std::uint8_t pitch;
    ParamRef param;
    std::optional<play::ResolvedLock> resolved;
    std::optional<DormantReason> dormant;
  };
  const std::vector<Case> cases = {
      {36, ref("smp", "gain"), play::ResolvedLock{0.5, true, 60, LockScope::Pitch}, {}},
      {38, ref("smp", "gain"), {}, DormantReason::OutOfRange},
      {40, ref("drums", "1.tune"), play::ResolvedLock{0.5, true, 36, LockScope::Pitch}, {}},
      {40, ref("drums", "2.tune"), {}, DormantReason::OtherVoice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param.text().to_string_lossy());
    Note n = *note("n", "clip").as<Note>();
    n.pitch = c.pitch;
    n.locks.insert(c.param, 0.5);
    const auto locks = play::resolve_note(p, n, played, racks);
    if (c.resolved) {
      ASSERT_EQ(locks.resolved.size(), 1u);
      EXPECT_EQ(locks.resolved.at(c.param), *c.resolved);
    } else {
      EXPECT_TRUE(locks.resolved.empty());
      ASSERT_EQ(locks.dormant.size(), 1u);
      EXPECT_EQ(locks.dormant[0], (play::DormantLock{c.param, 0.5, *c.dormant}));
    }
  }
}

TEST(LockPitches, PlainAllVoiceOneAndPadsWalked) {
  Rig s;
  s.add_device("synth", "t", std::nullopt, Builtin::Synth);
  s.add_device("drums", "t", std::nullopt, Builtin::Drums);
  s.add_rack("kit", "t");
  s.add_pad("range", "kit", 40, 42);
  s.add_device("eq", "t", "range");
  s.add_pad("p36", "kit", 36, 36, 38);
  s.add_device("d2", "t", "p36", Builtin::Drums);
  s.map("kit", ref("d2", "2.tune"), 1, 0, 1);
  const Project p = s.project();
  EXPECT_EQ(play::lock_pitches(p, ref("synth", "cut")), play::LockPitches::all());
  EXPECT_EQ(play::lock_pitches(p, ref("drums", "2.level")), play::LockPitches::one(38));
  play::LockPitches range;
  for (std::uint8_t u : {40, 41, 42}) range.add(u);
  EXPECT_EQ(play::lock_pitches(p, ref("eq", "gain")), range);
  EXPECT_EQ(play::lock_pitches(p, ref("d2", "2.tune")), play::LockPitches::one(36));
  EXPECT_EQ(play::lock_pitches(p, ref("d2", "1.tune")), play::LockPitches{});
  EXPECT_EQ(play::lock_voice(p, ref("kit", "1")), 36);
  EXPECT_EQ(play::lock_pitches(p, ref("kit", "1")), play::LockPitches::one(36));
  EXPECT_EQ(play::lock_pitches(p, ref("kit", "2")), play::LockPitches::all());
  EXPECT_TRUE(play::LockPitches::one(127).contains(127));
  EXPECT_FALSE(play::LockPitches::one(127).contains(63));
  EXPECT_EQ(play::scope_of(p, ref("synth", "cut")), LockScope::Track);
  EXPECT_EQ(play::scope_of(p, ref("eq", "gain")), LockScope::Pitch);
  EXPECT_EQ(play::scope_of(p, ref("drums", "3.decay")), LockScope::Pitch);
}

}  // namespace
}  // namespace velk::model
