#include <gtest/gtest.h>

#include <string>

#include "velk/model/schema/entity.hpp"

namespace velk::model::schema {
namespace {

const std::string kO = "a0V.0000000000000000000000";  // an order key
const std::string kHash(64, 'a');

// The entity's text; reading it back as JSON and writing it again must give the
// same bytes, so every object is already in JavaScript property order.
std::string write(Entity e) {
  const std::string text = e.to_json().write();
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  if (parsed) {
    EXPECT_EQ(parsed->write(), text);
  }
  return text;
}

Text t(std::string_view s) { return Text::from(s); }

template <class Id>
Id make(std::string_view s) {
  return Id::make(s);
}

TEST(EntityJson, SongWritesOnlyItsAlwaysFieldsWhenNothingIsSet) {
  EXPECT_EQ(write(Entity{Song{}}),
            R"({"kind":"song","id":"song","tempo":120,"numerator":4,"denominator":4})");
  Song s;
  s.tempo = 97.5;
  s.key = harmony::Key{2, 2741};
  s.swing = 0.6;
  s.overrides.insert(*EnvelopeTarget::parse(t("volume/master")), true);
  EXPECT_EQ(write(Entity{s}),
            R"({"kind":"song","id":"song","tempo":97.5,"numerator":4,"denominator":4,)"
            R"("key":{"root":2,"scale":2741},"swing":0.6,"overrides":{"volume/master":true}})");
}

TEST(EntityJson, MasterTrackAndTrackOmissionRules) {
  EXPECT_EQ(write(master_track()),
            R"({"kind":"track","id":"master","type":{"kind":"master"},"name":"Master",)"
            R"("order":"a0V.0000000000000000000000","group":null,"gain":1,"pan":0,)"
            R"("muted":false,"print":null,"sends":{}})");

  Track tr;
  tr.id = make<id::TrackId>("0123456789abcdef.1");
  tr.type = TrackType{TrackType::Hardware{t("Port A"), 3}};
  tr.name = t("Keys");
  tr.order = Str::from(kO);
  tr.group = make<id::TrackId>("0123456789abcdef.2");
  tr.pan_left = -0.5;
  tr.print = Str::from(kHash);
  tr.sends.insert(make<id::TrackId>("0123456789abcdef.9"), 0.25);
  tr.swing = 0.55;
  EXPECT_EQ(write(Entity{tr}),
            R"({"kind":"track","id":"0123456789abcdef.1",)"
            R"("type":{"kind":"hardware","port":"Port A","channel":3},"name":"Keys",)"
            R"("order":"a0V.0000000000000000000000","group":"0123456789abcdef.2","gain":1,)"
            R"("pan":0,"muted":false,"print":")" +
                kHash +
                R"(","sends":{"0123456789abcdef.9":0.25},"splitPan":false,"panLeft":-0.5,)"
                R"("panRight":1,"swing":0.55})");
}

AudioClip audio_clip() {
  AudioClip c;
  c.id = make<id::ClipId>("0123456789abcdef.3");
  c.track_id = make<id::TrackId>("0123456789abcdef.1");
  c.placement = Placement{Placement::Arrangement{8}};
  c.name = t("Vox");
  c.length = 4;
  c.audio = Audio{Str::from("h"), 0, std::nullopt};
  return c;
}

