#include "velk/model/sections/live.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "../testkit.hpp"

namespace velk::model {
namespace {

using sections::LivePlay;
using namespace testkit;  // NOLINT

Entity version(std::string_view id, std::string_view section) {
  Version v;
  v.id = id::VersionId::make(id);
  v.section_id = id::SectionId::make(section);
  v.name = json::Text::from("V");
  v.order = Str::from("a0V.0000000000000000000000");
  return Entity{std::move(v)};
}

Entity slot(std::string_view id, std::string_view version, double start) {
  Slot s;
  s.id = id::SlotId::make(id);
  s.version_id = id::VersionId::make(version);
  s.order = Str::from("a0V.0000000000000000000000");
  s.start = start;
  return Entity{std::move(s)};
}

LivePlay play(std::string_view slot, std::string_view version) {
  return LivePlay{id::SlotId::make(slot), id::VersionId::make(version)};
}

// Section "x" with versions A, B, D; section "y" with C and E. Slot 1 stores
// A, slot 2 stores C.
Project layout() {
  Project p;
  p.versions = list({version("A", "x"), version("B", "x"), version("D", "x"), version("C", "y"),
                     version("E", "y")});
  p.slots = list({slot("s1", "A", 0), slot("s2", "C", 8)});
  return p;
}

TEST(LivePlays, KeepsTheLastCountingPlayOfEachSlot) {
  struct Case {
    const char* name;
    std::vector<LivePlay> plays;
    std::vector<LivePlay> effective;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"one", {play("s1", "B")}, {play("s1", "B")}},
      {"replaced by the slot's later play",
       {play("s1", "B"), play("s2", "E"), play("s1", "D")},
       {play("s2", "E"), play("s1", "D")}},
      {"the stored version leaves an earlier play in place",
       {play("s1", "B"), play("s1", "A")},
       {play("s1", "B")}},
      {"another section's version is ignored",
       {play("s1", "B"), play("s1", "C")},
       {play("s1", "B")}},
      {"a deleted slot is ignored", {play("gone", "B")}, {}},
      {"a deleted version is ignored", {play("s1", "gone")}, {}},
  };
  const Project p = layout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sections::live_plays(p.versions, p.slots, c.plays), c.effective);
  }
  // A slot whose stored version was deleted takes no plays.
  Project orphan = layout();
  orphan.slots = list({slot("s1", "gone", 0)});
  const std::vector<LivePlay> plays = {play("s1", "B")};
  EXPECT_TRUE(sections::live_plays(orphan.versions, orphan.slots, plays).empty());
  // Without slots nothing counts.
  EXPECT_TRUE(sections::live_plays(p.versions, Entities{}, plays).empty());
}

TEST(HearPlays, SwitchesOnlyThePlayedSlots) {
  const Project p = layout();
  const std::vector<LivePlay> plays = {play("s2", "E")};
  const Project heard = sections::hear_plays(p, plays);
  ASSERT_EQ(heard.slots.size(), 2u);
  EXPECT_EQ(heard.slots[0], p.slots[0]);  // shared unchanged
  const auto* s2 = heard.slots[1]->as<Slot>();
  EXPECT_EQ(s2->version_id.view(), "E");
  EXPECT_EQ(s2->start, 8);
  EXPECT_EQ(s2->order, p.slots[1]->as<Slot>()->order);
  EXPECT_EQ(p.slots[1]->as<Slot>()->version_id.view(), "C");  // the input is untouched
  EXPECT_EQ(heard.versions.size(), p.versions.size());
}

TEST(HearPlays, NoEffectivePlayKeepsTheSameSlots) {
  const Project p = layout();
  for (const auto& plays : std::vector<std::vector<LivePlay>>{{}, {play("s1", "C")}}) {
    const Project heard = sections::hear_plays(p, plays);
    ASSERT_EQ(heard.slots.size(), p.slots.size());
    for (std::size_t i = 0; i < p.slots.size(); ++i) EXPECT_EQ(heard.slots[i], p.slots[i]);
  }
}

Placement in_version(std::string_view v, double start) {
  return Placement{Placement::Version{id::VersionId::make(v), start}};
}

MidiClip looping_midi(std::string_view id, double start, double length, double offset,
                      clip_loop::ClipLoop loop) {
  MidiClip c = std::get<MidiClip>(midi_clip(id, "t", in_version("V", start)).v);
  c.length = length;
  c.offset = offset;
  c.looping = loop;
  c.grid = 0.25;
  return c;
}

Project with_clips(std::vector<Entity> clips) {
  Project p;
  std::vector<Shared<Entity>> cs;
  for (auto& c : clips) cs.push_back(shared(std::move(c)));
  p.clips = Entities::from(std::move(cs));
  return p;
}

const id::VersionId kLooped = id::VersionId::make("V");

