#include <gtest/gtest.h>

#include "state/cuts/cut_kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

const std::string kL = nid(kA, "l");
const std::string kR = nid(kA, "r");
const std::string kL2 = nid(kA, "l2");
const std::string kR2 = nid(kA, "r2");

TEST(StateCutMarkers, KeepOnlyPiecesTheCutAddedAndClipsItWrote) {
  Core s(Str::from("p"));
  const std::string other = nid(kA, "o");
  fold(s, {event(kA, 1,
                 {add(track(kTrack, schema::TrackType{schema::TrackType::Midi{}})),
                  add(midi_clip(kClip, kTrack)), add(midi_clip(other, kTrack))})});
  // The marker names the clip it cut twice, an unknown id, itself and a clip
  // the event never wrote.
  fold(s, {event(kA, 2,
                 {remove(Kind::MidiClip, kClip), add(midi_clip(kL, kTrack)),
                  cut(kL, {"nothing", kClip, kL, other, kClip})},
                 {eid(kA, 1)})});
  const auto m = s.markers(row(s, kA, 2));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].first, clip_row(s, kL));
  EXPECT_EQ(m[0].second, (std::vector<EntryRow>{clip_row(s, kClip), clip_row(s, kClip)}));
  EXPECT_TRUE(s.markers(row(s, kA, 1)).empty());
  // A marker whose piece was added by an earlier event is ignored.
  fold(s, {event(kA, 3, {remove(Kind::MidiClip, kL), cut(other, {kL})}, {eid(kA, 2)})});
  EXPECT_TRUE(s.markers(row(s, kA, 3)).empty());
}

TEST(StateCutMarkers, AMarkerNamingOnlyUnwrittenClipsIsDropped) {
  Core s(Str::from("p"));
  fold(s, {setup()});
  fold(s, {event(kA, 2, {add(midi_clip(kL, kTrack)), cut(kL, {kClip})}, {eid(kA, 1)})});
  EXPECT_TRUE(s.markers(row(s, kA, 2)).empty());
  EXPECT_TRUE(s.creator_cuts(row(s, kA, 2)).empty());
  EXPECT_EQ(s.cut_depth(row(s, kA, 2)), 0u);
}

TEST(StateCutMarkers, CreatorCutsAndDepthFollowTheChainOfPieces) {
  Core s(Str::from("p"));
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)}),
           cut_event(kA, 3, kL, kL2, kR2, {eid(kA, 2)}),
           cut_event(kA, 4, kL2, nid(kA, "l3"), nid(kA, "r3"), {eid(kA, 3)})});
  const AppliedRow c1 = row(s, kA, 2), c2 = row(s, kA, 3), c3 = row(s, kA, 4);
  EXPECT_TRUE(s.creator_cuts(c1).empty());
  EXPECT_EQ(s.creator_cuts(c2), std::vector<AppliedRow>{c1});
  EXPECT_EQ(s.creator_cuts(c3), std::vector<AppliedRow>{c2});
  EXPECT_EQ(s.cut_depth(c1), 0u);
  EXPECT_EQ(s.cut_depth(c2), 1u);
  EXPECT_EQ(s.cut_depth(c3), 2u);
  // Lower depth wins, whatever the clocks say.
  EXPECT_TRUE(s.outranks(c1, c3));
  EXPECT_FALSE(s.outranks(c3, c1));
  std::vector<AppliedRow> cuts{c3, c1, c2};
  s.sort_by_precedence(cuts);
  EXPECT_EQ(cuts, (std::vector<AppliedRow>{c1, c2, c3}));
}

TEST(StateCutMarkers, EqualDepthsPreferTheLaterEvent) {
  Core s(Str::from("p"));
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)}),
           cut_event(kB, 2, kClip, nid(kB, "l"), nid(kB, "r"), {eid(kA, 1)}),
           cut_event(kC, 3, kClip, nid(kC, "l"), nid(kC, "r"), {eid(kA, 1)})});
  const AppliedRow a = row(s, kA, 2), b = row(s, kB, 2), c = row(s, kC, 3);
  EXPECT_TRUE(s.outranks(b, a));  // same clock, larger id
  EXPECT_FALSE(s.outranks(a, b));
  EXPECT_TRUE(s.outranks(c, b));  // later clock
  std::vector<AppliedRow> cuts{a, c, b};
  s.sort_by_precedence(cuts);
  EXPECT_EQ(cuts, (std::vector<AppliedRow>{c, b, a}));
}

