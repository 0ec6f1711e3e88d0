#include "velk/engine/schedule/schedule.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "../../../testdata/protocol/fixtures.hpp"
#include "velk/engine/protocol/json.hpp"

namespace p = velk::engine::protocol;
using velk::engine::GraphState;

namespace {

p::TrackNode track(std::string id, std::vector<std::string> chain = {},
                   std::optional<std::string> output = std::nullopt) {
  p::TrackNode t;
  t.id = std::move(id);
  t.chain = std::move(chain);
  t.output = std::move(output);
  return t;
}

p::DeviceNode device(std::string id) {
  p::DeviceNode d;
  d.id = std::move(id);
  d.processor = p::BuiltinProcessor{p::BuiltinType::Utility};
  return d;
}

p::ClipNode midiClip(std::string id, std::string on, std::vector<p::ClipNote> notes = {}) {
  p::ClipNode c;
  c.id = std::move(id);
  c.track = std::move(on);
  c.placement = p::SessionPlacement{"s1"};
  c.length = 4;
  c.content = p::MidiContent{std::move(notes), std::nullopt, std::nullopt, 0};
  return c;
}

p::ClipNote note(std::string id, double start, std::int64_t pitch = 60,
                 std::optional<std::int64_t> step = std::nullopt) {
  p::ClipNote n;
  n.id = std::move(id);
  n.start = start;
  n.pitch = pitch;
  n.velocity = 100;
  n.length = 0.25;
  if (step) n.row = p::NoteRow{1, 1, *step, 0.25, false, std::nullopt};
  return n;
}

p::ParamLock lock(std::string dev, std::string param, double value) {
  return p::ParamLock{std::move(dev), std::move(param), value, p::LockScope::Track, std::nullopt};
}

std::string text(const p::Result& r) { return r ? "" : r.error().text; }

// Two tracks a -> b, each with one device, and a clip on a.
p::Graph sound() {
  p::Graph g;
  g.song = p::Song{120, 4, 4, std::nullopt};
  g.tracks = {track("a", {"d1"}, "b"), track("b", {"d2"})};
  g.clips = {midiClip("c1", "a")};
  g.devices = {device("d1"), device("d2")};
  return g;
}

p::PendingUpdate pendingOf(std::int64_t revision, p::GraphChanges c) {
  return p::PendingUpdate{revision, c.song, c.put, c.remove, c.order};
}

const p::TrackNode& trackOf(const p::Graph& g, const std::string& id) {
  for (const auto& t : g.tracks) {
    if (t.id == id) return t;
  }
  throw std::runtime_error("no track " + id);
}

}  // namespace

// ----- checks ---------------------------------------------------------------

// The table is shared with the app side's check; both must name the same fault.
TEST(CheckGraph, GivesTheSharedFaultTextOfEveryBrokenGraph) {
  auto table = p::parseJson(velk::testdata::source_file("testdata/graph-checks/check_graph.json"));
  ASSERT_TRUE(table.has_value()) << table.error().text;
  const auto& cases = table->as_object().at("cases").as_array();
  ASSERT_GE(cases.size(), 10u);
  for (const auto& c : cases) {
    const auto& o = c.as_object();
    SCOPED_TRACE(std::string(o.at("name").as_string()));
    // The graph arrives the way the app sends it: inside a "graph.load".
    const std::string load = R"({"type":"graph.load","id":1,"revision":0,"graph":)" +
                             boost::json::serialize(o.at("graph")) + R"(,"pending":[]})";
    p::Command command;
    auto decoded = p::decode(load, command);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
    const auto& graph = std::get<p::GraphLoad>(command.body).graph;
    const auto& fault = o.at("fault");
    const auto got = velk::engine::checkGraph(graph);
    EXPECT_EQ(text(got), fault.is_null() ? std::string() : std::string(fault.as_string()));
    EXPECT_EQ(got.has_value(), fault.is_null());
  }
}

