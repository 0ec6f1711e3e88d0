#include <gtest/gtest.h>

#include "testkit.hpp"
#include "velk/model/schema/entity.hpp"

namespace velk::model::schema {
namespace {

using namespace testkit;  // NOLINT
using json::Text;

double num(const Val& v) {
  const double* d = v.get<double>();
  return d ? *d : -999;
}

TEST(EntityAccess, BytesSaturateAndTruncate) {
  Entity n = note("n", "c");
  struct Case {
    double in, stored;
  };
  for (const Case c : {Case{300.7, 255}, Case{-3, 0}, Case{64.9, 64}, Case{NAN, 0}}) {
    SCOPED_TRACE(c.in);
    n.set(Field::Pitch, Val{c.in});
    EXPECT_EQ(num(n.get(Field::Pitch)), c.stored);
  }
  n.set(Field::Velocity, Val{Text::from("loud")});
  EXPECT_EQ(num(n.get(Field::Velocity)), 0);
}

TEST(EntityAccess, NumbersTakeTimeKeyValuesAndOtherwiseZero) {
  Entity t = track("t");
  auto over = std::make_shared<std::vector<Text>>(std::vector<Text>{Text::from("x")});
  t.set(Field::Gain, Val{Shared<clip_keys::TimeKey>(std::make_shared<clip_keys::TimeKey>(
                         clip_keys::TimeKey{0.7, over, Str::from("c:1")}))});
  EXPECT_EQ(num(t.get(Field::Gain)), 0.7);
  t.set(Field::Gain, Val{Text::from("x")});
  EXPECT_EQ(num(t.get(Field::Gain)), 0);
  t.set(Field::Group, Val{Str::from("g")});
  EXPECT_EQ(t.get(Field::Group).str().view(), "g");
  t.set(Field::Group, Val{});
  EXPECT_TRUE(t.get(Field::Group).is_null());
  t.set(Field::Swing, Val{Shared<clip_keys::TimeKey>(
                          std::make_shared<clip_keys::TimeKey>(clip_keys::TimeKey::plain(0.6)))});
  EXPECT_TRUE(t.get(Field::Swing).is_null());  // optional numbers take no time key
  EXPECT_TRUE(t.get(Field::Sends).is_null());  // map fields read as Null
}

TEST(EntityAccess, AudioClipLoopOnIsStoredInverted) {
  Entity c = audio_clip("a", "t");
  c.set(Field::LoopOn, Val{});
  EXPECT_EQ(c.get(Field::LoopOn).get<bool>() != nullptr && *c.get(Field::LoopOn).get<bool>(), true);
  c.set(Field::LoopOn, Val{false});
  EXPECT_FALSE(*c.get(Field::LoopOn).get<bool>());
  EXPECT_NE(c.to_json().write().find(R"("loopOn":false)"), std::string::npos);
  c.set(Field::WarpMode, Val{2.0});
  EXPECT_EQ(*c.get(Field::WarpMode).get<warp::WarpMode>(), warp::WarpMode::Beats);
}

TEST(EntityAccess, ChordRootBelowTwelveOnly) {
  Entity n = note("n", "c");
  n.set(Field::ChordRoot, Val{11.0});
  EXPECT_EQ(num(n.get(Field::ChordRoot)), 11);
  n.set(Field::ChordRoot, Val{12.0});
  EXPECT_TRUE(n.get(Field::ChordRoot).is_null());
  n.set(Field::ChordRoot, Val{3.0});
  n.set(Field::ChordRoot, Val{});
  EXPECT_TRUE(n.get(Field::ChordRoot).is_null());
}

TEST(EntityAccess, MidiClipKeyedFieldsDerive) {
  Entity e = midi_clip("m", "t");
  e.set(Field::Length, Val{});
  const MidiClip& c = *e.as<MidiClip>();
  EXPECT_EQ(c.length, 1.0 / 64);  // a plain key of 0, derived to the shortest length
  e.set(Field::Length, Val{8.0});
  EXPECT_EQ(e.as<MidiClip>()->length, 8);
  EXPECT_FALSE(e.as<MidiClip>()->keys);  // nothing beyond the plain values
  e.set(Field::LoopStart, Val{1.0});
  EXPECT_EQ(num(e.get(Field::LoopStart)), 1);
  ASSERT_TRUE(e.as<MidiClip>()->looping);
  e.set(Field::LoopStart, Val{});
  EXPECT_TRUE(e.get(Field::LoopStart).is_null());
  EXPECT_FALSE(e.as<MidiClip>()->looping);
  e.set(Field::Placement, Val{Placement{Placement::Arrangement{16}}});
  EXPECT_EQ(e.as<MidiClip>()->placement.start(), 16);
  e.set(Field::Placement, Val{3.0});  // not a placement: nothing changes
  EXPECT_EQ(e.as<MidiClip>()->placement.start(), 16);
}

TEST(EntityAccess, MacroCountKeepsRackExtrasOnlyWhileNeeded) {
  Entity d = rack("r", "t");
  d.set(Field::MacroCount, Val{8.0});
  EXPECT_FALSE(d.as<Device>()->rack);
  d.set(Field::MacroCount, Val{4.0});
  EXPECT_TRUE(d.as<Device>()->rack);
  EXPECT_EQ(num(d.get(Field::MacroCount)), 4);
  d.set(Field::MacroCount, Val{8.0});
  EXPECT_FALSE(d.as<Device>()->rack);
  EXPECT_EQ(num(d.get(Field::MacroCount)), 8);
}

TEST(EntityAccess, PluginRoleOnlyOnPluginsAndStateFromAHash) {
  Entity builtin = device("d", "t");
  builtin.set(Field::PluginRole, Val{PluginRole::Effect});
  EXPECT_TRUE(builtin.get(Field::PluginRole).is_null());
  Entity plugin =
      device("p", "t", {}, Processor{Processor::Plugin{PluginFormat::Vst3, Text::from("u"), {}}});
  plugin.set(Field::PluginRole, Val{PluginRole::Instrument});
  EXPECT_EQ(*plugin.get(Field::PluginRole).get<PluginRole>(), PluginRole::Instrument);
  plugin.set(Field::PluginRole, Val{});
  EXPECT_TRUE(plugin.get(Field::PluginRole).is_null());
  plugin.set(Field::State, Val{Str::from("hash")});
  ASSERT_TRUE(plugin.as<Device>()->state);
  EXPECT_EQ(plugin.as<Device>()->state->hash.view(), "hash");
  plugin.set(Field::State, Val{1.0});
  EXPECT_FALSE(plugin.as<Device>()->state);
}

TEST(EntityMapAccess, StepRowsKeepRowsWithAnySetting) {
  Entity e = midi_clip("m", "t");
  e.set_map_entry(Field::Rows, Text::from("36.steps"), Val{8.0});
  e.set_map_entry(Field::Rows, Text::from("36.swing"), Val{0.6});
  e.set_map_entry(Field::Rows, Text::from("60.rate"), Val{Str::from("1/8T")});
  e.set_map_entry(Field::Rows, Text::from("60.rate"), Val{Str::from("1/8t")});
  EXPECT_EQ(e.as<MidiClip>()->rows.size(), 1u);  // the unknown rate unset the only part
  EXPECT_EQ(num(*e.map_entry(Field::Rows, Text::from("36.steps"))), 8);
  EXPECT_FALSE(e.map_entry(Field::Rows, Text::from("36.rate")).has_value());
  e.set_map_entry(Field::Rows, Text::from("36.steps"), std::nullopt);
  EXPECT_EQ(e.as<MidiClip>()->rows.size(), 1u);  // swing alone keeps the row
  e.set_map_entry(Field::Rows, Text::from("36.swing"), std::nullopt);
  EXPECT_TRUE(e.as<MidiClip>()->rows.empty());
}

TEST(EntityMapAccess, LineKeysAreArrayIndicesBelowEightThousandOneHundredNinetyTwo) {
  Entity e = midi_clip("m", "t");
  const Val entry{harmony::melody::LineEntry{60, {}}};
  for (std::string_view bad : {"08", "-1", "8192", "x"}) {
    e.set_map_entry(Field::Line, Text::from(bad), entry);
  }
  EXPECT_TRUE(e.as<MidiClip>()->line.empty());
  e.set_map_entry(Field::Line, Text::from("8191"), entry);
  e.set_map_entry(Field::Line, Text::from("0"), entry);
  EXPECT_EQ(e.as<MidiClip>()->line.size(), 2u);
  EXPECT_EQ(e.as<MidiClip>()->line.entries()[0].first.step, 0);
  EXPECT_TRUE(e.map_entry(Field::Line, Text::from("8191")).has_value());
}

TEST(EntityMapAccess, DeviceMapsLabelsAndRackLists) {
  Entity e = rack("0123456789abcdef.r", "t");
  e.set_map_entry(Field::Maps, Text::from("master/gain"), Val{Mapping{1, 0, 1}});
  EXPECT_TRUE(e.as<Device>()->maps.empty());
  EXPECT_TRUE(e.get(Field::Maps).is_null());
  e.set_map_entry(Field::Maps, Text::from("0123456789abcdef.d/gain"), Val{Mapping{1, 0, 1}});
  e.set_map_entry(Field::Maps, Text::from("0123456789abcdef.d/gain"), Val{Mapping{2, 0, 1}});
  ASSERT_EQ(e.as<Device>()->maps.size(), 1u);
  EXPECT_EQ(e.map_entry(Field::Maps, Text::from("0123456789abcdef.d/gain"))->get<Mapping>()->slot,
            2);
  EXPECT_FALSE(e.map_entry(Field::MacroKinds, Text::from("1")).has_value());
  e.set_map_entry(Field::MacroKinds, Text::from("1"), std::nullopt);
  EXPECT_FALSE(e.as<Device>()->rack);
  e.set_map_entry(Field::Labels, Text::from("12"), Val{Text::from("b")});
  e.set_map_entry(Field::Labels, Text::from("3"), Val{Text::from("a")});
  EXPECT_EQ(e.as<Device>()->labels.entries()[0].first.slot, 3);
  const auto vid = Text::from("0123456789abcdef.v");
  e.set_map_entry(Field::Variations, vid,
                  Val{std::make_shared<VariationData>(VariationData{Str::from("o"), {}})});
  ASSERT_TRUE(e.as<Device>()->rack);
  const auto variation = e.as<Device>()->variation(id::VariationId::make("0123456789abcdef.v"));
  ASSERT_TRUE(variation.has_value());
  EXPECT_EQ(variation->name, Text::from("Variation"));
  e.set_map_entry(Field::Variations, vid, std::nullopt);
  EXPECT_FALSE(e.as<Device>()->rack);
}

TEST(EntityMapAccess, TrimsSendsOverridesAndLocks) {
  Entity clip = midi_clip("m", "t");
  EXPECT_FALSE(clip.map_entry(Field::Trims, Text::from("k")).has_value());
  clip.set_map_entry(Field::Trims, Text::from("0123456789abcdef.k"),
                     Val{std::make_shared<clip_keys::Trim>(clip_keys::Trim{true, 1, 0, {}})});
  EXPECT_EQ(clip.as<MidiClip>()->placement.start(), 1);
  EXPECT_TRUE(clip.map_entry(Field::Trims, Text::from("0123456789abcdef.k")).has_value());

  Entity t = track("t");
  t.set_map_entry(Field::Sends, Text::from("0123456789abcdef.2"), Val{0.5});
  EXPECT_EQ(num(*t.map_entry(Field::Sends, Text::from("0123456789abcdef.2"))), 0.5);
  t.set_map_entry(Field::Sends, Text::from("0123456789abcdef.2"), Val{Text::from("x")});
  EXPECT_TRUE(t.as<Track>()->sends.empty());

  Entity s{Song{}};
  s.set_map_entry(Field::Overrides, Text::from("volume/master"), Val{3.0});
  EXPECT_FALSE(*s.map_entry(Field::Overrides, Text::from("volume/master"))->get<bool>());
  s.set_map_entry(Field::Overrides, Text::from("volume/master"), std::nullopt);
  EXPECT_TRUE(s.as<Song>()->overrides.empty());

  Entity n = note("n", "c");
  n.set_map_entry(Field::Locks, Text::from("0123456789abcdef.d/x"), Val{0.25});
  EXPECT_EQ(num(*n.map_entry(Field::Locks, Text::from("0123456789abcdef.d/x"))), 0.25);
  n.set_map_entry(Field::Locks, Text::from("bad"), Val{0.25});
  EXPECT_EQ(n.as<Note>()->locks.size(), 1u);
}

}  // namespace
}  // namespace velk::model::schema