TEST(ScenePass, LoopingMidiClipContinuesInPhase) {
  struct Case {
    const char* name;
    double start, length, offset, x;
    bool rows;
    double new_offset, new_length, grid;
  };
  const std::vector<Case> cases = {
      {"three whole loops", 4, 12, 0, 16, false, 0, 16, 0.25},
      {"three whole loops with step rows", 4, 12, 0, 16, true, 0, 16, 12.25},
      {"inside the first loop", 0, 12, 1, 2, false, 3, 12, 0.25},
      {"past the loop end", 0, 12, 1, 5, false, 2, 12, 1.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiClip m = looping_midi("m", c.start, c.length, c.offset, {true, 0, 4});
    if (c.rows) m.rows.insert(rows::RowPitch{36}, rows::Row{});
    const Project p = with_clips({Entity{m}});
    const Project pass = sections::scene_pass(p, kLooped, c.x);
    const auto* out = pass.clips[0]->as<MidiClip>();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->placement, in_version("V", 0));
    EXPECT_EQ(out->offset, c.new_offset);
    EXPECT_EQ(out->length, c.new_length);
    EXPECT_EQ(out->grid, c.grid);
    EXPECT_EQ(out->keys, nullptr);
  }
}

TEST(ScenePass, ClipsThatStayOrGo) {
  MidiClip short_loop = looping_midi("short", 0, 4, 0, {true, 0, 0.2});
  MidiClip late = looping_midi("late", 16, 4, 0, {true, 0, 4});
  MidiClip past_end = looping_midi("past", 0, 4, 4, {true, 0, 4});
  MidiClip one_shot = looping_midi("once", 0, 4, 0, {false, 0, 4});
  MidiClip plain = std::get<MidiClip>(midi_clip("plain", "t", in_version("V", 0)).v);
  MidiClip elsewhere = looping_midi("other", 0, 4, 0, {true, 0, 4});
  elsewhere.placement = in_version("W", 0);
  AudioClip audio_once = audio_clip_record("a1", "t");
  audio_once.placement = in_version("V", 0);
  audio_once.timing.loop_off = true;
  AudioClip audio_plain = audio_clip_record("a2", "t");
  audio_plain.placement = in_version("V", 0);
  const Project p =
      with_clips({Entity{short_loop}, Entity{late}, Entity{past_end}, Entity{one_shot},
                  Entity{plain}, Entity{elsewhere}, Entity{audio_once}, Entity{audio_plain}});
  const Project pass = sections::scene_pass(p, kLooped, 16);
  std::vector<std::string_view> ids;
  for (const auto& e : pass.clips) ids.push_back(e->id());
  EXPECT_EQ(ids, (std::vector<std::string_view>{"short", "late", "past", "plain", "other", "a2"}));
  // Kept clips are the very same entities.
  EXPECT_EQ(pass.clips[0], p.clips[0]);
  EXPECT_EQ(pass.clips[1], p.clips[1]);
  EXPECT_EQ(pass.clips[5], p.clips[7]);

  const Project first = sections::scene_pass(p, kLooped, 0);
  ASSERT_EQ(first.clips.size(), p.clips.size());
  for (std::size_t i = 0; i < p.clips.size(); ++i) EXPECT_EQ(first.clips[i], p.clips[i]);
}

// 48 kHz audio warped at 120 beats per minute, looping frames 24000..72000.
AudioClip looping_audio(std::uint64_t offset) {
  warp::Warp w;
  w.sample_rate = 48000;
  w.markers = {warp::WarpMarker{0, 0, 0}, warp::WarpMarker{1, 96000, 4}};
  w.loop_frames = {{24000, 72000}};
  AudioClip c = audio_clip_record("a", "t");
  c.placement = in_version("V", 2);
  c.length = 6;
  c.audio.offset = offset;
  c.timing = warp::AudioTiming::make(true, std::make_shared<warp::Warp>(w));
  return c;
}

TEST(ScenePass, LoopingAudioClipContinuesInItsLoop) {
  struct Case {
    const char* name;
    std::uint64_t offset;
    double x;
    std::uint64_t new_offset;
  };
  const std::vector<Case> cases = {
      {"within the loop", 0, 3, 24000},              // 1 beat played
      {"folded back into the loop", 0, 6, 48000},    // 4 beats: frame 96000
      {"folded by the remainder", 30000, 5, 54000},  // frame 102000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Project p = with_clips({Entity{looping_audio(c.offset)}});
    const Project pass = sections::scene_pass(p, kLooped, c.x);
    const auto* out = pass.clips[0]->as<AudioClip>();
    ASSERT_NE(out, nullptr);
    EXPECT_NE(pass.clips[0], p.clips[0]);
    EXPECT_EQ(out->audio.offset, c.new_offset);
    EXPECT_EQ(out->placement, in_version("V", 0));
    EXPECT_EQ(out->length, 8);
  }
}

TEST(ScenePass, AudioClipsThatCannotContinueStay) {
  struct Case {
    const char* name;
    void (*change)(AudioClip&);
    double x;
  };
  const std::vector<Case> cases = {
      {"reversed", [](AudioClip& c) { c.reversed = true; }, 6},
      {"plays a take", [](AudioClip& c) { c.take = id::TakeId::make("tk"); }, 6},
      {"warp off", [](AudioClip& c) { c.timing.base_on = false; }, 6},
      {"not started yet", [](AudioClip&) {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioClip a = looping_audio(0);
    c.change(a);
    const Project p = with_clips({Entity{a}});
    const Project pass = sections::scene_pass(p, kLooped, c.x);
    ASSERT_EQ(pass.clips.size(), 1u);
    EXPECT_EQ(pass.clips[0], p.clips[0]);
  }
}

}  // namespace
}  // namespace velk::model