TEST(CheckGraph, ReportsTheFirstFaultInRuleOrder) {
  struct Case {
    const char* name;
    std::function<void(p::Graph&)> breakIt;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"sound graph", [](p::Graph&) {}, ""},
      {"empty graph", [](p::Graph& g) { g = p::Graph{}; }, ""},
      {"output before send",
       [](p::Graph& g) {
         g.tracks[0].output = "x";
         g.tracks[0].sends = {p::Send{"y", 1, {}}};
       },
       "track a outputs to missing x"},
      {"send before rack",
       [](p::Graph& g) {
         g.tracks[0].sends = {p::Send{"b", 1, {}}, p::Send{"y", 1, {}}};
         g.tracks[0].racks = {p::RackNode{"r", {p::RackChain{"r0", {"d2"}, {}, {}, {}}}, false}};
       },
       "track a sends to missing y"},
      {"rack device of another track",
       [](p::Graph& g) {
         g.tracks[0].racks = {p::RackNode{"r", {p::RackChain{"r0", {"d2"}, {}, {}, {}}}, false}};
       },
       "rack r of track a holds device d2, which is not in the chain of the track"},
      {"second track's output before a clip on a missing track",
       [](p::Graph& g) {
         g.tracks[1].output = "q";
         g.clips[0].track = "zz";
       },
       "track b outputs to missing q"},
      {"clip on missing track", [](p::Graph& g) { g.clips[0].track = "zz"; },
       "clip c1 is on missing zz"},
      {"missing device before a count",
       [](p::Graph& g) {
         g.tracks[0].chain.push_back("m");
         g.devices.push_back(device("0"));
       },
       "a chain holds missing device m"},
      {"device in no chain, smallest id first",
       [](p::Graph& g) {
         g.devices.push_back(device("z"));
         g.devices.push_back(device("e"));
       },
       "device e is in 0 chains"},
      {"device twice in one chain", [](p::Graph& g) { g.tracks[0].chain.push_back("d1"); },
       "device d1 is in 2 chains"},
      {"device in two tracks' chains", [](p::Graph& g) { g.tracks[1].chain.push_back("d1"); },
       "device d1 is in 2 chains"},
      {"outputs and sends to itself pass",
       [](p::Graph& g) {
         g.tracks[1].output = "b";
         g.tracks[1].sends = {p::Send{"b", 1, {}}, p::Send{"b", 0.5, {}}};
       },
       ""},
      {"duplicate track ids collapse", [](p::Graph& g) { g.tracks.push_back(track("b")); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = sound();
    c.breakIt(g);
    EXPECT_EQ(text(velk::engine::checkGraph(g)), c.fault);
  }
}

TEST(CheckState, ChecksTheGraphAfterEachWaitingUpdate) {
  GraphState s{sound(), {}};
  EXPECT_TRUE(velk::engine::checkState(s).has_value());

  p::GraphChanges addTrack;
  addTrack.put.tracks = {track("c")};
  p::GraphChanges dropA;
  dropA.remove.tracks = {"a"};
  s.pending = {pendingOf(2, addTrack), pendingOf(3, dropA)};
  EXPECT_EQ(text(velk::engine::checkState(s)), "clip c1 is on missing a");

  // Without waiting updates the state check is the graph check.
  GraphState broken{sound(), {}};
  broken.graph.devices.push_back(device("x"));
  EXPECT_EQ(text(velk::engine::checkState(broken)), text(velk::engine::checkGraph(broken.graph)));
}

TEST(CheckState, RefusesValuesOutsideTheLimitsNowOrAfterAWaitingUpdate) {
  GraphState s{sound(), {}};
  s.graph.song.tempo = 1e-300;
  EXPECT_EQ(text(velk::engine::checkState(s)),
            "The song tempo must lie from 1 to 1000 beats per minute.");

  GraphState later{sound(), {}};
  p::GraphChanges slow;
  slow.song = p::Song{0, 4, 4, std::nullopt};
  later.pending = {pendingOf(2, slow)};
  EXPECT_EQ(text(velk::engine::checkState(later)),
            "The song tempo must lie from 1 to 1000 beats per minute.");

  // The reference check alone still reads values unchanged.
  EXPECT_EQ(text(velk::engine::checkGraph(s.graph)), "");
}

// ----- acceptance --------------------------------------------------------------

TEST(AcceptUpdate, QueuesNextBarChangesWithTheirRevisionAndLeavesTheGraph) {
  const GraphState s{sound(), {}};
  p::GraphUpdate u;
  u.revision = 4;
  u.nextBar.emplace();
  u.nextBar->put.tracks = {track("c")};
  GraphState out;
  ASSERT_TRUE(velk::engine::acceptUpdate(s, u, out).has_value());
  EXPECT_EQ(out.graph, s.graph);
  ASSERT_EQ(out.pending.size(), 1u);
  EXPECT_EQ(out.pending[0].revision, 4);
  EXPECT_EQ(out.pending[0].put.tracks[0].id, "c");

  // A now-only update keeps the number of waiting entries.
  p::GraphUpdate now;
  now.revision = 5;
  now.now.emplace();
  auto t = trackOf(s.graph, "a");
  t.gain = 0.5;
  now.now->put.tracks = {t};
  GraphState out2;
  ASSERT_TRUE(velk::engine::acceptUpdate(out, now, out2).has_value());
  EXPECT_EQ(out2.pending.size(), 1u);
  EXPECT_EQ(trackOf(out2.graph, "a").gain, 0.5);
}

TEST(AcceptUpdate, RefusesAWaitingUpdateThatBreaksTheGraphAndKeepsTheOutState) {
  GraphState s{sound(), {}};
  p::GraphUpdate u;
  u.revision = 2;
  u.nextBar.emplace();
  u.nextBar->remove.tracks = {"a"};
  u.nextBar->put.tracks = {track("b", {"d2", "d1"})};
  GraphState out{sound(), {pendingOf(1, {})}};
  const GraphState before = out;
  EXPECT_EQ(text(velk::engine::acceptUpdate(s, u, out)), "clip c1 is on missing a");
  EXPECT_EQ(out, before);
}

TEST(AcceptUpdate, AnEmptyUpdateStillGoesThroughTheCheck) {
  GraphState s{sound(), {}};
  s.graph.devices.push_back(device("x"));
  GraphState out;
  EXPECT_EQ(text(velk::engine::acceptUpdate(s, p::GraphUpdate{3, {}, {}}, out)),
            "device x is in 0 chains");
  GraphState fine{sound(), {}};
  ASSERT_TRUE(velk::engine::acceptUpdate(fine, p::GraphUpdate{3, {}, {}}, out).has_value());
  EXPECT_EQ(out, fine);
}

TEST(ApplyPending, FiresEntriesUpToTheRevisionInOrder) {
  auto gainTo = [](double g) {
    p::GraphChanges c;
    auto t = trackOf(sound(), "a");
    t.gain = g;
    c.put.tracks = {t};
    return c;
  };
  const GraphState s{
      sound(), {pendingOf(5, gainTo(0.5)), pendingOf(6, gainTo(0.6)), pendingOf(8, gainTo(0.8))}};
  const auto fired = velk::engine::applyPending(s, 7);
  EXPECT_EQ(trackOf(fired.graph, "a").gain, 0.6);  // 5 then 6
  ASSERT_EQ(fired.pending.size(), 1u);
  EXPECT_EQ(fired.pending[0].revision, 8);

  const auto none = velk::engine::applyPending(s, 4);
  EXPECT_EQ(none, s);
  const auto all = velk::engine::applyPending(s, 8);
  EXPECT_TRUE(all.pending.empty());
  EXPECT_EQ(all.graph, velk::engine::targetGraph(s));
  EXPECT_EQ(trackOf(all.graph, "a").gain, 0.8);
  EXPECT_EQ(velk::engine::targetGraph(GraphState{sound(), {}}), sound());
}

// ----- change sets ---------------------------------------------------------------

TEST(ApplyChanges, RemovesBeforePutsAndOrdersAfterTrackPuts) {
  auto g = sound();
  p::GraphChanges c;
  c.song = p::Song{90, 3, 4, 0.2};
  c.remove.tracks = {"a"};
  auto a = track("a", {"d1"});
  a.gain = 0.25;
  c.put.tracks = {a, track("n")};
  c.order = std::vector<std::string>{"n", "b"};
  c.remove.devices = {"d2", "none"};
  c.put.devices = {device("d3")};
  velk::engine::applyChanges(g, c);
  EXPECT_EQ(g.song, *c.song);
  ASSERT_EQ(g.tracks.size(), 3u);
  EXPECT_EQ(g.tracks[0].id, "n");
  EXPECT_EQ(g.tracks[1].id, "b");
  EXPECT_EQ(g.tracks[2].id, "a");
  EXPECT_EQ(g.tracks[2].gain, 0.25);
  ASSERT_EQ(g.devices.size(), 2u);
  EXPECT_EQ(g.devices[1].id, "d3");
}

TEST(OrderTracks, ListedFirstUnlistedAfterInTheirOrder) {
  std::vector<p::TrackNode> ts = {track("a"), track("b"), track("c"), track("d")};
  velk::engine::orderTracks(ts, {"c", "x", "a", "c"});
  std::string got;
  for (const auto& t : ts) got += t.id;
  EXPECT_EQ(got, "cabd");
}

TEST(ApplyNow, AGainChangeLandsNowWhileAWaitingPanStillLandsAtTheBar) {
  p::GraphChanges pan;
  auto t = trackOf(sound(), "a");
  t.pan = -0.5;
  pan.put.tracks = {t};
  const GraphState s{sound(), {pendingOf(2, pan)}};

  p::GraphChanges gain;
  auto g = trackOf(sound(), "a");
  g.pan = -0.5;  // the app sends the whole node as it will be
  g.gain = 0.3;
  gain.put.tracks = {g};
  const auto r = velk::engine::applyNow(s, gain);
  EXPECT_EQ(trackOf(r.graph, "a").gain, 0.3);
  EXPECT_EQ(trackOf(r.graph, "a").pan, 0);
  EXPECT_EQ(r.pending[0].put.tracks[0].gain, 0.3);
  EXPECT_EQ(trackOf(velk::engine::applyPending(r, 2).graph, "a").pan, -0.5);
}

TEST(ApplyNow, AGainAlreadyGivenByAWaitingUpdateChangesNothingNow) {
  p::GraphChanges waiting;
  auto t = trackOf(sound(), "a");
  t.gain = 0.7;
  waiting.put.tracks = {t};
  const GraphState s{sound(), {pendingOf(2, waiting)}};
  const auto r = velk::engine::applyNow(s, waiting);
  EXPECT_EQ(r, s);
}

TEST(ApplyNow, PuttingATrackAWaitingUpdateRemovesKeepsIt) {
  p::GraphChanges drop;
  drop.remove.tracks = {"b"};
  drop.put.tracks = {track("a", {"d1", "d2"})};
  const GraphState s{sound(), {pendingOf(2, drop)}};
  auto b = track("b", {"d2"});
  b.gain = 0.5;
  p::GraphChanges put;
  put.put.tracks = {b};
  const auto r = velk::engine::applyNow(s, put);
  EXPECT_EQ(trackOf(r.graph, "b").gain, 0.5);
  EXPECT_TRUE(r.pending[0].remove.tracks.empty());
}

TEST(ApplyNow, RemovingADeviceDropsItFromWaitingPutsButNotTheirRemovals) {
  p::GraphChanges w;
  w.put.devices = {device("d2")};
  w.remove.devices = {"d9"};
  const GraphState s{sound(), {pendingOf(2, w)}};
  p::GraphChanges now;
  now.remove.devices = {"d2"};
  const auto r = velk::engine::applyNow(s, now);
  EXPECT_EQ(r.graph.devices.size(), 1u);
  EXPECT_TRUE(r.pending[0].put.devices.empty());
  EXPECT_EQ(r.pending[0].remove.devices, std::vector<std::string>{"d9"});
}

TEST(ApplyNow, AnOrderReplacesEveryWaitingOrderAndAClipOnlyAWaitingUpdateMakesIsChangedThere) {
  p::GraphChanges w;
  w.order = std::vector<std::string>{"a", "b"};
  w.put.clips = {midiClip("c9", "a")};
  const GraphState s{sound(), {pendingOf(2, w), pendingOf(3, {})}};
  p::GraphChanges now;
  now.order = std::vector<std::string>{"b", "a"};
  auto c9 = midiClip("c9", "a");
  c9.length = 8;
  now.put.clips = {c9};
  const auto r = velk::engine::applyNow(s, now);
  EXPECT_EQ(r.graph.tracks[0].id, "b");
  EXPECT_EQ(r.pending[0].order, now.order);
  EXPECT_EQ(r.pending[1].order, now.order);
  EXPECT_EQ(r.graph.clips.size(), 1u);
  EXPECT_EQ(r.pending[0].put.clips[0].length, 8);
}

TEST(ApplyNow, PutAndRemoveOfOneIdLeavesItRemovedWhileApplyChangesKeepsThePut) {
  p::GraphChanges c;
  c.put.tracks = {track("x")};
  c.remove.tracks = {"x"};
  const GraphState s{sound(), {}};
  EXPECT_EQ(velk::engine::applyNow(s, c).graph.tracks.size(), 2u);
  auto g = sound();
  velk::engine::applyChanges(g, c);
  EXPECT_EQ(g.tracks.size(), 3u);
}

TEST(ApplyNow, MidiPartsDoNothingToAWaitingCopyThatIsAudio) {
  p::GraphChanges w;
  auto audio = midiClip("c1", "a");
  audio.content = p::AudioContent{};
  w.put.clips = {audio};
  const GraphState s{sound(), {pendingOf(2, w)}};
  // The target graph's c1 is audio, so a MIDI put replaces the whole content.
  auto midi = midiClip("c1", "a");
  std::get<p::MidiContent>(midi.content).grid = 0.5;
  p::GraphChanges now;
  now.put.clips = {midi};
  auto r = velk::engine::applyNow(s, now);
  EXPECT_TRUE(std::holds_alternative<p::MidiContent>(r.pending[0].put.clips[0].content));

  // Target MIDI, waiting copy audio: the grid patch skips the audio copy.
  GraphState s2{sound(), {}};
  p::GraphChanges w2;
  w2.put.clips = {audio};
  s2.pending = {pendingOf(2, w2)};
  s2.graph.clips[0] = audio;
  // Make the target MIDI by letting a later waiting entry turn it back.
  p::GraphChanges back;
  back.put.clips = {midiClip("c1", "a")};
  s2.pending.push_back(pendingOf(3, back));
  r = velk::engine::applyNow(s2, now);
  EXPECT_TRUE(std::holds_alternative<p::AudioContent>(r.pending[0].put.clips[0].content));
  EXPECT_TRUE(std::holds_alternative<p::AudioContent>(r.graph.clips[0].content));
  EXPECT_EQ(std::get<p::MidiContent>(r.pending[1].put.clips[0].content).grid, 0.5);
}

TEST(PatchedPan, MergesTheSidesTheChangeMoved) {
  using S = p::StereoPan;
  EXPECT_EQ(velk::engine::patchedPan(S{0.1, 0.9}, S{0.2, 0.8}, S{0.2, 0.5}), (S{0.1, 0.5}));
  EXPECT_EQ(velk::engine::patchedPan(S{0.1, 0.9}, std::nullopt, S{0.3, 0.4}), (S{0.3, 0.4}));
  EXPECT_EQ(velk::engine::patchedPan(S{0.1, 0.9}, S{0.3, 0.4}, std::nullopt), std::nullopt);
  EXPECT_EQ(velk::engine::patchedPan(std::nullopt, S{0.3, 0.4}, S{0.3, 0.1}), std::nullopt);
}

TEST(ApplyNow, SendGainsMergeByTargetAndComeOutSorted) {
  auto before = track("a", {"d1"}, "b");
  before.sends = {p::Send{"A", 0.5, {}}, p::Send{"B", 1.0, {}}};
  auto after = before;
  after.sends = {p::Send{"B", 0.7, {}}, p::Send{"C", 0.3, {}}};
  const auto entries =
      velk::engine::changedEntries({{"A", 0.5}, {"B", 1.0}}, {{"B", 0.7}, {"C", 0.3}});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::optional<double>>{"B", 0.7}));
  EXPECT_EQ(entries[1], (std::pair<std::string, std::optional<double>>{"C", 0.3}));
  EXPECT_EQ(entries[2], (std::pair<std::string, std::optional<double>>{"A", std::nullopt}));

  // The current graph holds sends B, A, D; the target holds `before`.
  GraphState s{sound(), {}};
  auto current = before;
  current.sends = {p::Send{"B", 1.0, {}}, p::Send{"A", 0.5, {}},
                   p::Send{"D", 0.2, {p::VolumePoint{0, 1}}}};
  p::GraphChanges w;
  w.put.tracks = {before};
  s.graph.tracks[0] = current;
  s.pending = {pendingOf(2, w)};
  p::GraphChanges now;
  now.put.tracks = {after};
  const auto r = velk::engine::applyNow(s, now);
  const auto& sends = r.graph.tracks[0].sends;
  ASSERT_EQ(sends.size(), 3u);
  EXPECT_EQ(sends[0], (p::Send{"B", 0.7, {}}));
  EXPECT_EQ(sends[1], (p::Send{"C", 0.3, {}}));
  EXPECT_EQ(sends[2], (p::Send{"D", 0.2, {p::VolumePoint{0, 1}}}));
}

