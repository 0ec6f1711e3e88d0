#include "velk/model/decode/entity.hpp"

#include <gtest/gtest.h>

#include <string>

#include "velk/model/json/value.hpp"

namespace velk::model::decode {
namespace {

const std::string kHash(64, 'a');
const std::string kOrder = "a0V.0000000000000000000000";

Json parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : Json();
}

struct Read {
  std::optional<schema::Entity> entity;
  Dec d;
};

Read read(std::string_view text, std::optional<std::uint32_t> version = std::nullopt) {
  Read r;
  r.d.version = version;
  Json v = parsed(text);
  r.entity = entity(r.d, v);
  return r;
}

std::size_t count(const Dec& d, bool rule, bool failed) {
  std::size_t n = 0;
  for (const Issue& i : d.issues) n += i.rule == rule && i.failed == failed;
  return n;
}
std::size_t soft(const Dec& d) { return count(d, false, false); }
std::size_t failures(const Dec& d) { return count(d, false, true); }

// The writer's own text of every kind reads back with no issue and is
// written again byte for byte.
TEST(EntityDecode, EveryKindReadsBackToTheSameBytes) {
  const std::string texts[] = {
      R"({"kind":"scene","id":"0123456789abcdef.1","name":"Intro","order":")" + kOrder + R"("})",
      R"({"kind":"track","id":"master","type":{"kind":"master"},"name":"Master","order":")" +
          kOrder + R"(","group":null,"gain":1,"pan":0,"muted":false,"print":null,"sends":{}})",
      R"({"kind":"track","id":"0123456789abcdef.1","type":{"kind":"hardware","port":"Port A","channel":3},)"
      R"("name":"Keys","order":")" +
          kOrder +
          R"(","group":"0123456789abcdef.2","gain":1.5,"pan":-0.25,)"
          R"("muted":true,"print":")" +
          kHash +
          R"(","sends":{"master":0.5,"0123456789abcdef.9":0.25},)"
          R"("splitPan":true,"panLeft":-0.5,"panRight":1,"swing":0.55})",
      R"({"kind":"audioClip","id":"0123456789abcdef.3","trackId":"0123456789abcdef.1",)"
      R"("placement":{"kind":"arrangement","start":8},"name":"Vox","length":4,)"
      R"("audio":{"hash":")" +
          kHash + R"(","offset":0},"take":null})",
      R"({"kind":"audioClip","id":"0123456789abcdef.3","trackId":"0123456789abcdef.1",)"
      R"("placement":{"kind":"session","sceneId":"0123456789abcdef.s"},"name":"Vox",)"
      R"("length":4,"audio":{"hash":")" +
          kHash +
          R"(","offset":44100,"frames":96000,"rate":48000},)"
          R"("take":"0123456789abcdef.t","enabled":false,"gainDb":-3,)"
          R"("source":{"hash":")" +
          kHash +
          R"(","name":"a.wav","sampleRate":44100,"bits":24,"channels":2},)"
          R"("warpEnabled":true,"warp":{"mode":"beats","rate":48000,"markers":[)"
          R"({"id":0,"frame":0,"beat":0},{"id":1,"frame":96000,"beat":4}],)"
          R"("loop":[0,48000],"onsets":[10,20]},"fadeIn":0.5,"fadeOutSlope":-1,)"
          R"("autoFadeOut":true,"endKey":"0123456789abcdef","transpose":2,"reversed":true,)"
          R"("loopOn":false,"warpMode":"complexPro","timing":{"0123456789abcdef.p":)"
          R"({"op":"scale","factor":2,"seen":[],"at":"0123456789abcdef:7"},"0123456789abcdef.q":)"
          R"({"op":"fit","start":0,"end":10,"beats":4,"seen":["0123456789abcdef:3"]}}})",
      R"({"kind":"midiClip","id":"0123456789abcdef.4","trackId":"0123456789abcdef.1",)"
      R"("placement":{"kind":"version","versionId":"0123456789abcdef.v","start":2},)"
      R"("name":"Beat","length":8})",
      R"({"kind":"midiClip","id":"0123456789abcdef.4","trackId":"0123456789abcdef.1",)"
      R"("placement":{"kind":"arrangement","start":2},)"
      R"("name":"Beat","length":8,"enabled":false,"offset":1,)"
      R"("arp":{"mode":"up","rate":"1/16","octaves":2,"gate":"short","steps":[)"
      R"({"silent":false,"offset":0},{"silent":true,"offset":-12}]},)"
      R"("rows":{"36.steps":8,"36.rate":"1/16"},"fill":{"kind":"every","n":4},)"
      R"("rhythm":["note","hold","rest","note","note","hold","rest","note","note","hold","rest","note","note","hold","rest","note"],)"
      R"("line":{"1":{"pitch":62},"3":{"pitch":60,"length":2}},)"
      R"("loop":{"on":true,"start":0,"end":4},"grid":0.25,"origin":-1})",
      R"({"kind":"note","id":"0123456789abcdef.5","clipId":"0123456789abcdef.4",)"
      R"("pitch":36,"velocity":90,"start":0.5,"length":0.25})",
      R"({"kind":"note","id":"0123456789abcdef.5","clipId":"0123456789abcdef.4",)"
      R"("pitch":36,"velocity":90,"start":0.5,"length":0.25,"handNote":true,)"
      R"("chordRoot":7,"chance":0.5,"condition":{"kind":"ratio","a":2,"b":4,"not":true},)"
      R"("repeat":{"rate":"1/16T","fade":0.5},"lockTrig":true,)"
      R"("locks":{"0123456789abcdef.d/cutoff":0.75}})",
      R"({"kind":"device","id":"0123456789abcdef.d","processor":{"kind":"builtin",)"
      R"("type":"transientShaper"},"trackId":"0123456789abcdef.1",)"
      R"("order":")" +
          kOrder +
          R"(","name":"Dev","enabled":true,)"
          R"("state":null,"params":{"attack":0.5}})",
      R"({"kind":"device","id":"0123456789abcdef.d","processor":{"kind":"plugin",)"
      R"("format":"au","uid":"uid-1","role":"instrument"},"trackId":"0123456789abcdef.1",)"
      R"("chain":"0123456789abcdef.c","order":")" +
          kOrder +
          R"(","name":"Dev","enabled":false,)"
          R"("state":")" +
          kHash + R"(","params":{}})",
      R"({"kind":"device","id":"0123456789abcdef.r","processor":{"kind":"rack"},)"
      R"("trackId":"master","order":")" +
          kOrder +
          R"(","name":"Rack","enabled":true,)"
          R"("state":{"hash":")" +
          kHash +
          R"(","base":{"a":0.5},"cleared":[{"params":["b"],"seen":["0123456789abcdef:2"]}]},)"
          R"("params":{"1":0.5},"maps":{"0123456789abcdef.d/cutoff":{"macro":1,"min":0,"max":1}},)"
          R"("labels":{"1":"Tone"},"macroCount":4,"macroKinds":{"2":"button"},)"
          R"("variations":{"0123456789abcdef.x":{"order":")" +
          kOrder +
          R"(","values":{"1":0.25}}},)"
          R"("variationNames":{"0123456789abcdef.x":"Soft"},)"
          R"("sample":{"hash":")" +
          kHash + R"(","name":"kick"}})",
      R"({"kind":"take","id":"0123456789abcdef.t","clipId":"0123456789abcdef.3","order":")" +
          kOrder + R"(","name":"Take 1","start":0,"audio":{"hash":")" + kHash + R"(","offset":0}})",
      R"({"kind":"midiOutput","id":"0123456789abcdef.o","port":"Synth","clock":true,"offset":-2.5})",
      R"({"kind":"section","id":"0123456789abcdef.e","name":"Verse","length":16,"order":")" +
          kOrder + R"("})",
      R"({"kind":"section","id":"0123456789abcdef.e","name":"","length":16})",
      R"({"kind":"version","id":"0123456789abcdef.v","sectionId":"0123456789abcdef.e","name":"A","order":")" +
          kOrder + R"("})",
      R"({"kind":"slot","id":"0123456789abcdef.l","versionId":"0123456789abcdef.v","order":")" +
          kOrder + R"(","start":4})",
      R"({"kind":"chain","id":"0123456789abcdef.c","rack":"0123456789abcdef.r","order":")" +
          kOrder +
          R"(","name":"Low","parallel":true,"key":{"low":0,"high":60},"plays":3,"choke":2})",
      R"({"kind":"envelopePoint","id":"0123456789abcdef.n","owner":"arrangement",)"
      R"("target":"send","trackId":"0123456789abcdef.1","to":"master","beat":4,"value":0.5})",
      R"({"kind":"envelopePoint","id":"0123456789abcdef.n","owner":"arrangement",)"
      R"("target":"param","param":"0123456789abcdef.d/cutoff","beat":0,"value":1})",
      R"({"kind":"chord","id":"0123456789abcdef.h","spec":{"offset":3,"shape":[0,2,4]},"name":null,"order":")" +
          kOrder + R"("})",
      R"({"kind":"locator","id":"0123456789abcdef.k","beat":12,"name":"Drop"})",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Read r = read(text);
    ASSERT_TRUE(r.entity.has_value());
    EXPECT_TRUE(r.d.issues.empty());
    EXPECT_EQ(r.entity->to_json().write(), text);
    auto snap = project_entity(parsed(text));
    ASSERT_TRUE(snap.has_value());
    EXPECT_EQ(snap->to_json().write(), text);
  }
}

