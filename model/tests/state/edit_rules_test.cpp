#include <gtest/gtest.h>

#include <functional>

#include "state/kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

const std::string kAudio = nid(kA, "1"), kMidi = nid(kA, "2"), kGroup = nid(kA, "3"),
                  kReturn = nid(kA, "4"), kClip = nid(kA, "5"), kGone = nid(kA, "6");

// A song made by replica A: audio, MIDI, group and return tracks, a clip on
// the MIDI track and a removed audio track.
void song(Core& s) {
  auto ok = s.local(
      event(kA, 1,
            {add(track(kAudio)), add(track(kMidi, schema::TrackType{schema::TrackType::Midi{}})),
             add(track(kGroup, schema::TrackType{schema::TrackType::Group{}})),
             add(track(kReturn, schema::TrackType{schema::TrackType::Return{}})),
             add(midi_clip(kClip, kMidi)), add(track(kGone))}),
      kA);
  EXPECT_TRUE(ok) << ok.error().message();
  ok = s.local(event(kA, 2, {remove(Kind::Track, kGone)}, {eid(kA, 1)}), kA);
  EXPECT_TRUE(ok) << ok.error().message();
}

Op send(std::string_view from, std::string_view to) {
  return patch_map(Kind::Track, from, Field::Sends, {{std::string(to), Val{0.5}}});
}

TEST(StateEditRules, RefusesWithTheSentenceAndLeavesNothingBehind) {
  using TT = schema::TrackType;
  struct Case {
    const char* name;
    std::vector<Op> ops;
    std::string sentence;
  };
  const std::string fresh = nid(kA, "7");
  const std::vector<Case> cases = {
      {"foreign id",
       {add(track(nid(kB, "9")))},
       "Allocate entity IDs with newId on this document."},
      {"reused id", {add(track(kAudio))}, "An entity ID cannot be reused."},
      {"cut of a track",
       {Op{Op::Cut{schema::Target{Kind::Track, Str::from(kAudio)}, {}}}},
       "A cut marker names a clip."},
      {"missing",
       {patch(Kind::Track, nid(kA, "zz"), {{Field::Name, text("x")}})},
       fmt::format("The track {} does not exist.", nid(kA, "zz"))},
      {"restore present",
       {restore(Kind::Track, kAudio)},
       fmt::format("The track {} is already present.", kAudio)},
      {"patch invisible",
       {patch(Kind::Track, kGone, {{Field::Name, text("x")}})},
       fmt::format("The track {} is not visible. Restore it or its parent first.", kGone)},
      {"remove master", {remove(Kind::Track, "master")}, "The master track cannot be removed."},
      {"parent invisible",
       {add(midi_clip(fresh, kGone))},
       fmt::format("The track {} is not visible.", kGone)},
      {"parent refuses",
       {add(midi_clip(fresh, kAudio))},
       fmt::format("The track {} cannot hold a midiClip.", kAudio)},
      {"send target",
       {send(kAudio, kMidi)},
       fmt::format("The track {} cannot be a sends target.", kMidi)},
      {"second master", {add(track(fresh, TT{TT::Master{}}))}, "A project has one master track."},
      {"type change",
       {patch(Kind::Track, kAudio, {{Field::Type, Val{TT{TT::Midi{}}}}})},
       "A track keeps its type. Only MIDI and hardware tracks can switch."},
      {"group in group",
       {add(track(fresh, TT{TT::Group{}}, kGroup))},
       "Only audio, MIDI and hardware tracks can join a group."},
      {"return sends", {send(kReturn, kReturn)}, "A return track has no sends."},
      // The first operation is fine; the second one refuses the whole edit.
      {"second op",
       {add(track(fresh)), add(track(nid(kB, "1")))},
       "Allocate entity IDs with newId on this document."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Core s(Str::from("p"));
    song(s);
    const std::string before = json_of(s);
    const auto folds = s.fold_count();
    const auto rows = s.applied_count();
    auto r = s.local(event(kA, 3, c.ops, {eid(kA, 2)}), kA);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.sentence);
    EXPECT_EQ(json_of(s), before);
    EXPECT_EQ(s.fold_count(), folds);
    EXPECT_FALSE(s.entry_of(Kind::Track, fresh).has_value());
    EXPECT_FALSE(s.folded(eid(kA, 3)));
    EXPECT_FALSE(s.applied_at(AppliedRow{static_cast<std::uint32_t>(rows)}).active);
    // No layer of the refused event remains in any entry.
    for (std::uint32_t e = 0; e < s.entry_count(); ++e) {
      for (const auto& l : s.entry_at(EntryRow{e}).presence) EXPECT_NE(idx(l.row), rows);
      for (const auto& cell : s.entry_at(EntryRow{e}).cells) {
        for (const auto& l : cell.second) EXPECT_NE(idx(l.row), rows);
      }
    }
    // The next fold gets the next row.
    auto next = s.local(
        event(kA, 4, {patch(Kind::Track, kAudio, {{Field::Name, text("n")}})}, {eid(kA, 2)}), kA);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(idx(*next), rows + 1);
  }
}