TEST(ApplyNow, ParameterChangesLandOnTheCurrentValues) {
  auto before = device("d1");
  before.params = {{"gain", 0.5}, {"pan", 0.5}};
  auto after = before;
  after.params = {{"gain", 0.8}, {"width", 1}};
  GraphState t{sound(), {}};
  t.graph.devices[0] = before;
  p::GraphChanges now;
  now.put.devices = {after};
  const auto r = velk::engine::applyNow(t, now);
  EXPECT_EQ(r.graph.devices[0].params, (p::NumberMap{{"gain", 0.8}, {"width", 1}}));
}

// ----- notes and locks -------------------------------------------------------------

TEST(NoteKey, IsTheIdAndTheStepOfARowNote) {
  EXPECT_EQ(velk::engine::noteKey(note("n1", 0)), "n1");
  EXPECT_EQ(velk::engine::noteKey(note("n1", 0, 60, 12)), "n1#12");
}

TEST(NoteBefore, OrdersByStartPitchIdAndStep) {
  EXPECT_TRUE(velk::engine::noteBefore(note("z", 0, 70), note("a", 1, 10)));
  EXPECT_TRUE(velk::engine::noteBefore(note("z", 1, 10), note("a", 1, 70)));
  EXPECT_TRUE(velk::engine::noteBefore(note("a", 1, 60), note("b", 1, 60)));
  EXPECT_TRUE(velk::engine::noteBefore(note("a", 1, 60), note("a", 1, 60, 2)));
  EXPECT_FALSE(velk::engine::noteBefore(note("a", 1, 60, 2), note("a", 1, 60)));
}

