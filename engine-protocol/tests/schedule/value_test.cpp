#include <gtest/gtest.h>

#include <algorithm>
#include <velk/base/assert.hpp>
#include <velk/engine_protocol/schedule.hpp>

#include "graph/graph_builders.hpp"
#include "support.hpp"

namespace m = velk::engine_protocol::messages;
namespace bj = boost::json;
namespace graph = velk::engine_protocol::graph;
namespace schedule = velk::engine_protocol::schedule;
using namespace velk::engine_protocol::testing;

namespace {

std::string text(const bj::value& v) { return velk::engine_protocol::json::to_text(v); }

schedule::Patch set(std::string key, bj::value v) {
  return schedule::Patch{.sets = {{std::move(key), std::move(v)}}};
}

template <class Node>
const Node* find(const std::vector<Node>& nodes, const std::string& id) {
  for (const auto& n : nodes) {
    if (n.id == id) return &n;
  }
  return nullptr;
}

}  // namespace

TEST(ToValue, WritesFloatsAsFloatsIntegersAsIntegersAndParamsInByteOrder) {
  m::DeviceNode d{.id = "d", .params = {{"mix", 1.0}, {"Mix", 0.5}, {"amount", 4.0}}};
  EXPECT_EQ(text(schedule::to_value(d)),
            R"({"id":"d","processor":{"kind":"plugin","format":"vst3","uid":""},"enabled":true,)"
            R"("params":{"Mix":0.5,"amount":4.0,"mix":1.0},"state":null})");
  const auto song = schedule::to_value(m::Song{.tempo = 120.0, .numerator = 4});
  EXPECT_TRUE(song.as_object().at("tempo").is_double());
  EXPECT_TRUE(song.as_object().at("numerator").is_uint64());
  EXPECT_TRUE(song.as_object().at("swing").is_null());
  m::ClipNode audio{.id = "c",
                    .content = m::ClipContent{m::AudioContent{.offset = -3, .reversed = true}}};
  const auto audio_value = schedule::to_value(audio);
  const auto& content = audio_value.as_object().at("content").as_object();
  EXPECT_TRUE(content.at("offset").is_int64());
  EXPECT_TRUE(content.at("reversed").as_bool());
}

TEST(ApplyPatch, AnEmptyPatchGivesAnEqualNode) {
  GraphGenerator gen(7);
  const auto g = gen.graph();
  EXPECT_EQ(schedule::apply_patch(g.song, {}), g.song);
  for (const auto& t : g.tracks) EXPECT_EQ(schedule::apply_patch(t, {}), t);
  for (const auto& d : g.devices) EXPECT_EQ(schedule::apply_patch(d, {}), d);
  auto clips = g.clips;
  for (const auto& c : g.clips) schedule::apply_now_kind::each(c, nullptr, clips);
  EXPECT_EQ(clips, g.clips);
}

TEST(ApplyPatch, SetsReadBackAsTheFieldsDefaults) {
  m::Song song{.tempo = 100.0};
  EXPECT_EQ(schedule::apply_patch(song, set("swing", bj::value(0.5))).swing, 0.5);
  song.swing = 0.25;
  EXPECT_EQ(schedule::apply_patch(song, set("swing", nullptr)).swing, std::nullopt);

  m::TrackNode t{.id = "t", .volumeEnvelope = {{.beat = 1, .value = 1}}};
  EXPECT_TRUE(schedule::apply_patch(t, set("volumeEnvelope", bj::array())).volumeEnvelope.empty());
  EXPECT_EQ(schedule::apply_patch(t, set("splitPan", J(R"({"left":-1.0,"right":0.5})"))).splitPan,
            (m::StereoPan{.left = -1.0, .right = 0.5}));
  // An entry change needs a split pan to work on.
  const auto no_split = schedule::apply_patch(
      t, schedule::Patch{.entry_changes = {{"splitPan", {{"left", bj::value(1.0)}}}}});
  EXPECT_EQ(no_split.splitPan, std::nullopt);

  m::DeviceNode d{.id = "d", .stateGeneration = 4};
  EXPECT_EQ(
      schedule::apply_patch(d, set("stateGeneration", bj::value(std::uint64_t{0}))).stateGeneration,
      0u);
}

TEST(ApplyPatch, EntryChangesWorkOnTheValueASetPutThere) {
  m::DeviceNode d{.id = "d", .params = {{"a", 1.0}}};
  schedule::Patch p{.sets = {{"params", J(R"({"b":2.0})")}},
                    .entry_changes = {{"params", {{"c", bj::value(3.0)}}}}};
  EXPECT_EQ(schedule::apply_patch(d, p).params,
            (std::map<std::string, double>{{"b", 2.0}, {"c", 3.0}}));
}

TEST(ApplyPatch, NoteAndContentChangesLeaveOtherNodesAlone) {
  m::TrackNode t{.id = "t"};
  schedule::Patch p{.note_changes = {{"n", {schedule::NoteRemoved{}}}},
                    .content_changes = {{"loop", std::nullopt}}};
  EXPECT_EQ(schedule::apply_patch(t, p), t);
}

