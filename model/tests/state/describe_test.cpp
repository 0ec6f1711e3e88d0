#include <gtest/gtest.h>

#include "state/kit.hpp"

namespace velk::model::state {
namespace {

using namespace kit;  // NOLINT: test builders

const std::string kT = nid(kA, "t");
const std::string kT2 = nid(kA, "t2");
const std::string kT3 = nid(kA, "t3");
const std::string kClip = nid(kA, "c");
const std::string kNote = nid(kA, "n");

// Folds received events as a peer's would be: no entity rules.
AppliedRow row(Core& s, std::string_view replica, std::uint64_t clock) {
  const auto r = s.row_of_event(eid(replica, clock));
  EXPECT_TRUE(r.has_value());
  return r.value_or(AppliedRow{});
}

// The inverse of an edit's record as one JSON array text.
std::string inverse_text(const schema::Change& c) {
  const auto* ed = std::get_if<schema::Change::Edit>(&c.body);
  if (!ed) return "not an edit";
  json::Json::Array ops;
  for (const auto& op : ed->inverse) ops.push_back(op.to_json());
  return json::Json(std::move(ops)).write();
}

std::string remove_text(std::string_view kind, std::string_view id) {
  return fmt::format(R"({{"kind":"remove","target":{{"kind":"{}","id":"{}"}}}})", kind, id);
}

std::string restore_text(std::string_view kind, std::string_view id) {
  return fmt::format(R"({{"kind":"restore","target":{{"kind":"{}","id":"{}"}}}})", kind, id);
}

std::string gain_text(std::string_view id, std::string_view gain) {
  return fmt::format(R"({{"kind":"track.set","id":"{}","patch":{{"gain":{}}}}})", id, gain);
}

schema::Entity midi_track(std::string_view id) {
  return track(id, schema::TrackType{schema::TrackType::Midi{}});
}

Op gain(std::string_view id, double g) { return patch(Kind::Track, id, {{Field::Gain, Val{g}}}); }

// Applies the inverse of a record as a new event and returns the song.
std::string undo_with_inverse(Core& s, const schema::Change& c, std::uint64_t clock,
                              std::vector<std::string> parents) {
  const auto& ed = std::get<schema::Change::Edit>(c.body);
  fold(s, {event(kC, clock, ed.inverse, std::move(parents))});
  return json_of(s);
}

TEST(StateDescribe, AnAddedClipIsRemovedByTheInverseUntilItsTurnIsReverted) {
  Core s(Str::from("p"));
  fold(s, {event(kA, 1, {add(midi_track(kT))}),
           event(kA, 2, {add(midi_clip(kClip, kT))}, {eid(kA, 1)}, "turn")});
  const auto c = s.describe(row(s, kA, 2));
  EXPECT_FALSE(c->reverted);
  EXPECT_EQ(c->id, eid(kA, 2));
  EXPECT_EQ(c->turn_id, "turn");
  const auto& ed = std::get<schema::Change::Edit>(c->body);
  ASSERT_EQ(ed.ops.size(), 1u);
  EXPECT_EQ(inverse_text(*c), "[" + remove_text("midiClip", kClip) + "]");

  fold(s, {revert(kB, 3, {}, {eid(kA, 2)}, {}, "turn")});
  const auto after = s.describe(row(s, kA, 2));
  EXPECT_NE(after.get(), c.get());
  EXPECT_TRUE(after->reverted);
  EXPECT_EQ(inverse_text(*after), "[]");
  EXPECT_EQ(std::get<schema::Change::Edit>(after->body).ops.size(), 1u);
}

TEST(StateDescribe, ALaterGainInForceLeavesTheFieldOutOfTheInverse) {
  Core s(Str::from("p"));
  fold(s, {event(kA, 1, {add(track(kT))}), event(kA, 2, {gain(kT, 0.5)}, {eid(kA, 1)}),
           event(kB, 3, {gain(kT, 0.25)}, {eid(kA, 2)})});
  const AppliedRow first = row(s, kA, 2);
  EXPECT_EQ(inverse_text(*s.describe(first)), "[]");
  // With the later change reverted, the first one shows again and its
  // inverse puts the gain back to the track's own value.
  fold(s, {revert(kC, 4, {eid(kB, 3)}, {eid(kB, 3)})});
  EXPECT_EQ(inverse_text(*s.describe(first)), "[" + gain_text(kT, "1") + "]");
  // And the later change, reverted, describes itself with no inverse.
  const auto later = s.describe(row(s, kB, 3));
  EXPECT_TRUE(later->reverted);
  EXPECT_EQ(inverse_text(*later), "[]");
}

TEST(StateDescribe, TheInverseOfAPatchReadsTheValueBelowIt) {
  Core s(Str::from("p"));
  fold(s, {event(kA, 1, {add(track(kT))}), event(kA, 2, {gain(kT, 0.5)}, {eid(kA, 1)}),
           event(kA, 3, {gain(kT, 0.25)}, {eid(kA, 2)})});
  const auto c = s.describe(row(s, kA, 3));
  EXPECT_EQ(inverse_text(*c), "[" + gain_text(kT, "0.5") + "]");
  // Applying the inverse shows the song as it was before the change.
  Core before(Str::from("p"));
  fold(before, {event(kA, 1, {add(track(kT))}), event(kA, 2, {gain(kT, 0.5)}, {eid(kA, 1)})});
  EXPECT_EQ(undo_with_inverse(s, *c, 4, {eid(kA, 3)}), json_of(before));
}

TEST(StateDescribe, MapKeysOfOneFieldGatherInOnePatch) {
  Core s(Str::from("p"));
  fold(s,
       {event(kA, 1, {add(track(kT)), add(track(kT2)), add(track(kT3))}),
        event(kA, 2, {patch_map(Kind::Track, kT, Field::Sends, {{kT2, Val{0.2}}})}, {eid(kA, 1)}),
        event(kA, 3, {patch_map(Kind::Track, kT, Field::Sends, {{kT2, Val{0.5}}, {kT3, Val{0.7}}})},
              {eid(kA, 2)})});
  const auto c = s.describe(row(s, kA, 3));
  EXPECT_EQ(inverse_text(*c),
            fmt::format(
                R"([{{"kind":"track.set","id":"{}","patch":{{"sends":{{"{}":0.2,"{}":null}}}}}}])",
                kT, kT2, kT3));
  Core before(Str::from("p"));
  fold(before,
       {event(kA, 1, {add(track(kT)), add(track(kT2)), add(track(kT3))}),
        event(kA, 2, {patch_map(Kind::Track, kT, Field::Sends, {{kT2, Val{0.2}}})}, {eid(kA, 1)})});
  EXPECT_EQ(undo_with_inverse(s, *c, 4, {eid(kA, 3)}), json_of(before));
}

TEST(StateDescribe, RemovalsAndAddsInvertInReverseOrder) {
  struct Case {
    std::string_view what;
    std::vector<Op> ops;
    std::string inverse;
  };
  const Case cases[] = {
      {"a removal is restored", {remove(Kind::Track, kT2)}, "[" + restore_text("track", kT2) + "]"},
      {"add then patch: the patch is undone first",
       {add(track(kT3)), gain(kT, 0.5)},
       "[" + gain_text(kT, "1") + "," + remove_text("track", kT3) + "]"},
      {"patch then remove: the restore comes first",
       {gain(kT, 0.5), remove(Kind::Track, kT2)},
       "[" + restore_text("track", kT2) + "," + gain_text(kT, "1") + "]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Core s(Str::from("p"));
    fold(s, {event(kA, 1, {add(track(kT)), add(track(kT2))}), event(kA, 2, c.ops, {eid(kA, 1)})});
    const auto record = s.describe(row(s, kA, 2));
    EXPECT_EQ(inverse_text(*record), c.inverse);
    Core before(Str::from("p"));
    fold(before, {event(kA, 1, {add(track(kT)), add(track(kT2))})});
    EXPECT_EQ(undo_with_inverse(s, *record, 3, {eid(kA, 2)}), json_of(before));
  }
}

TEST(StateDescribe, ATurnRevertListsTheChangesItResolvesTo) {
  Core s(Str::from("p"));
  fold(s, {event(kA, 1, {add(track(kT))}, {}, "turn"),
           event(kA, 2, {gain(kT, 0.5)}, {eid(kA, 1)}, "turn"),
           revert(kB, 3, {eid(kA, 2)}, {eid(kA, 2)}, "undo", "turn"),
           revert(kB, 4, {eid(kA, 1)}, {eid(kB, 3)})});
  const auto turn_revert = s.describe(row(s, kB, 3));
  const auto* rv = std::get_if<schema::Change::Revert>(&turn_revert->body);
  ASSERT_NE(rv, nullptr);
  // Both changes of the turn, newest first, though only one is written.
  EXPECT_EQ(rv->targets, (std::vector<Str>{Str::from(eid(kA, 2)), Str::from(eid(kA, 1))}));
  EXPECT_EQ(turn_revert->turn_id, "undo");
  EXPECT_FALSE(turn_revert->reverted);
  // A plain revert lists its targets as written.
  const auto plain = s.describe(row(s, kB, 4));
  EXPECT_EQ(std::get<schema::Change::Revert>(plain->body).targets,
            std::vector<Str>{Str::from(eid(kA, 1))});
}

TEST(StateDescribe, TheRecordIsCachedUntilAFoldTouchesWhatItReads) {
  Core s(Str::from("p"));
  fold(s, {event(kA, 1, {add(track(kT)), add(track(kT2))}),
           event(kA, 2, {gain(kT, 0.5)}, {eid(kA, 1)})});
  const AppliedRow r = row(s, kA, 2);
  const auto first = s.describe(r);
  EXPECT_EQ(s.describe(r).get(), first.get());
  // A change elsewhere keeps the record.
  fold(s, {event(kA, 3, {gain(kT2, 0.5)}, {eid(kA, 2)})});
  EXPECT_EQ(s.describe(r).get(), first.get());
  // A later gain of the same track drops it, and the new one says less.
  fold(s, {event(kA, 4, {gain(kT, 0.75)}, {eid(kA, 3)})});
  const auto second = s.describe(r);
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(inverse_text(*second), "[]");
  EXPECT_EQ(inverse_text(*first), "[" + gain_text(kT, "1") + "]");
}

TEST(StateDescribe, UndoingTheOnlyWorkOnAnUndoneClipRemovesTheClipToo) {
  Core s(Str::from("p"));
  fold(s, {event(kA, 1, {add(midi_track(kT))}),
           event(kA, 2, {add(midi_clip(kClip, kT))}, {eid(kA, 1)}, "clip"),
           event(kB, 3, {add(note(kNote, kClip, 60))}, {eid(kA, 2)}),
           revert(kA, 4, {}, {eid(kB, 3)}, {}, "clip")});
  // The note, added after the clip, keeps the undone clip in the song.
  ASSERT_TRUE(s.project().clip(kClip).has_value());
  const auto c = s.describe(row(s, kB, 3));
  EXPECT_EQ(inverse_text(*c),
            "[" + remove_text("midiClip", kClip) + "," + remove_text("note", kNote) + "]");
  // Once the clip's add is back in force, the note alone goes: the clip's
  // work moved, and the record of the row that was its work is dropped.
  fold(s, {revert(kA, 5, {eid(kA, 4)}, {eid(kA, 4)})});
  const auto redone = s.describe(row(s, kB, 3));
  EXPECT_NE(redone.get(), c.get());
  EXPECT_EQ(inverse_text(*redone), "[" + remove_text("note", kNote) + "]");
}

TEST(StateDescribe, MovingANoteIntoAnUndoneClipIsUndoneWithTheClip) {
  // The undone clip is back only because the move put a note in it: without
  // the move the note refers to its old clip, and the clip would be gone.
  const std::string old_clip = nid(kA, "c1");
  const std::vector<Shared<Event>> before = {
      event(kA, 1,
            {add(midi_track(kT)), add(midi_clip(old_clip, kT)), add(note(kNote, old_clip, 60))}),
      event(kA, 2, {add(midi_clip(kClip, kT, 4))}, {eid(kA, 1)}, "x"),
      revert(kA, 3, {}, {eid(kA, 2)}, {}, "x")};
  Core s(Str::from("p"));
  fold(s, before);
  ASSERT_FALSE(s.project().clip(kClip).has_value());
  fold(s,
       {event(kB, 4, {patch(Kind::Note, kNote, {{Field::ClipId, id_val(kClip)}})}, {eid(kA, 3)})});
  ASSERT_TRUE(s.project().clip(kClip).has_value());
  const auto c = s.describe(row(s, kB, 4));
  EXPECT_EQ(
      inverse_text(*c),
      fmt::format("[{},{{\"kind\":\"note.set\",\"id\":\"{}\",\"patch\":{{\"clipId\":\"{}\"}}}}]",
                  remove_text("midiClip", kClip), kNote, old_clip));
  Core undone(Str::from("p"));
  fold(undone, before);
  EXPECT_EQ(undo_with_inverse(s, *c, 5, {eid(kB, 4)}), json_of(undone));
}

TEST(StateDescribe, AChangeToWhatAnUndoneAddBroughtWithItDropsTheRecord) {
  // One undone change added a track and a clip on it; a note added later
  // and an edit of the clip keep both in the song. The note's record
  // depends on the track, which came in with the clip.
  const std::vector<Shared<Event>> events = {
      event(kA, 1, {add(midi_track(kT))}),
      event(kA, 2, {add(midi_track(kT2)), add(midi_clip(kClip, kT2))}, {eid(kA, 1)}, "x"),
      event(kB, 3, {add(note(kNote, kClip, 60))}, {eid(kA, 2)}),
      revert(kA, 4, {}, {eid(kB, 3)}, {}, "x"),
      event(kB, 5, {patch(Kind::MidiClip, kClip, {{Field::Name, text("kept")}})}, {eid(kA, 4)}),
      event(kB, 6, {patch(Kind::Track, kT, {{Field::Name, text("other")}})}, {eid(kB, 5)}),
      event(kB, 7, {patch(Kind::Track, kT2, {{Field::Name, text("new")}})}, {eid(kB, 6)})};
  Core s(Str::from("p"));
  fold(s, {events.begin(), events.begin() + 5});
  ASSERT_TRUE(s.project().clip(kClip).has_value());
  const AppliedRow r = row(s, kB, 3);
  const auto first = s.describe(r);
  fold(s, {events[5]});
  EXPECT_EQ(s.describe(r).get(), first.get());
  fold(s, {events[6]});
  const auto second = s.describe(r);
  EXPECT_NE(second.get(), first.get());
  Core fresh(Str::from("p"));
  fold(fresh, events);
  EXPECT_EQ(inverse_text(*second), inverse_text(*fresh.describe(row(fresh, kB, 3))));
}

TEST(StateDescribe, AMovedClipIsFiledUnderItsOldTrackInTheHypothesis) {
  Core s(Str::from("p"));
  fold(s, {event(kA, 1, {add(midi_track(kT)), add(midi_track(kT2)), add(midi_clip(kClip, kT))}),
           event(kA, 2, {patch(Kind::MidiClip, kClip, {{Field::TrackId, id_val(kT2)}})},
                 {eid(kA, 1)})});
  const AppliedRow r = row(s, kA, 2);
  const EntryRow clip = *s.entry_of(Kind::MidiClip, kClip);
  const EntryRow old_track = *s.entry_of(Kind::Track, kT);
  const EntryRow new_track = *s.entry_of(Kind::Track, kT2);
  auto referring = [&](const std::vector<Referrer>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Referrer& x) { return x.referrer == clip; });
  };
  EXPECT_FALSE(referring(s.referrers(old_track)));
  EXPECT_TRUE(referring(s.referrers(new_track)));
  Hypothesis h = s.hypothesis(r);
  EXPECT_TRUE(h.refs_changed);
  ASSERT_TRUE(h.views.contains(idx(clip)));
  EXPECT_EQ((*h.views.at(idx(clip)))->as<schema::MidiClip>()->track_id.view(), kT);
  EXPECT_TRUE(referring(s.referrers_without(old_track, h)));
  EXPECT_FALSE(referring(s.referrers_without(new_track, h)));
  EXPECT_EQ(inverse_text(*s.describe(r)),
            fmt::format(R"([{{"kind":"midiClip.set","id":"{}","patch":{{"trackId":"{}"}}}}])",
                        kClip, kT));
  // The record depends on every entity the move reached, the old track too.
  const auto record = s.describe(r);
  fold(s, {event(kB, 4, {patch(Kind::Track, kT, {{Field::Name, text("old")}})}, {eid(kA, 2)})});
  EXPECT_NE(s.describe(r).get(), record.get());
  // A patch that keeps every reference in place changes none.
  fold(s, {event(kA, 3, {patch(Kind::MidiClip, kClip, {{Field::Name, text("x")}})}, {eid(kA, 2)})});
  Hypothesis same = s.hypothesis(row(s, kA, 3));
  EXPECT_FALSE(same.refs_changed);
  EXPECT_TRUE(referring(s.referrers_without(new_track, same)));
}

TEST(StateDescribe, TopLayersStopAtTheNewestLayerInForceOfAnotherEvent) {
  Core s(Str::from("p"));
  fold(s,
       {event(kA, 1, {add(track(kT))}), event(kA, 2, {gain(kT, 0.5)}, {eid(kA, 1)}),
        event(kA, 3, {gain(kT, 0.25)}, {eid(kA, 2)}), event(kA, 4, {gain(kT, 0.125)}, {eid(kA, 3)}),
        revert(kB, 5, {eid(kA, 4)}, {eid(kA, 4)})});
  const EntryRow t = *s.entry_of(Kind::Track, kT);
  auto rows_of = [&](AppliedRow excluded) {
    std::vector<std::uint64_t> clocks;
    for (const auto& [key, layers] : s.top_layers(t, excluded)) {
      if (key.field != Field::Gain) continue;
      for (const Layer& l : layers) clocks.push_back(s.applied_at(l.row).event->clock);
    }
    return clocks;
  };
  // Clock 4 is reverted, so clock 3 is the top in force.
  EXPECT_EQ(rows_of(row(s, kA, 2)), (std::vector<std::uint64_t>{3, 4}));
  EXPECT_EQ(rows_of(row(s, kA, 3)), (std::vector<std::uint64_t>{2, 3, 4}));
}

TEST(StateDescribe, InactiveReferenceLayersCountWithTheGivenRow) {
  Core s(Str::from("p"));
  fold(s,
       {event(kA, 1, {add(midi_track(kT)), add(midi_track(kT2)), add(midi_clip(kClip, kT))}),
        event(kA, 2, {patch(Kind::MidiClip, kClip, {{Field::TrackId, id_val(kT2)}})}, {eid(kA, 1)}),
        event(kA, 3, {patch(Kind::MidiClip, kClip, {{Field::Name, text("x")}})}, {eid(kA, 2)})});
  const EntryRow clip = *s.entry_of(Kind::MidiClip, kClip);
  const AppliedRow move = row(s, kA, 2);
  EXPECT_FALSE(s.has_inactive_ref_layer_with(clip, std::nullopt));
  EXPECT_TRUE(s.has_inactive_ref_layer_with(clip, move));
  // A row that wrote no reference field does not count.
  EXPECT_FALSE(s.has_inactive_ref_layer_with(clip, row(s, kA, 3)));
  fold(s, {revert(kB, 4, {eid(kA, 2)}, {eid(kA, 3)})});
  EXPECT_TRUE(s.has_inactive_ref_layer_with(clip, std::nullopt));
}

const std::string kDevice = nid(kA, "d");

// A device on track kT with parameter "cutoff" at 0.5; a plug-in one holds a
// saved state that captured the parameters named.
schema::Entity device(bool plugin, std::vector<std::string> captured) {
  schema::Device d;
  d.id = id::DeviceId::make(kDevice);
  d.processor = plugin ? schema::Processor{schema::Processor::Plugin{
                             schema::PluginFormat::Vst3, json::Text::from("uid"), {}}}
                       : schema::Processor{schema::Processor::BuiltinKind{schema::Builtin::Eq}};
  d.track_id = id::TrackId::make(kT);
  d.order = Str::from(order(1));
  d.name = json::Text::from("D");
  d.params.insert(json::Text::from("cutoff"), 0.5);
  d.params.insert(json::Text::from("q"), 0.1);
  if (plugin) {
    auto state = std::make_shared<schema::PluginState>();
    state->hash = Str::from("h1");
    for (const auto& name : captured) {
      state->cleared.emplace(json::Text::from(name), std::make_shared<std::vector<Str>>(
                                                         std::vector{Str::from(eid(kA, 1))}));
    }
    d.state = state;
  }
  return schema::Entity{std::move(d)};
}

Op param(std::string_view name, double value) {
  return patch_map(Kind::Device, kDevice, Field::Params, {{std::string(name), Val{value}}});
}

Op new_state() {
  auto state = std::make_shared<schema::PluginState>();
  state->hash = Str::from("h2");
  return patch(Kind::Device, kDevice,
               {{Field::State, Val{Shared<schema::PluginState>(std::move(state))}}});
}

// Part events of a two-part chain: a harmless first part, then `last`.
std::vector<Shared<Event>> in_two_parts(std::uint64_t clock, Op last, std::string parent) {
  auto first = std::make_shared<Event>(*event(kB, clock, {}, {std::move(parent)}, "parts"));
  first->body = schema::Body{
      schema::Body::Part{0, 2, std::make_shared<std::vector<Op>>(std::vector{gain(kT, 0.5)})}};
  auto second = std::make_shared<Event>(*event(kB, clock + 1, {}, {eid(kB, clock)}, "parts"));
  second->body = schema::Body{
      schema::Body::Part{1, 2, std::make_shared<std::vector<Op>>(std::vector{std::move(last)})}};
  return {first, second};
}

TEST(StateDescribe, PlugInCapturesDropTheRecordsOfTheParametersTheyOwn) {
  struct Case {
    std::string_view what;
    bool plugin;
    std::vector<std::string> captured;
    Op first;   // described before the second is folded
    Op second;  // folded whole, then as the last part of a multi-part change
    bool dropped;
    std::string inverse;  // of the first change
  };
  const std::string cutoff_back = fmt::format(
      R"([{{"kind":"device.set","id":"{}","patch":{{"params":{{"cutoff":0.5}}}}}}])", kDevice);
  // The first state's capture saw the add, so without the described change
  // it owns "cutoff" and the device shows no number for it.
  const std::string cutoff_owned = fmt::format(
      R"([{{"kind":"device.set","id":"{}","patch":{{"params":{{"cutoff":null}}}}}}])", kDevice);
  const std::string state_back = fmt::format(
      R"([{{"kind":"device.set","id":"{}","patch":{{"state":{{"hash":"h1","base":{{}},"cleared":[{{"params":["cutoff"],"seen":["{}"]}}]}},"params":{{"cutoff":null}}}}}}])",
      kDevice, eid(kA, 1));
  const std::string bare_state_back =
      fmt::format(R"([{{"kind":"device.set","id":"{}","patch":{{"state":"h1"}}}}])", kDevice);
  const Case cases[] = {
      {"a new state over a captured parameter's edit",
       true,
       {"cutoff"},
       param("cutoff", 0.7),
       new_state(),
       true,
       cutoff_owned},
      {"a new state over an edit no capture owns",
       true,
       {"q"},
       param("cutoff", 0.7),
       new_state(),
       false,
       cutoff_back},
      {"a built-in device has no captures",
       false,
       {},
       param("cutoff", 0.7),
       new_state(),
       false,
       cutoff_back},
      {"a captured parameter's edit over a state",
       true,
       {"cutoff"},
       new_state(),
       param("cutoff", 0.9),
       true,
       state_back},
      {"any parameter edit over a plug-in's state",
       true,
       {},
       new_state(),
       param("q", 0.9),
       true,
       bare_state_back},
      {"an edit of another field leaves a state",
       true,
       {"cutoff"},
       new_state(),
       patch(Kind::Device, kDevice, {{Field::Name, text("E")}}),
       false,
       state_back},
  };
  for (const auto& c : cases) {
    for (const bool parts : {false, true}) {
      SCOPED_TRACE(fmt::format("{}{}", c.what, parts ? ", in parts" : ""));
      const std::vector<Shared<Event>> start = {
          event(kA, 1, {add(midi_track(kT)), add(device(c.plugin, c.captured))}),
          event(kA, 2, {c.first}, {eid(kA, 1)}),
          // The device's latest work is a later change: a new fold of the
          // device settles that one's record, not the described row's.
          event(kA, 3, {patch(Kind::Device, kDevice, {{Field::Name, text("X")}})}, {eid(kA, 2)})};
      const std::vector<Shared<Event>> more =
          parts ? in_two_parts(4, c.second, eid(kA, 3))
                : std::vector<Shared<Event>>{event(kB, 4, {c.second}, {eid(kA, 3)})};
      Core s(Str::from("p"));
      fold(s, start);
      const AppliedRow r = row(s, kA, 2);
      const auto before = s.describe(r);
      EXPECT_EQ(inverse_text(*before), c.inverse);
      fold(s, more);
      ASSERT_TRUE(s.row_of_event(parts ? eid(kB, 5) : eid(kB, 4)).has_value());
      const auto after = s.describe(r);
      // A multi-part change turns active only once written, and that
      // activity change drops every record of the entries it wrote.
      EXPECT_EQ(after.get() != before.get(), c.dropped || parts);
      // Kept or not, the record reads as a fresh description would.
      Core fresh(Str::from("p"));
      fold(fresh, start);
      fold(fresh, more);
      EXPECT_EQ(inverse_text(*after), inverse_text(*fresh.describe(row(fresh, kA, 2))));
    }
  }
}

}  // namespace
}  // namespace velk::model::state