TEST(PatchLocks, KeepsUntouchedLocksTakesNewOnesAndDropsRemovedOnes) {
  std::vector<p::ParamLock> current = {lock("d1", "res", 0.9), lock("d2", "x", 1),
                                       lock("d1", "cutoff", 0.1), lock("d2", "x", 2)};
  velk::engine::patchLocks(current, {lock("d1", "cutoff", 0.3), lock("d1", "res", 0.4)},
                           {lock("d1", "cutoff", 0.6), lock("d0", "new", 1)});
  ASSERT_EQ(current.size(), 3u);
  EXPECT_EQ(current[0], lock("d0", "new", 1));
  EXPECT_EQ(current[1], lock("d1", "cutoff", 0.6));
  EXPECT_EQ(current[2], lock("d2", "x", 2));

  std::vector<p::ParamLock> same = {lock("b", "p", 1), lock("a", "p", 1), lock("a", "p", 2)};
  velk::engine::patchLocks(same, same, same);
  EXPECT_EQ(same, (std::vector<p::ParamLock>{lock("a", "p", 2), lock("b", "p", 1)}));
}

TEST(NoteListPatch, AMovedNoteKeepsItsUntouchedFieldsAndTakesTheNewStep) {
  const auto target = p::MidiContent{{note("n1", 0.75, 60, 3), note("n2", 1)}, {}, {}, 0};
  auto moved = note("n1", 1.25, 60, 5);
  auto n2 = note("n2", 1);
  n2.velocity = 40;
  const auto after = p::MidiContent{{moved, n2, note("n3", 0)}, {}, {}, 0};
  const auto patch = velk::engine::NoteListPatch::of(target, after);
  ASSERT_TRUE(patch.has_value());
  EXPECT_EQ(patch->removed, std::vector<std::string>{"n1#3"});
  ASSERT_EQ(patch->moved.size(), 1u);
  ASSERT_EQ(patch->added.size(), 1u);
  ASSERT_EQ(patch->patched.size(), 1u);

  // The current clip's n1 has a velocity the change did not touch.
  auto current = note("n1", 0.75, 60, 3);
  current.velocity = 17;
  auto clip = midiClip("c", "a", {note("n2", 1), current});
  patch->applyTo(clip);
  const auto& notes = std::get<p::MidiContent>(clip.content).notes;
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].id, "n3");
  EXPECT_EQ(notes[1].id, "n2");
  EXPECT_EQ(notes[1].velocity, 40);
  EXPECT_EQ(notes[2].id, "n1");
  EXPECT_EQ(notes[2].velocity, 17);
  EXPECT_EQ(notes[2].start, 1.25);
  EXPECT_EQ(notes[2].row->step, 5);

  // A clip that lost the notes: moved and patched skip them, added is stored.
  auto bare = midiClip("c", "a");
  patch->applyTo(bare);
  const auto& only = std::get<p::MidiContent>(bare.content).notes;
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].id, "n3");

  EXPECT_FALSE(velk::engine::NoteListPatch::of(target, target).has_value());
}