TEST(EntityJson, AudioClipDefaultsAndEveryConditionalField) {
  EXPECT_EQ(write(Entity{audio_clip()}),
            R"({"kind":"audioClip","id":"0123456789abcdef.3","trackId":"0123456789abcdef.1",)"
            R"("placement":{"kind":"arrangement","start":8},"name":"Vox","length":4,)"
            R"("audio":{"hash":"h","offset":0},"take":null})");

  AudioClip c = audio_clip();
  c.placement = Placement{Placement::Session{make<id::SceneId>("0123456789abcdef.s")}};
  c.audio = Audio{Str::from("h"), 44100, AudioSize{96000, 48000}};
  c.take = make<id::TakeId>("0123456789abcdef.t");
  c.enabled = false;
  c.gain_db = -3;
  c.source = ImportedSource{Str::from("h"), t("a.wav"), 44100, 24, 2};
  c.timing.base_on = true;
  warp::Warp w;
  w.sample_rate = 48000;
  w.markers = {warp::WarpMarker{0, 0, 0}, warp::WarpMarker{1, 96000, 4}};
  w.loop_frames = std::pair<std::uint64_t, std::uint64_t>{0, 48000};
  w.onsets = std::make_shared<std::vector<std::uint64_t>>(std::vector<std::uint64_t>{10, 20});
  c.timing.base = std::make_shared<warp::Warp>(w);
  c.fade_in = 0.5;
  c.fade_out_slope = -1;
  c.auto_fade_out = true;
  c.end_key = Str::from("0123456789abcdef");
  c.transpose = 2;
  c.reversed = true;
  c.timing.loop_off = true;
  c.warp_mode = warp::WarpMode::ComplexPro;
  c.timing.write_op(
      Str::from("0123456789abcdef.p"),
      timing::TimingEntry{timing::TimingEntry::Scale{2}, nullptr, Str::from("0123456789abcdef:7")});
  EXPECT_EQ(write(Entity{c}),
            R"({"kind":"audioClip","id":"0123456789abcdef.3","trackId":"0123456789abcdef.1",)"
            R"("placement":{"kind":"session","sceneId":"0123456789abcdef.s"},"name":"Vox",)"
            R"("length":4,"audio":{"hash":"h","offset":44100,"frames":96000,"rate":48000},)"
            R"("take":"0123456789abcdef.t","enabled":false,"gainDb":-3,)"
            R"("source":{"hash":"h","name":"a.wav","sampleRate":44100,"bits":24,"channels":2},)"
            R"("warpEnabled":true,"warp":{"mode":"beats","rate":48000,"markers":[)"
            R"({"id":0,"frame":0,"beat":0},{"id":1,"frame":96000,"beat":4}],)"
            R"("loop":[0,48000],"onsets":[10,20]},"fadeIn":0.5,"fadeOutSlope":-1,)"
            R"("autoFadeOut":true,"endKey":"0123456789abcdef","transpose":2,"reversed":true,)"
            R"("loopOn":false,"warpMode":"complexPro","timing":{"0123456789abcdef.p":)"
            R"({"op":"scale","factor":2,"seen":[],"at":"0123456789abcdef:7"}}})");
}

TEST(EntityJson, MidiClipRowsLineAndLoop) {
  MidiClip c;
  c.id = make<id::ClipId>("0123456789abcdef.4");
  c.track_id = make<id::TrackId>("0123456789abcdef.1");
  c.placement = Placement{Placement::Version{make<id::VersionId>("0123456789abcdef.v"), 2}};
  c.name = t("Beat");
  c.length = 8;
  EXPECT_EQ(write(Entity{c}),
            R"({"kind":"midiClip","id":"0123456789abcdef.4","trackId":"0123456789abcdef.1",)"
            R"("placement":{"kind":"version","versionId":"0123456789abcdef.v","start":2},)"
            R"("name":"Beat","length":8})");

  c.enabled = false;
  c.offset = 1;
  c.arp = harmony::arp::Arp{harmony::arp::ArpMode::Up,
                            harmony::arp::ArpRate::Sixteenth,
                            2,
                            harmony::arp::ArpGate::Short,
                            {{false, 0}, {true, -12}}};
  c.rows.insert(rows::RowPitch{36},
                rows::Row{rows::RowPitch{36}, 8, rows::RowRate::Sixteenth, {}, {}});
  c.rows.insert(rows::RowPitch{30}, rows::Row{rows::RowPitch{30}, {}, {}, {}, {}});
  c.fill = rows::ClipFill{rows::ClipFill::Mode::Every, 4};
  c.line.insert(harmony::melody::LineStep{3}, harmony::melody::LineEntry{60, 2});
  c.line.insert(harmony::melody::LineStep{1}, harmony::melody::LineEntry{62, {}});
  c.looping = clip_loop::ClipLoop{true, 0, 4};
  c.grid = 0.25;
  c.origin = -1;
  EXPECT_EQ(write(Entity{c}),
            R"({"kind":"midiClip","id":"0123456789abcdef.4","trackId":"0123456789abcdef.1",)"
            R"("placement":{"kind":"version","versionId":"0123456789abcdef.v","start":2},)"
            R"("name":"Beat","length":8,"enabled":false,"offset":1,)"
            R"("arp":{"mode":"up","rate":"1/16","octaves":2,"gate":"short","steps":[)"
            R"({"silent":false,"offset":0},{"silent":true,"offset":-12}]},)"
            R"("rows":{"36.steps":8,"36.rate":"1/16"},"fill":{"kind":"every","n":4},)"
            R"("line":{"1":{"pitch":62},"3":{"pitch":60,"length":2}},)"
            R"("loop":{"on":true,"start":0,"end":4},"grid":0.25,"origin":-1})");
}