namespace velk::model::schema {
namespace {

using namespace testkit;  // NOLINT
using json::Text;

// One entity of every kind with its optional fields and maps filled in.
std::vector<Entity> rich_entities() {
  std::vector<Entity> out;
  out.push_back(Entity{Scene{id::SceneId::make("s"), Text::from("S"), Str::from("o")}});
  Entity t = track("t", TrackType{TrackType::Hardware{Text::from("P"), 2}});
  t.as_mut<Track>()->group = id::TrackId::make("g");
  t.as_mut<Track>()->print = Str::from("p");
  t.as_mut<Track>()->swing = 0.6;
  t.as_mut<Track>()->split_pan = true;
  t.as_mut<Track>()->sends.insert(id::TrackId::make("r"), 0.5);
  out.push_back(t);
  AudioClip a = audio_clip_record("a", "t");
  a.take = id::TakeId::make("k");
  a.fade_in = 1;
  a.timing.base_on = true;
  a.timing.loop_off = true;
  a.end_key = Str::from("e");
  a.warp_mode = warp::WarpMode::Texture;
  a.timing.write_op(Str::from("7"), timing::TimingEntry{timing::TimingEntry::WarpOn{90, {}}});
  out.push_back(Entity{a});
  Entity m = midi_clip("m", "t", Placement{Placement::Version{id::VersionId::make("v"), 2}});
  auto& mc = *m.as_mut<MidiClip>();
  mc.offset = 1;
  mc.grid = 0.5;
  mc.origin = 3;
  mc.looping = clip_loop::ClipLoop{true, 1, 3};
  mc.fill = rows::ClipFill{rows::ClipFill::Mode::Every, 3};
  mc.rows.insert(rows::RowPitch{36}, rows::Row{rows::RowPitch{36}, 8, rows::RowRate::Eighth,
                                               rows::RowDir::Backward, 0.55});
  mc.line.insert(harmony::melody::LineStep{4}, harmony::melody::LineEntry{60, 2});
  mc.arp = harmony::arp::Arp{};
  out.push_back(m);
  Entity n = note("n", "m");
  n.as_mut<Note>()->chord_root = 4;
  n.as_mut<Note>()->trig.chance = 0.5;
  n.as_mut<Note>()->trig.condition = trig::Condition{trig::When{trig::When::Kind::Pre, 1, 1}, true};
  n.as_mut<Note>()->locks.insert(*ParamRef::parse(Text::from("0123456789abcdef.d/x")), 0.2);
  out.push_back(n);
  Device d = device_record(
      "d", "t", "c",
      Processor{Processor::Plugin{PluginFormat::Au, Text::from("u"), PluginRole::Effect}});
  d.state = std::make_shared<PluginState>(PluginState{Str::from("h"), {}, {}});
  d.sample = Sample{Str::from("s"), Text::from("n")};
  d.params.insert(Text::from("gain"), 2);
  d.maps.insert(*ParamRef::parse(Text::from("0123456789abcdef.d/x")), Mapping{2, 0, 1});
  d.labels.insert(MacroSlot{3}, Text::from("L"));
  d.rack_mut().macro_count = 5;
  d.rack_mut().macro_kinds.insert(MacroSlot{1}, MacroKind::Button);
  d.rack_mut().variations.insert(id::VariationId::make("v"), VariationData{Str::from("o"), {}});
  d.rack_mut().variation_names.insert(id::VariationId::make("v"), Text::from("V"));
  out.push_back(Entity{d});
  out.push_back(take("k", "a"));
  Song song;
  song.key = harmony::Key{1, 2741};
  song.swing = 0.7;
  song.overrides.insert(*EnvelopeTarget::parse(Text::from("pan/master")), true);
  out.push_back(Entity{song});
  out.push_back(Entity{MidiOutput{Str::from("o"), Text::from("P"), true, 1}});
  out.push_back(Entity{Section{id::SectionId::make("x"), Text::from("X"), 8, Str::from("o")}});
  out.push_back(Entity{Version{id::VersionId::make("v"), id::SectionId::make("x"), Text::from("V"),
                               Str::from("o")}});
  out.push_back(Entity{Slot{id::SlotId::make("l"), id::VersionId::make("v"), Str::from("o"), 4}});
  Entity c = chain("c", "r");
  c.as_mut<Chain>()->key = KeyRange{1, 2};
  c.as_mut<Chain>()->plays = 3;
  c.as_mut<Chain>()->choke = 4;
  out.push_back(c);
  out.push_back(Entity{EnvelopePoint{id::PointId::make("p"),
                                     EnvelopeAddress{EnvelopeAddress::Arrangement{
                                         *EnvelopeTarget::parse(Text::from("volume/master"))}},
                                     1, 0.5}});
  out.push_back(
      Entity{Chord{Str::from("c"), harmony::chord::ChordSpec{}, Text::from("C"), Str::from("o")}});
  out.push_back(Entity{Locator{id::LocatorId::make("l"), 2, Text::from("L")}});
  return out;
}

TEST(EntityAccessRoundTrip, WritingBackEveryFieldAndEntryChangesNothing) {
  for (const Entity& original : rich_entities()) {
    SCOPED_TRACE(name(original.kind()));
    const std::string before = original.to_json().write();
    Entity e = original;
    const json::Json text = original.to_json();
    for (Field f : fields_of(original.kind())) {
      SCOPED_TRACE(name(f));
      if (!is_map_field(f)) {
        e.set(f, original.get(f));
        continue;
      }
      const json::Json* map = text.get(name(f));
      if (!map || !map->as_object()) continue;
      for (const auto& [key, value] : *map->as_object()) {
        const auto entry = original.map_entry(f, key);
        EXPECT_TRUE(entry.has_value()) << key.to_string_lossy();
        e.set_map_entry(f, key, entry);
      }
    }
    EXPECT_EQ(e.to_json().write(), before);
  }
}

}  // namespace
}  // namespace velk::model::schema