TEST(ApplyNow, ANoteChangeKeepsAWaitingUpdatesOtherNoteChange) {
  auto base = midiClip("c1", "a", {note("n1", 0), note("n2", 1)});
  GraphState s{sound(), {}};
  s.graph.clips[0] = base;
  auto waiting = base;
  std::get<p::MidiContent>(waiting.content).notes[1].velocity = 5;
  p::GraphChanges w;
  w.put.clips = {waiting};
  s.pending = {pendingOf(2, w)};
  auto now = waiting;
  std::get<p::MidiContent>(now.content).notes[0].pitch = 72;
  p::GraphChanges c;
  c.put.clips = {now};
  const auto r = velk::engine::applyNow(s, c);
  const auto& cur = std::get<p::MidiContent>(r.graph.clips[0].content).notes;
  EXPECT_EQ(cur[0].pitch, 72);
  EXPECT_EQ(cur[1].velocity, 100);  // still waiting for its bar
  const auto fired = velk::engine::applyPending(r, 2);
  const auto& end = std::get<p::MidiContent>(fired.graph.clips[0].content).notes;
  EXPECT_EQ(end[0].pitch, 72);
  EXPECT_EQ(end[1].velocity, 5);
}

// ----- the accepted graph ------------------------------------------------------------

TEST(AcceptedGraph, TakesUpdatesOnlyAsTheNextRevision) {
  velk::engine::AcceptedGraph accepted;
  EXPECT_EQ(accepted.state.graph.song, (p::Song{120, 4, 4, std::nullopt}));
  ASSERT_TRUE(accepted.load(p::GraphLoad{41, sound(), {}}, 0).has_value());
  EXPECT_EQ(accepted.revision, 41);

  auto gain = [](std::int64_t revision, double g) {
    p::GraphUpdate u;
    u.revision = revision;
    u.now.emplace();
    auto t = trackOf(sound(), "a");
    t.gain = g;
    u.now->put.tracks = {t};
    return u;
  };
  for (std::int64_t wrong : {41, 43, 0, -1}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(accepted.update(gain(wrong, 0.1)),
              p::refusal("bad-revision", "Expected revision 42."));
    EXPECT_EQ(accepted.revision, 41);
    EXPECT_EQ(accepted.state.graph, sound());
  }
  ASSERT_TRUE(accepted.update(gain(42, 0.5)).has_value());
  EXPECT_EQ(accepted.revision, 42);
  EXPECT_EQ(trackOf(accepted.state.graph, "a").gain, 0.5);

  // A broken result is refused with the check's sentence and changes nothing.
  p::GraphUpdate broken;
  broken.revision = 43;
  broken.nextBar.emplace();
  broken.nextBar->remove.tracks = {"a"};
  const auto before = accepted;
  EXPECT_EQ(accepted.update(broken), p::refusal("bad-graph", "clip c1 is on missing a"));
  EXPECT_EQ(accepted.state, before.state);
  EXPECT_EQ(accepted.revision, 42);
  EXPECT_TRUE(accepted.update(gain(43, 0.25)).has_value());
}