TEST(EntityJson, NoteWithTrigAndLocks) {
  Note n;
  n.id = make<id::NoteId>("0123456789abcdef.5");
  n.clip_id = make<id::ClipId>("0123456789abcdef.4");
  n.pitch = 36;
  n.velocity = 90;
  n.start = 0.5;
  n.length = 0.25;
  EXPECT_EQ(write(Entity{n}),
            R"({"kind":"note","id":"0123456789abcdef.5","clipId":"0123456789abcdef.4",)"
            R"("pitch":36,"velocity":90,"start":0.5,"length":0.25})");
  n.hand_note = true;
  n.chord_root = 7;
  n.trig.chance = 0.5;
  n.trig.condition = trig::Condition{trig::When{trig::When::Kind::Ratio, 2, 4}, true};
  n.trig.repeat = trig::Repeat{trig::RepeatRate::SixteenthTriplet, 0.5};
  n.trig.lock_trig = true;
  n.locks.insert(*ParamRef::parse(t("0123456789abcdef.d/cutoff")), 0.75);
  EXPECT_EQ(write(Entity{n}),
            R"({"kind":"note","id":"0123456789abcdef.5","clipId":"0123456789abcdef.4",)"
            R"("pitch":36,"velocity":90,"start":0.5,"length":0.25,"handNote":true,)"
            R"("chordRoot":7,"chance":0.5,"condition":{"kind":"ratio","a":2,"b":4,"not":true},)"
            R"("repeat":{"rate":"1/16T","fade":0.5},"lockTrig":true,)"
            R"("locks":{"0123456789abcdef.d/cutoff":0.75}})");
}

Device device(Processor p) {
  Device d;
  d.id = make<id::DeviceId>("0123456789abcdef.d");
  d.processor = std::move(p);
  d.track_id = make<id::TrackId>("0123456789abcdef.1");
  d.order = Str::from(kO);
  d.name = t("Dev");
  return d;
}

TEST(EntityJson, DeviceProcessorsStateAndRackExtras) {
  EXPECT_EQ(write(Entity{device(Processor{Processor::BuiltinKind{Builtin::TransientShaper}})}),
            R"({"kind":"device","id":"0123456789abcdef.d","processor":{"kind":"builtin",)"
            R"("type":"transientShaper"},"trackId":"0123456789abcdef.1",)"
            R"("order":"a0V.0000000000000000000000","name":"Dev","enabled":true,)"
            R"("state":null,"params":{}})");

  Device p = device(Processor{Processor::Plugin{PluginFormat::Vst3, t("uid-1"), {}}});
  p.state = std::make_shared<PluginState>(PluginState{Str::from("sh"), {}, {}});
  p.sample = Sample{Str::from("sm"), t("kick")};
  EXPECT_EQ(write(Entity{p}),
            R"({"kind":"device","id":"0123456789abcdef.d","processor":{"kind":"plugin",)"
            R"("format":"vst3","uid":"uid-1"},"trackId":"0123456789abcdef.1",)"
            R"("order":"a0V.0000000000000000000000","name":"Dev","enabled":true,)"
            R"("state":"sh","params":{},"sample":{"hash":"sm","name":"kick"}})");

  Device r = device(Processor{Processor::Rack{}});
  r.chain = make<id::ChainId>("0123456789abcdef.c");
  r.enabled = false;
  r.params.insert(t("2"), 0.5);
  r.params.insert(t("gain"), 1);
  r.maps.insert(*ParamRef::parse(t("0123456789abcdef.e/cutoff")), Mapping{2, 0.1, 0.9});
  r.labels.insert(MacroSlot{2}, t("Tone"));
  RackExtras& extras = r.rack_mut();
  extras.macro_count = 4;
  extras.macro_kinds.insert(MacroSlot{10}, MacroKind::Button);
  extras.macro_kinds.insert(MacroSlot{2}, MacroKind::Knob);
  VariationData vd{Str::from(kO), {}};
  vd.values.insert(MacroSlot{1}, 0.25);
  extras.variations.insert(make<id::VariationId>("0123456789abcdef.x"), vd);
  extras.variation_names.insert(make<id::VariationId>("0123456789abcdef.x"), t("Soft"));
  EXPECT_EQ(write(Entity{r}),
            R"({"kind":"device","id":"0123456789abcdef.d","processor":{"kind":"rack"},)"
            R"("trackId":"0123456789abcdef.1","chain":"0123456789abcdef.c",)"
            R"("order":"a0V.0000000000000000000000","name":"Dev","enabled":false,)"
            R"("state":null,"params":{"2":0.5,"gain":1},)"
            R"("maps":{"0123456789abcdef.e/cutoff":{"macro":2,"min":0.1,"max":0.9}},)"
            R"("labels":{"2":"Tone"},"macroCount":4,"macroKinds":{"2":"knob","10":"button"},)"
            R"("variations":{"0123456789abcdef.x":{"order":"a0V.0000000000000000000000",)"
            R"("values":{"1":0.25}}},"variationNames":{"0123456789abcdef.x":"Soft"}})");
}