// Each case: the object, the event's format version (0: none), whether an
// entity is built, and the soft and failure issues recorded.
TEST(EntityDecode, RecordsTheIssuesOfEachFault) {
  struct Case {
    std::string text;
    std::uint32_t version;
    bool built;
    std::size_t soft, failed;
  };
  const std::string o = kOrder;
  const Case cases[] = {
      {R"({"kind":"song","id":"song","tempo":120,"numerator":4,"denominator":4})", 0, false, 0, 1},
      {R"({"kind":"scene","name":"x","order":")" + o + R"("})", 0, false, 0, 1},
      {R"({"kind":"scene","name":"x"})", 0, false, 0, 2},
      {R"({"kind":"scene","id":"0123456789abcdef.1","order":")" + o + R"(","a":1,"b":2})", 0, true,
       1, 0},
      {R"({"kind":"scene","id":"Bad","order":")" + o + R"("})", 0, true, 1, 0},
      {R"({"kind":"locator","id":"0123456789abcdef.k","beat":1,"name":"x"})", 32, true, 3, 0},
      {R"({"kind":"locator","beat":1})", 0, false, 0, 1},
      {R"({"kind":"locator","id":"0123456789abcdef.k","beat":1})", 0, false, 0, 1},
      {R"({"kind":"note","id":"0123456789abcdef.5","clipId":"0123456789abcdef.4","pitch":1,"start":0,"length":1,"cut":["0123456789abcdef:1"]})",
       40, true, 1, 0},
      {R"({"kind":"note","id":"0123456789abcdef.5","clipId":"0123456789abcdef.4","pitch":1,"velocity":0,"start":0,"length":1})",
       0, true, 1, 0},
      {R"({"kind":"note","id":"0123456789abcdef.5","clipId":"0123456789abcdef.4","pitch":1,"velocity":1.5,"start":0,"length":1})",
       0, false, 0, 1},
      {R"({"kind":"midiClip","id":"0123456789abcdef.4","trackId":"master","placement":{"kind":"arrangement","start":0},"length":4,"loop":{"on":true,"start":0,"end":4},"keys":{"start":0,"span":4,"placement":{"kind":"arrangement","start":0}}})",
       39, true, 1, 0},
      {R"({"kind":"midiClip","id":"0123456789abcdef.4","trackId":"master","placement":{"kind":"arrangement","start":0},"length":4,"loop":{"on":true,"start":0,"end":0.2}})",
       0, false, 1, 0},
      {R"({"kind":"midiClip","id":"0123456789abcdef.4","trackId":"master","placement":{"kind":"arrangement","start":0},"length":4,"loop":{"start":0,"end":4}})",
       0, false, 0, 1},
      {R"({"kind":"midiClip","id":"0123456789abcdef.4","trackId":"master","placement":{"kind":"arrangement","start":0},"length":4,"loop":null,"loopStart":3})",
       0, true, 0, 0},
      {R"({"kind":"track","id":"0123456789abcdef.1","type":{"kind":"audio"},"order":")" + o +
           R"(","gain":-0.1})",
       0, true, 1, 0},
      {R"({"kind":"track","id":"0123456789abcdef.1","type":{"kind":"audio"},"order":")" + o +
           R"(","sends":{"master":null}})",
       0, false, 0, 1},
      {R"({"kind":"device","id":"0123456789abcdef.d","processor":{"kind":"builtin","type":"synth"},"trackId":"master","order":")" +
           o + R"("})",
       25, true, 1, 0},
      {R"({"kind":"device","id":"0123456789abcdef.d","processor":{"kind":"builtin","type":"Synth"},"trackId":"master","order":")" +
           o + R"("})",
       0, false, 0, 1},
      {R"({"kind":"device","id":"0123456789abcdef.d","processor":{"kind":"plugin","format":"au","uid":"x","role":null},"trackId":"master","order":")" +
           o + R"("})",
       0, false, 0, 1},
      {R"({"kind":"device","id":"0123456789abcdef.d","processor":{"kind":"rack","type":"eq"},"trackId":"master","order":")" +
           o + R"(","macroCount":0})",
       0, true, 2, 0},
      {R"({"kind":"chain","id":"0123456789abcdef.c","rack":"0123456789abcdef.r","parallel":"yes"})",
       0, false, 0, 1},
      {R"({"kind":"envelopePoint","id":"0123456789abcdef.n","owner":"track","target":"trackVolume","trackId":"master","beat":0,"value":0})",
       0, false, 0, 1},
      {R"({"kind":"envelopePoint","id":"0123456789abcdef.n","owner":"arrangement","target":"trackPan","trackId":"master","beat":0,"value":1.2})",
       22, true, 2, 0},
      {R"({"kind":"envelopePoint","id":"0123456789abcdef.n","owner":"arrangement","target":"send","trackId":"master","beat":0,"value":0})",
       0, false, 0, 1},
      {R"({"kind":"envelopePoint","id":"0123456789abcdef.n","owner":"arrangement","target":"param","trackId":"master","beat":0,"value":0})",
       0, false, 1, 1},
      {R"({"kind":"version","id":"0123456789abcdef.v","sectionId":"0123456789abcdef.e","name":"A"})",
       0, false, 0, 1},
      {R"({"kind":"audioClip","id":"0123456789abcdef.3","trackId":"master","placement":{"kind":"arrangement","start":0},"length":4,"audio":{"hash":")" +
           kHash + R"(","offset":0},"source":{"hash":")" + kHash +
           R"(","name":"a","sampleRate":1,"channels":99999}})",
       0, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Read r = read(c.text, c.version ? std::optional(c.version) : std::nullopt);
    EXPECT_EQ(r.entity.has_value(), c.built);
    EXPECT_EQ(soft(r.d), c.soft);
    EXPECT_EQ(failures(r.d), c.failed);
  }
}