TEST(StateEditRules, AcceptsWhatTheRulesAllow) {
  using TT = schema::TrackType;
  Core s(Str::from("p"));
  song(s);
  // A copied note made by another replica's copy form.
  const std::string copied = std::string(kB) + ".z0123456789";
  ASSERT_EQ(copied.size(), 28u);
  auto r = s.local(event(kA, 3, {add(note(copied, kClip, 60))}, {eid(kA, 2)}), kA);
  EXPECT_TRUE(r) << r.error().message();
  // MIDI and hardware tracks switch.
  r = s.local(event(kA, 4, {patch(Kind::Track, kMidi, {{Field::Type, Val{TT{TT::Hardware{}}}}})},
                    {eid(kA, 3)}),
              kA);
  EXPECT_TRUE(r) << r.error().message();
  // Sends to a return track; an audio track joins the group.
  r = s.local(
      event(kA, 5,
            {send(kAudio, kReturn), patch(Kind::Track, kAudio, {{Field::Group, id_val(kGroup)}})},
            {eid(kA, 4)}),
      kA);
  EXPECT_TRUE(r) << r.error().message();
  // The same foreign add from a peer is written without the rules.
  s.queue({event(kB, 6, {add(track(nid(kB, "9")))}, {eid(kA, 5)})});
  s.receive_step([] { return false; });
  EXPECT_NE(s.project().track(nid(kB, "9")), nullptr);
}

TEST(StateEditRules, PatchOfAnotherFieldIsNotRefusedForAnInvisibleReference) {
  Core s(Str::from("p"));
  song(s);
  // A peer removes the clip's track; the clip stays but is not visible.
  const std::string clip2 = nid(kA, "8"), t2 = nid(kA, "9");
  ASSERT_TRUE(s.local(event(kA, 3,
                            {add(track(t2, schema::TrackType{schema::TrackType::Midi{}})),
                             add(midi_clip(clip2, t2))},
                            {eid(kA, 2)}),
                      kA));
  EXPECT_TRUE(s.local(
      event(kA, 4, {patch(Kind::MidiClip, clip2, {{Field::Name, text("x")}})}, {eid(kA, 3)}), kA));
}

TEST(StateEditRules, ProcessorStaysTheOneTheDeviceWasAddedWith) {
  Core s(Str::from("p"));
  const std::string t = nid(kA, "1"), d = nid(kA, "2");
  schema::Device dev;
  dev.id = id::DeviceId::make(d);
  dev.processor = schema::Processor{schema::Processor::BuiltinKind{schema::Builtin::Eq}};
  dev.track_id = id::TrackId::make(t);
  dev.order = Str::from(order(1));
  ASSERT_TRUE(s.local(event(kA, 1, {add(track(t)), add(schema::Entity{dev})}), kA));
  const auto p = s.processor_of(d);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, dev.processor);
  EXPECT_FALSE(s.processor_of(nid(kA, "404")).has_value());
}

// The work cached for a track by a read must take in the work that later
// writes hang below it. Here the track's add is undone and a read caches its
// work as none; a peer then adds a clip to it, unaware of the undo. The clip's
// add is later work on the track, so the track stays, just as it does when
// nothing was read between the folds.
TEST(StateEditRules, WriteBelowAnEntityRenewsItsCachedWork) {
  using TT = schema::TrackType;
  const std::string t = nid(kA, "1"), c = nid(kB, "1"), n = nid(kB, "2");
  auto receive = [](Core& s, const Shared<Event>& ev) {
    s.queue({ev});
    s.receive_step([] { return false; });
  };
  Core s(Str::from("p"));
  receive(s, event(kA, 1, {add(track(t, TT{TT::Midi{}}))}));
  receive(s, revert(kA, 2, {eid(kA, 1)}, {eid(kA, 1)}));
  const EntryRow tr = *s.entry_of(Kind::Track, t);
  EXPECT_EQ(s.project().track(t), nullptr);
  EXPECT_FALSE(s.works(tr).has_value());
  receive(s, event(kB, 3, {add(midi_clip(c, t))}, {eid(kA, 1)}));
  const auto w = s.works(tr);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->latest, *s.row_of_event(eid(kB, 3)));
  EXPECT_NE(s.project().track(t), nullptr);
  // Work two levels below: a note on the clip renews the track's work too.
  receive(s, event(kB, 4, {add(note(n, c, 60))}, {eid(kB, 3)}));
  ASSERT_TRUE(s.works(tr).has_value());
  EXPECT_EQ(s.works(tr)->latest, *s.row_of_event(eid(kB, 4)));
  EXPECT_TRUE(s.project().clip(c).has_value());
}

// The other way round: a track whose add was undone stays only through the
// clip a peer added to it. Removing that clip takes its work away, so the
// track goes too, however its work was cached before.
TEST(StateEditRules, RemovalBelowAnEntityTakesItsCachedWorkAway) {
  using TT = schema::TrackType;
  const std::string t = nid(kA, "1"), c = nid(kB, "1");
  auto receive = [](Core& s, const Shared<Event>& ev) {
    s.queue({ev});
    s.receive_step([] { return false; });
  };
  for (const bool read_between : {false, true}) {
    SCOPED_TRACE(read_between);
    Core s(Str::from("p"));
    receive(s, event(kA, 1, {add(track(t, TT{TT::Midi{}}))}));
    receive(s, event(kB, 2, {add(midi_clip(c, t))}, {eid(kA, 1)}));
    receive(s, revert(kA, 3, {eid(kA, 1)}, {eid(kA, 1)}));
    const EntryRow tr = *s.entry_of(Kind::Track, t);
    if (read_between) {
      EXPECT_NE(s.project().track(t), nullptr);
      ASSERT_TRUE(s.works(tr).has_value());
      EXPECT_EQ(s.works(tr)->latest, *s.row_of_event(eid(kB, 2)));
    }
    receive(s, event(kB, 4, {remove(Kind::MidiClip, c)}, {eid(kA, 3)}));
    EXPECT_FALSE(s.works(tr).has_value());
    EXPECT_EQ(s.project().track(t), nullptr);
    EXPECT_FALSE(s.project().clip(c).has_value());
  }
}

}  // namespace
}  // namespace velk::model::state