TEST(EntityJson, RackWithEightMacrosWritesNoMacroCount) {
  Device r = device(Processor{Processor::Rack{}});
  r.rack_mut().macro_kinds.insert(MacroSlot{1}, MacroKind::Knob);
  const std::string text = write(Entity{r});
  EXPECT_EQ(text.find("macroCount"), std::string::npos);
  EXPECT_NE(text.find(R"("macroKinds":{"1":"knob"})"), std::string::npos);
}

TEST(EntityJson, PluginStateGroupsClearedParametersByTheirChangeLists) {
  const auto list = [](std::vector<std::string_view> ids) {
    auto v = std::make_shared<std::vector<Str>>();
    for (auto i : ids) v->push_back(Str::from(i));
    return Shared<std::vector<Str>>(v);
  };
  PluginState s{Str::from("h"), {}, {}};
  s.cleared[t("b")] = list({"c:2"});
  s.cleared[t("a")] = list({"c:2"});
  s.cleared[t("z")] = list({"c:1", "c:3"});
  s.cleared[t("m")] = list({"c:1"});
  EXPECT_EQ(s.to_json().write(),
            R"({"hash":"h","base":{},"cleared":[{"params":["m"],"seen":["c:1"]},)"
            R"({"params":["z"],"seen":["c:1","c:3"]},{"params":["a","b"],"seen":["c:2"]}]})");
  PluginState b{Str::from("h"), {}, {}};
  b.base.insert(t("x"), 1);
  EXPECT_EQ(b.to_json().write(), R"({"hash":"h","base":{"x":1}})");
}