TEST(EntityDecode, DefaultsFillAbsentFields) {
  Read r = read(R"({"kind":"track","id":"0123456789abcdef.1","type":{"kind":"audio"},"order":")" +
                kOrder + R"("})");
  ASSERT_TRUE(r.entity.has_value());
  const auto* t = r.entity->as<schema::Track>();
  EXPECT_EQ(t->gain, 1);
  EXPECT_EQ(t->pan_left, -1);
  EXPECT_EQ(t->pan_right, 1);
  EXPECT_FALSE(t->group.has_value());
  Read n = read(
      R"({"kind":"note","id":"0123456789abcdef.5","clipId":"0123456789abcdef.4","pitch":1,"start":0,"length":1})");
  ASSERT_TRUE(n.entity.has_value());
  EXPECT_EQ(n.entity->as<schema::Note>()->velocity, 100);
  Read a = read(
      R"({"kind":"audioClip","id":"0123456789abcdef.3","trackId":"master","placement":{"kind":"arrangement","start":0},"length":4,"audio":{"hash":")" +
      kHash + R"(","offset":0},"source":{"hash":")" + kHash +
      R"(","name":"a","sampleRate":1,"bits":100000,"channels":2}})");
  ASSERT_TRUE(a.entity.has_value());
  const auto* c = a.entity->as<schema::AudioClip>();
  EXPECT_EQ(c->source->bits, 65535);
  EXPECT_FALSE(c->timing.loop_off);
  EXPECT_TRUE(c->enabled);
  EXPECT_EQ(soft(a.d), 1u);
}

TEST(ProjectEntity, RefusesAnyIssue) {
  const std::string ok = R"({"kind":"song","id":"song","tempo":120,"numerator":4,"denominator":4})";
  auto song = project_entity(parsed(ok));
  ASSERT_TRUE(song.has_value());
  EXPECT_EQ(song->to_json().write(), ok);
  const std::string refused[] = {
      R"({"kind":"song","id":"song","tempo":120,"numerator":4})",
      R"({"kind":"song","id":"song","tempo":120,"numerator":4,"denominator":4,"key":null})",
      R"({"kind":"song","id":"song","tempo":120,"numerator":4,"denominator":4,"x":1})",
      R"({"kind":"song","id":"Song","tempo":120,"numerator":4,"denominator":4})",
      R"({"kind":"song","id":"song","tempo":1000,"numerator":4,"denominator":4})",
      R"({"kind":"track","id":"0123456789abcdef.1","type":{"kind":"audio"},"order":")" + kOrder +
          R"(","gain":-1})",
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(project_entity(parsed(text)).has_value());
  }
}

}  // namespace
}  // namespace velk::model::decode