TEST(StateCutMarkers, ACreatorCycleHasFiniteDepth) {
  Core s(Str::from("p"));
  const std::string y = nid(kB, "y");
  fold_creator_cycle(s, kL, y);
  const AppliedRow a = row(s, kA, 2), b = row(s, kB, 2);
  EXPECT_EQ(s.creator_cuts(a), std::vector<AppliedRow>{b});
  EXPECT_EQ(s.creator_cuts(b), std::vector<AppliedRow>{a});
  EXPECT_EQ(s.cut_depth(a), 2u);
  EXPECT_EQ(s.cut_depth(b), 2u);
}

TEST(StateCutFamily, HoldsThePiecesTheClipAndWhatTheyReferTo) {
  Core s(Str::from("p"));
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)})});
  const AppliedRow c = row(s, kA, 2);
  const EntrySet f = s.family_with(c, FamilyRefs::BaseOnly);
  const std::vector<EntryRow> got(f.begin(), f.end());
  const EntryRow t = *s.entry_of(Kind::Track, kTrack);
  EXPECT_EQ(got, (std::vector<EntryRow>{clip_row(s, kClip), clip_row(s, kL), clip_row(s, kR), t}));
  EXPECT_TRUE(s.family_with(row(s, kA, 1), FamilyRefs::WithLayers).empty());
}

TEST(StateCutFamily, CountsEveryReferenceLayerOnlyWhenAsked) {
  Core s(Str::from("p"));
  const std::string v1 = nid(kA, "v1"), v2 = nid(kA, "v2");
  fold(s, {setup(), cut_event(kA, 2, kClip, kL, kR, {eid(kA, 1)})});
  auto place = [](std::string_view v) {
    return Val{schema::Placement{schema::Placement::Version{id::VersionId::make(v), 0}}};
  };
  // The versions are never added: placements naming them are only layers.
  fold(s,
       {event(kA, 3, {patch(Kind::MidiClip, kL, {{Field::Placement, place(v1)}})}, {eid(kA, 2)}),
        event(kA, 4, {patch(Kind::MidiClip, kL, {{Field::Placement, place(v2)}})}, {eid(kA, 3)})});
  EXPECT_EQ(s.family_with(row(s, kA, 2), FamilyRefs::WithLayers).size(),
            4u);  // unknown versions add nothing
  schema::Version ver;
  ver.id = id::VersionId::make(v1);
  schema::Version ver2;
  ver2.id = id::VersionId::make(v2);
  fold(s, {event(kA, 5, {add(schema::Entity{ver}), add(schema::Entity{ver2})}, {eid(kA, 4)})});
  const EntrySet with = s.family_with(row(s, kA, 2), FamilyRefs::WithLayers);
  EXPECT_EQ(with.size(), 6u);  // both placements count, the older one too
  EXPECT_TRUE(with.contains(*s.entry_of(Kind::Version, v1)));
  EXPECT_TRUE(with.contains(*s.entry_of(Kind::Version, v2)));
  EXPECT_EQ(s.family_with(row(s, kA, 2), FamilyRefs::BaseOnly).size(), 4u);
}

// Peers control how deep reference chains and creator chains go.
TEST(StateCutFamily, WalksAHundredThousandLongReferenceChain) {
  constexpr int kDepth = 100000;
  std::vector<Op> ops;
  ops.reserve(kDepth + 1);
  schema::TrackType group{};
  for (int i = 0; i < kDepth; ++i) {
    const std::string id = nid(kA, fmt::format("g{}", i));
    std::optional<std::string> parent;
    if (i + 1 < kDepth) parent = nid(kA, fmt::format("g{}", i + 1));
    ops.push_back(
        add(track(id, group, parent ? std::optional<std::string_view>(*parent) : std::nullopt)));
  }
  ops.push_back(add(midi_clip(kClip, nid(kA, "g0"))));
  Core s(Str::from("p"));
  fold(s, {event(kA, 1, std::move(ops))});
  fold(s,
       {event(kA, 2,
              {remove(Kind::MidiClip, kClip), add(midi_clip(kL, nid(kA, "g0"))), cut(kL, {kClip})},
              {eid(kA, 1)})});
  EXPECT_EQ(s.family_with(row(s, kA, 2), FamilyRefs::WithLayers).size(), std::size_t{kDepth} + 2);
}

TEST(StateCutMarkers, DepthOfALongCreatorChain) {
  constexpr int kCuts = 3000;
  Core s(Str::from("p"));
  fold_cut_chain(s, kCuts);
  EXPECT_EQ(s.cut_depth(row(s, kA, 1 + kCuts)), std::size_t{kCuts} - 1);
  EXPECT_TRUE(s.outranks(row(s, kA, 2), row(s, kA, 1 + kCuts)));
}

}  // namespace
}  // namespace velk::model::state
