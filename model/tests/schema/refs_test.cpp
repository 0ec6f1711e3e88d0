#include "velk/model/schema/refs.hpp"

#include <gtest/gtest.h>

#include "testkit.hpp"

namespace velk::model::schema {
namespace {

using namespace testkit;  // NOLINT
using json::Text;

TEST(EntityRefs, TrackGroupAndSends) {
  Entity t = track("t");
  EXPECT_TRUE(t.refs().empty());
  auto& tr = *t.as_mut<Track>();
  tr.group = id::TrackId::make("g");
  tr.sends.insert(id::TrackId::make("r1"), 0.5);
  tr.sends.insert(id::TrackId::make("r2"), 0.5);
  const auto r = t.refs();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].target_id.view(), "g");
  EXPECT_FALSE(r[0].entry);
  EXPECT_EQ(r[2].target_id.view(), "r2");
  ASSERT_TRUE(r[2].entry);
  EXPECT_EQ(r[2].entry->field, Field::Sends);
  EXPECT_EQ(r[2].entry->key, Text::from("r2"));
  EXPECT_FALSE(r[2].entry->may_be_missing);
}

TEST(EntityRefs, ClipRulesOnTracksAndTakes) {
  const auto midi_refs = midi_clip("m", "t").refs();
  ASSERT_EQ(midi_refs.size(), 1u);  // an arrangement clip refers only to its track
  EXPECT_TRUE(
      midi_refs[0].rule->test(track("t", TrackType{TrackType::Hardware{Text::from("p"), 1}})));
  const auto audio_refs = audio_clip("a", "t").refs();
  EXPECT_FALSE(audio_refs[0].rule->test(track("t", TrackType{TrackType::Midi{}})));

  AudioClip c = audio_clip_record("a", "t");
  c.take = id::TakeId::make("k");
  c.placement = Placement{Placement::Version{id::VersionId::make("v"), 0}};
  const auto r = (Entity{c}).refs();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].target_kind, Kind::Version);
  EXPECT_EQ(r[1].second, Field::Placement);
  EXPECT_TRUE(r[2].rule->test(take("k", "a")));
  EXPECT_FALSE(r[2].rule->test(take("k", "other")));
}

TEST(EntityRefs, ChainsNeedRacksAndDevicesTheirHome) {
  const auto chain_refs = chain("c", "p").refs();
  EXPECT_FALSE(chain_refs[0].rule->test(
      device("p", "t", {}, Processor{Processor::Plugin{PluginFormat::Vst3, Text::from("u"), {}}})));
  EXPECT_TRUE(chain_refs[0].rule->test(rack("p", "t")));
  Device d = device_record("d", "t", "c");
  d.maps.insert(*ParamRef::parse(Text::from("0123456789abcdef.x/gain")), Mapping{});
  const auto r = (Entity{d}).refs();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].target_kind, Kind::Chain);
  EXPECT_TRUE(r[1].entry->may_be_missing);
  EXPECT_EQ(r[1].target_id.view(), "0123456789abcdef.x");
}

TEST(EntityStamps, StampLengthOnlyWithAnEndButAlwaysDerive) {
  Entity e = midi_clip("m", "t");
  auto& clip = *e.as_mut<MidiClip>();
  clip.keys_mut().trims[Text::from("0123456789abcdef.k")] = clip_keys::Trim{true, 1, 0, {}};
  e.stamp({Stamp{{}, Field::Length, Str::from("c:1")},
           Stamp{Text::from("0123456789abcdef.k"), Field::Trims, Str::from("c:2")},
           Stamp{Text::from("0123456789abcdef.z"), Field::Trims, Str::from("c:3")}});
  const auto& keys = *e.as<MidiClip>()->keys;
  EXPECT_FALSE(keys.span.at);
  EXPECT_EQ(keys.trims.at(Text::from("0123456789abcdef.k")).at->view(), "c:2");
  EXPECT_EQ(keys.trims.size(), 1u);
  EXPECT_EQ(e.as<MidiClip>()->placement.start(), 1);

  Entity with_end = midi_clip("m", "t");
  with_end.as_mut<MidiClip>()->keys_mut().end = clip_keys::TimeKey::plain(3);
  with_end.stamp({Stamp{{}, Field::Length, Str::from("c:9")}});
  EXPECT_EQ(with_end.as<MidiClip>()->keys->span.at->view(), "c:9");
}

TEST(EntityStamps, TimingEntriesAreRewrittenOnlyWhenTheChangeDiffers) {
  Entity e = audio_clip("a", "t");
  e.as_mut<AudioClip>()->timing.write_op(
      Str::from("p"),
      timing::TimingEntry{timing::TimingEntry::WarpOff{}, nullptr, Str::from("c:1")});
  const auto before = e.as<AudioClip>()->timing.ops.entries()[0].second;
  e.stamp_timing(Text::from("p"), Str::from("c:1"));
  EXPECT_EQ(e.as<AudioClip>()->timing.ops.entries()[0].second.get(), before.get());
  e.stamp_timing(Text::from("p"), Str::from("c:2"));
  EXPECT_EQ(e.as<AudioClip>()->timing.entry("p")->at->view(), "c:2");
  e.stamp_timing(Text::from("missing"), Str::from("c:3"));
  EXPECT_EQ(e.as<AudioClip>()->timing.ops.size(), 1u);
}

}  // namespace
}  // namespace velk::model::schema