TEST(AcceptedGraph, ALoadMayCarryAnyRevisionAndFoldsInWhatHasAlreadyFired) {
  velk::engine::AcceptedGraph accepted;
  ASSERT_TRUE(accepted.load(p::GraphLoad{9, sound(), {}}, 0).has_value());

  p::GraphChanges addC;
  addC.put.tracks = {track("c")};
  p::GraphChanges addD;
  addD.put.tracks = {track("d")};
  ASSERT_TRUE(accepted.load(p::GraphLoad{3, sound(), {pendingOf(2, addC), pendingOf(3, addD)}}, 2)
                  .has_value());
  EXPECT_EQ(accepted.revision, 3);
  EXPECT_EQ(accepted.state.graph.tracks.size(), 3u);
  ASSERT_EQ(accepted.state.pending.size(), 1u);
  EXPECT_EQ(accepted.state.pending[0].revision, 3);

  auto bad = sound();
  bad.clips[0].track = "nowhere";
  const auto before = accepted;
  EXPECT_EQ(accepted.load(p::GraphLoad{1, bad, {}}, 0),
            p::refusal("bad-graph", "clip c1 is on missing nowhere"));
  EXPECT_EQ(accepted.state, before.state);
  EXPECT_EQ(accepted.revision, 3);
}