TEST(EntityJson, TakeChainMidiOutputAndArrangementKinds) {
  Take take;
  take.id = make<id::TakeId>("0123456789abcdef.t");
  take.clip_id = make<id::ClipId>("0123456789abcdef.3");
  take.order = Str::from(kO);
  take.name = t("Take 1");
  take.start = 1;
  take.audio = Audio{Str::from("h"), 0, {}};
  take.timing.loop_off = true;  // a take never writes "loopOn"
  EXPECT_EQ(write(Entity{take}),
            R"({"kind":"take","id":"0123456789abcdef.t","clipId":"0123456789abcdef.3",)"
            R"("order":"a0V.0000000000000000000000","name":"Take 1","start":1,)"
            R"("audio":{"hash":"h","offset":0}})");

  Chain ch;
  ch.id = make<id::ChainId>("0123456789abcdef.c");
  ch.rack = make<id::DeviceId>("0123456789abcdef.d");
  ch.order = Str::from(kO);
  ch.name = t("A");
  EXPECT_EQ(write(Entity{ch}),
            R"({"kind":"chain","id":"0123456789abcdef.c","rack":"0123456789abcdef.d",)"
            R"("order":"a0V.0000000000000000000000","name":"A"})");
  ch.parallel = true;
  ch.key = KeyRange{36, 48};
  ch.plays = 36;
  ch.choke = 1;
  EXPECT_EQ(write(Entity{ch}),
            R"({"kind":"chain","id":"0123456789abcdef.c","rack":"0123456789abcdef.d",)"
            R"("order":"a0V.0000000000000000000000","name":"A","parallel":true,)"
            R"("key":{"low":36,"high":48},"plays":36,"choke":1})");

  EXPECT_EQ(write(Entity{MidiOutput{Str::from("o"), t("Out"), true, -2.5}}),
            R"({"kind":"midiOutput","id":"o","port":"Out","clock":true,"offset":-2.5})");
  EXPECT_EQ(write(Entity{Scene{make<id::SceneId>("s"), t("Intro"), Str::from(kO)}}),
            R"({"kind":"scene","id":"s","name":"Intro","order":"a0V.0000000000000000000000"})");
  EXPECT_EQ(write(Entity{Section{make<id::SectionId>("x"), t("Verse"), 16, {}}}),
            R"({"kind":"section","id":"x","name":"Verse","length":16})");
  EXPECT_EQ(write(Entity{Section{make<id::SectionId>("x"), t("Verse"), 16, Str::from("o")}}),
            R"({"kind":"section","id":"x","name":"Verse","length":16,"order":"o"})");
  EXPECT_EQ(write(Entity{Version{make<id::VersionId>("v"), make<id::SectionId>("x"), t("A"),
                                 Str::from("o")}}),
            R"({"kind":"version","id":"v","sectionId":"x","name":"A","order":"o"})");
  EXPECT_EQ(write(Entity{Slot{make<id::SlotId>("l"), make<id::VersionId>("v"), Str::from("o"), 4}}),
            R"({"kind":"slot","id":"l","versionId":"v","order":"o","start":4})");
  EXPECT_EQ(write(Entity{Locator{make<id::LocatorId>("k"), 12, t("Drop")}}),
            R"({"kind":"locator","id":"k","beat":12,"name":"Drop"})");

  harmony::chord::ChordSpec spec;
  spec.root = 3;
  spec.tones.tones = {0, 2, 4};
  EXPECT_EQ(write(Entity{Chord{Str::from("c"), spec, {}, Str::from("o")}}),
            R"({"kind":"chord","id":"c","spec":{"offset":3,"shape":[0,2,4]},"name":null,)"
            R"("order":"o"})");
  spec.root_is_offset = false;
  spec.tones.shape = false;
  spec.alter = {harmony::chord::Alter::Sus4};
  spec.voicing = harmony::chord::Voicing::Spread;
  spec.bass = 2;
  spec.moves = {{harmony::chord::MoveKind::SpreadBoth, 0},
                {harmony::chord::MoveKind::Transpose, -3},
                {harmony::chord::MoveKind::Drop, 2}};
  EXPECT_EQ(write(Entity{Chord{Str::from("c"), spec, t("Am"), Str::from("o")}}),
            R"({"kind":"chord","id":"c","spec":{"step":3,"intervals":[0,2,4],"alter":["sus4"],)"
            R"("voicing":"spread","bass":2,"moves":["spread_both",{"transpose":-3},)"
            R"({"drop":"fifth"}]},"name":"Am","order":"o"})");
}

TEST(EntityJson, EnvelopePointsWriteTheirTargetsKeys) {
  const auto point = [](std::string_view key) {
    return Entity{EnvelopePoint{
        make<id::PointId>("p"),
        EnvelopeAddress{EnvelopeAddress::Arrangement{*EnvelopeTarget::parse(Text::from(key))}}, 4,
        0.5}};
  };
  EXPECT_EQ(write(point("send/0123456789abcdef.1/master")),
            R"({"kind":"envelopePoint","id":"p","owner":"arrangement","target":"send",)"
            R"("trackId":"0123456789abcdef.1","to":"master","beat":4,"value":0.5})");
  EXPECT_EQ(write(point("param/0123456789abcdef.d/mix")),
            R"({"kind":"envelopePoint","id":"p","owner":"arrangement","target":"param",)"
            R"("param":"0123456789abcdef.d/mix","beat":4,"value":0.5})");
  EXPECT_EQ(write(point("panRight/master")),
            R"({"kind":"envelopePoint","id":"p","owner":"arrangement",)"
            R"("target":"trackPanRight","trackId":"master","beat":4,"value":0.5})");
}

TEST(EntityKinds, VariantOrderIsTheKindNumbering) {
  EXPECT_EQ(name(Kind::EnvelopePoint), "envelopePoint");
  EXPECT_EQ(debug_name(Kind::MidiOutput), "MidiOutput");
  EXPECT_EQ(Kind_from_name("locator"), Kind::Locator);
  EXPECT_EQ(Kind_from_name("Locator"), std::nullopt);
  EXPECT_EQ(Entity{Chain{}}.kind(), Kind::Chain);
  EXPECT_EQ(static_cast<int>(Entity{Locator{}}.kind()), 15);
}

}  // namespace
}  // namespace velk::model::schema