TEST(ApplyPatch, ANodeThatLosesItsShapeIsAProgramFault) {
  EXPECT_THROW(schedule::apply_patch(m::Song{}, set("tempo", bj::value(5.0))), velk::Panic);
  EXPECT_THROW(schedule::apply_patch(m::TrackNode{}, set("bogus", bj::value(1))), velk::Panic);
}

TEST(ClipStep, AMovedNoteKeepsTheTargetsOwnFields) {
  m::ClipNote at3{.id = "n1", .velocity = 100, .row = m::NoteRow{.step = 3}};
  m::ClipNote at5 = at3;
  at5.row->step = 5;
  const auto old_clip = midi_clip("c", "t", {at3});
  const auto new_clip = midi_clip("c", "t", {at5});
  const auto p = schedule::patch_of(schedule::to_value(old_clip), schedule::to_value(new_clip));

  m::ClipNote other{.id = "x", .start = 1.0};
  m::ClipNote soft = at3;
  soft.velocity = 40;
  std::vector<m::ClipNode> clips = {midi_clip("c", "t", {soft, other}), midi_clip("d", "t"),
                                    midi_clip("c", "u", {soft})};
  schedule::apply_now_kind::each(new_clip, &p, clips);
  m::ClipNote soft_at5 = soft;
  soft_at5.row->step = 5;
  EXPECT_EQ(std::get<m::MidiContent>(clips[0].content.v).notes,
            (std::vector<m::ClipNote>{soft_at5, other}));
  EXPECT_EQ(clips[1], midi_clip("d", "t"));
  EXPECT_EQ(clips[2].track, "u");
  EXPECT_EQ(std::get<m::MidiContent>(clips[2].content.v).notes,
            (std::vector<m::ClipNote>{soft_at5}));
}

TEST(ClipStep, ContentChangesAloneKeepTheNotesAsTheyStand) {
  // Notes out of their written order stay so when only the loop changes.
  std::vector<m::ClipNote> notes = {{.id = "b", .start = 2.0}, {.id = "a", .start = 1.0}};
  auto target = midi_clip("c", "t", notes);
  auto looped = midi_clip("c", "t");
  std::get<m::MidiContent>(looped.content.v).loop = m::MidiLoop{.from = 1.0, .length = 2.0};
  const auto p =
      schedule::patch_of(schedule::to_value(midi_clip("c", "t")), schedule::to_value(looped));
  std::vector<m::ClipNode> clips = {target};
  schedule::apply_now_kind::each(looped, &p, clips);
  const auto& content = std::get<m::MidiContent>(clips[0].content.v);
  EXPECT_EQ(content.notes, notes);
  EXPECT_EQ(content.loop, (m::MidiLoop{.from = 1.0, .length = 2.0}));
}

TEST(ClipStep, NoteChangesLeaveAudioContentAlone) {
  m::ClipNode audio{
      .id = "c", .track = "t", .content = m::ClipContent{m::AudioContent{.gain = 0.5}}};
  schedule::Patch p{.note_changes = {{"z", {schedule::NoteAdded{m::ClipNote{.id = "z"}}}}}};
  std::vector<m::ClipNode> clips = {audio};
  schedule::apply_now_kind::each(audio, &p, clips);
  EXPECT_EQ(clips[0], audio);
}

// Every node through its value reads back equal, and the patch between two
// versions of a node turns the first into the second.
TEST(NodePatches, RoundTripOnGeneratedGraphs) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    GraphGenerator gen(seed);
    const auto a = patchable(gen.graph());
    const auto b = patchable(gen.graph());
    for (const auto& t : a.tracks) EXPECT_EQ(m::read_track(schedule::to_value(t)), t);
    for (const auto& c : a.clips) EXPECT_EQ(m::read_clip(schedule::to_value(c)), c);
    for (const auto& d : a.devices) EXPECT_EQ(m::read_device(schedule::to_value(d)), d);

    auto song_patch = schedule::patch_of(schedule::to_value(a.song), schedule::to_value(b.song));
    EXPECT_EQ(schedule::apply_patch(a.song, song_patch), b.song);
    for (const auto& t : b.tracks) {
      const auto* old = find(a.tracks, t.id);
      if (!old) continue;
      const auto p = schedule::patch_of(schedule::to_value(*old), schedule::to_value(t));
      EXPECT_EQ(schedule::apply_patch(*old, p), t);
    }
    for (const auto& d : b.devices) {
      const auto* old = find(a.devices, d.id);
      if (!old) continue;
      const auto p = schedule::patch_of(schedule::to_value(*old), schedule::to_value(d));
      EXPECT_EQ(schedule::apply_patch(*old, p), d);
    }
    for (const auto& c : b.clips) {
      const auto* old = find(a.clips, c.id);
      if (!old) continue;
      const auto p = schedule::patch_of(schedule::to_value(*old), schedule::to_value(c));
      std::vector<m::ClipNode> list = {*old};
      schedule::apply_now_kind::each(c, &p, list);
      EXPECT_EQ(list[0], c) << m::to_text(*old) << "\n"
                            << m::to_text(c) << "\n"
                            << m::to_text(list[0]);
    }
  }
}
