#include <gtest/gtest.h>

#include <functional>

#include "support.hpp"
#include "velk/model/decode/readers.hpp"

namespace velk::model::decode {
namespace {

using test::Counts;
using test::counts;
using test::parsed;

const std::string kHash(64, 'a');

// A reader under test as a yes/no of "built" so that one table covers all.
using Reader = std::function<bool(Dec&, const Json&)>;
template <class F>
Reader built(F f) {
  return [f](Dec& d, const Json& v) { return f(d, v).has_value(); };
}

struct Case {
  const char* what;
  Reader read;
  std::string json;
  std::uint32_t version;  // 0: none
  bool ok;
  Counts issues;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.json);
    Dec d;
    if (c.version) d.version = c.version;
    EXPECT_EQ(c.read(d, parsed(c.json)), c.ok);
    EXPECT_EQ(counts(d), c.issues);
  }
}

TEST(Specs, PlacementsAndAudio) {
  const Reader midi =
      built([](Dec& d, const Json& v) { return placement_from(d, v, &clip_placement); });
  const Reader other = built([](Dec& d, const Json& v) { return placement_from(d, v, &beat); });
  const Reader aud = built(&audio);
  run({
      {"midi", midi, R"({"kind":"arrangement","start":-2})", 0, true, {}},
      {"audio clip", other, R"({"kind":"arrangement","start":-2})", 0, true, {1, 0, 0}},
      {"place", other, R"({"kind":"arrangement"})", 0, false, {0, 0, 1}},
      {"place", other, R"({"kind":"session","sceneId":5})", 0, false, {0, 0, 1}},
      {"place", other, R"({"kind":"session","sceneId":"x"})", 0, true, {1, 0, 0}},
      {"place", other, R"({"kind":"slot","start":0})", 0, false, {0, 0, 1}},
      {"place", other, R"({"kind":"version","start":0})", 0, false, {0, 0, 1}},
      {"audio", aud, R"({"hash":")" + kHash + R"(","offset":0})", 30, true, {}},
      {"audio", aud, R"({"hash":")" + kHash + R"(","offset":0,"frames":5})", 0, false, {0, 0, 1}},
      {"audio",
       aud,
       R"({"hash":")" + kHash + R"(","offset":0,"frames":5,"rate":48000})",
       35,
       true,
       {1, 0, 0}},
      {"audio",
       aud,
       R"({"hash":")" + kHash + R"(","offset":0,"frames":5,"rate":48000})",
       36,
       true,
       {}},
      {"audio", aud, R"({"hash":")" + kHash + R"(","offset":-5})", 0, true, {1, 0, 0}},
      {"audio", aud, R"({"hash":")" + kHash + R"(","offset":1.5})", 0, false, {0, 0, 1}},
      {"audio",
       aud,
       R"({"hash":")" + kHash + R"(","offset":0,"frames":5,"rate":0})",
       0,
       true,
       {1, 0, 0}},
  });
  Dec d;
  auto a = audio(d, parsed(R"({"hash":")" + kHash + R"(","offset":-5})"));
  EXPECT_EQ(a->offset, 0u);
}

TEST(Specs, TimeKeysTrimsAndClipKeys) {
  const Reader tk = built(&time_key_of);
  const Reader tr = built(&trim);
  const Reader ck = built(&clip_keys);
  const std::string place = R"("placement":{"kind":"arrangement","start":0})";
  run({
      {"key", tk, "4", 0, true, {}},
      {"key", tk, R"({"beat":4})", 0, true, {}},
      {"key", tk, R"({"beat":2,"over":[]})", 0, false, {0, 0, 1}},
      {"key", tk, R"({"beat":2,"over":["x"]})", 0, true, {1, 0, 0}},
      {"key", tk, R"({"over":["0123456789abcdef.a"]})", 0, false, {0, 0, 1}},
      {"trim", tr, R"({"edge":"middle","delta":1})", 0, false, {0, 0, 1}},
      {"trim", tr, R"({"edge":"start","delta":1})", 0, true, {}},
      {"keys", ck, R"({"start":0,"span":4,)" + place + "}", 0, true, {}},
      {"keys", ck, R"({"start":0,"span":4})", 0, false, {0, 0, 1}},
      {"keys", ck, R"({"start":0,"span":4,"loopOn":null,)" + place + "}", 0, false, {0, 0, 1}},
      {"keys", ck, R"({"start":0,"span":4,"x":1,)" + place + "}", 0, true, {1, 0, 0}},
      {"keys",
       ck,
       R"({"start":0,"span":4,"trims":{"bad":{"edge":"start","delta":1}},)" + place + "}",
       0,
       false,
       {0, 0, 1}},
  });
  Dec d;
  auto plain = time_key_of(d, parsed("4"));
  EXPECT_EQ(*plain, time_key_of(d, parsed(R"({"beat":4})")));
  auto t = trim(d, parsed(R"({"edge":"start","delta":1})"));
  EXPECT_EQ(t->advance, 0);
  EXPECT_TRUE(t->left);
  EXPECT_FALSE(t->at.has_value());
  auto keys = clip_keys(
      d, parsed(R"({"start":0,"span":4,"trims":{"0123456789abcdef.t":{"edge":"start","delta":1},)"
                R"("0123456789abcdef.t":{"edge":"end","delta":2}},)" +
                place + "}"));
  ASSERT_TRUE(keys.has_value());
  ASSERT_EQ(keys->trims.size(), 1u);
  EXPECT_EQ(keys->trims.begin()->second.delta, 2);
}

TEST(Specs, Warps) {
  const Reader w = built(&warp);
  const auto warp_json = [](std::string_view rate, std::string_view markers, std::string_view loop,
                            std::string_view onsets) {
    return R"({"mode":"beats","rate":)" + std::string(rate) + R"(,"markers":)" +
           std::string(markers) + R"(,"loop":)" + std::string(loop) + R"(,"onsets":)" +
           std::string(onsets) + "}";
  };
  const std::string good = R"([{"id":0,"frame":0,"beat":0},{"id":1,"frame":100,"beat":4}])";
  run({
      {"warp", w, warp_json("1", good, "null", "[]"), 0, true, {}},
      {"warp", w, "{}", 0, false, {0, 0, 1}},
      {"warp",
       w,
       R"({"mode":"tones","rate":1,"markers":)" + good + R"(,"loop":null,"onsets":[]})",
       0,
       false,
       {0, 0, 1}},
      {"warp", w, warp_json("0.5", good, "null", "[]"), 0, false, {0, 0, 1}},
      {"warp",
       w,
       warp_json("1", R"([{"id":0,"frame":0,"beat":0},{"id":0,"frame":100,"beat":4}])", "null",
                 "[]"),
       0,
       false,
       {0, 0, 1}},
      {"warp",
       w,
       warp_json("1", R"([{"id":0,"frame":10,"beat":0},{"id":1,"frame":100,"beat":4}])", "null",
                 "[]"),
       0,
       false,
       {0, 0, 1}},
      {"warp",
       w,
       warp_json("1", R"([{"id":0,"frame":-3,"beat":0},{"id":1,"frame":100,"beat":4}])", "null",
                 "[]"),
       0,
       true,
       {1, 0, 0}},
      {"warp",
       w,
       warp_json("1", R"([{"id":0,"frame":0,"beat":0}])", "null", "[]"),
       0,
       false,
       {0, 0, 1}},
      {"warp", w, warp_json("1", good, "null", "[5,5]"), 0, false, {0, 0, 1}},
      {"warp", w, warp_json("1", good, "null", "[7,3]"), 0, false, {0, 0, 1}},
      {"warp", w, warp_json("1", good, "null", "[100]"), 0, false, {0, 0, 1}},
      {"warp", w, warp_json("1", good, "[0,0]", "[]"), 0, false, {0, 0, 1}},
      {"warp", w, warp_json("1", good, "[0,100]", "[]"), 0, true, {}},
      {"warp",
       w,
       R"({"mode":"beats","rate":1,"markers":)" + good + R"(,"onsets":[]})",
       0,
       false,
       {0, 0, 1}},
  });
}

TEST(Specs, PluginStatesAndSamples) {
  const Reader st = built(&plugin_state);
  const Reader sa = built(&sample);
  const std::string h = R"(")" + kHash + R"(")";
  run({
      {"state", st, h, 0, true, {}},
      {"state", st, "5", 0, false, {0, 0, 1}},
      {"state", st, R"({"hash":)" + h + R"(,"base":{}})", 24, true, {1, 0, 0}},
      {"state", st, R"({"hash":)" + h + R"(,"base":{}})", 25, true, {}},
      {"state", st, R"({"hash":)" + h + "}", 0, false, {0, 0, 1}},
      {"state",
       st,
       R"({"hash":)" + h + R"(,"base":{")" + std::string(201, 'p') + R"(":0}})",
       0,
       false,
       {0, 0, 1}},
      {"state", st, R"({"hash":)" + h + R"(,"base":{"p":1.5}})", 0, true, {1, 0, 0}},
      {"state", st, R"({"hash":)" + h + R"(,"base":{},"cleared":[]})", 0, true, {}},
      {"state",
       st,
       R"({"hash":)" + h +
           R"(,"base":{},"cleared":[{"params":["a"],"seen":["0123456789abcdef:1"]},{"params":["a"],"seen":["0123456789abcdef:2"]}]})",
       0,
       false,
       {0, 0, 1}},
      {"state",
       st,
       R"({"hash":)" + h + R"(,"base":{},"cleared":[{"params":["a"],"seen":[]}]})",
       0,
       false,
       {0, 0, 1}},
      {"state",
       st,
       R"({"hash":)" + h + R"(,"base":{},"cleared":[{"params":[")" + std::string(250, 'p') +
           R"("],"seen":["0123456789abcdef:1"]}]})",
       0,
       true,
       {1, 0, 0}},
      {"sample", sa, R"({"hash":)" + h + "}", 0, false, {0, 0, 1}},
      {"sample", sa, R"({"hash":)" + h + R"(,"name":""})", 0, true, {1, 0, 0}},
  });
}

TEST(Specs, HarmonySpecs) {
  const Reader key = built(&song_key);
  const Reader chord = built(&chord_spec);
  const Reader ar = built(&arp);
  const Reader rh = built(&rhythm);
  const std::string steps16 = R"([)" + [] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += std::string(i ? "," : "") + R"("note")";
    return s;
  }() + "]";
  const std::string steps15 = R"(["note")" + std::string(14 * 0, ' ') + [] {
    std::string s;
    for (int i = 0; i < 14; ++i) s += R"(,"rest")";
    return s;
  }() + "]";
  run({
      {"key", key, R"({"root":0,"scale":2741})", 0, true, {}},
      {"key", key, R"({"root":0,"scale":2740})", 0, false, {1, 0, 0}},
      {"key", key, R"({"root":12,"scale":2741})", 0, false, {1, 0, 0}},
      {"chord", chord, R"({"step":1,"offset":3,"shape":[0,2,4]})", 0, false, {0, 0, 1}},
      {"chord", chord, R"({"offset":3,"shape":[0,2,4]})", 0, true, {}},
      {"chord", chord, R"({"offset":3,"shape":[0,2,14]})", 0, false, {2, 0, 0}},
      {"chord", chord, R"({"offset":3,"intervals":[0,4,7]})", 0, true, {}},
      {"chord", chord, R"({"offset":3,"shape":[0],"alter":["sus4","add9"]})", 0, false, {0, 0, 1}},
      {"chord",
       chord,
       R"({"offset":3,"shape":[0],"alter":["sus4","sus2","add6","power","quartal"]})",
       0,
       false,
       {2, 0, 0}},
      {"chord",
       chord,
       R"({"offset":3,"shape":[0],"moves":[{"transpose":0}]})",
       0,
       false,
       {2, 0, 0}},
      {"chord",
       chord,
       R"({"offset":3,"shape":[0],"moves":[{"octave":1,"rotate":1}]})",
       0,
       false,
       {0, 0, 1}},
      {"chord", chord, R"({"offset":3,"shape":[0],"moves":["spread_both"]})", 0, true, {}},
      {"arp",
       ar,
       R"({"mode":"up","rate":"1/64","octaves":1,"gate":"full","steps":[{"silent":false,"offset":0}]})",
       0,
       false,
       {0, 0, 1}},
      {"arp",
       ar,
       R"({"mode":"up","rate":"1/8T","octaves":5,"gate":"full","steps":[{"silent":false,"offset":0}]})",
       0,
       false,
       {2, 0, 0}},
      {"rhythm", rh, steps16, 0, true, {}},
      {"rhythm", rh, steps15, 0, false, {1, 0, 0}},
  });
}

TEST(Specs, TrigFillKeyRangeAndTrackType) {
  const Reader cond = built(&condition);
  const Reader rep = built(&repeat);
  const Reader kr = built(&key_range);
  const Reader fill = built(&clip_fill);
  const Reader tt = built(&track_type);
  run({
      {"cond", cond, R"({"kind":"ratio","a":3,"b":2,"not":false})", 0, true, {1, 0, 0}},
      {"cond", cond, R"({"kind":"ratio","a":9,"b":9,"not":false})", 0, true, {2, 0, 0}},
      {"cond", cond, R"({"kind":"ratio","a":1,"b":2})", 0, false, {0, 0, 1}},
      {"cond", cond, R"({"kind":"fill","not":true})", 0, true, {}},
      {"cond", cond, R"({"kind":"fill"})", 0, false, {0, 0, 1}},
      {"cond", cond, R"({"kind":"every","not":true})", 0, false, {0, 0, 1}},
      {"repeat", rep, R"({"rate":"1/8","fade":0})", 0, false, {0, 0, 1}},
      {"repeat", rep, R"({"rate":"1/16","fade":2})", 0, true, {1, 0, 0}},
      {"range", kr, R"({"low":60,"high":48})", 0, false, {0, 0, 1}},
      {"range", kr, R"({"low":0,"high":127})", 0, true, {}},
      {"range", kr, R"({"low":0,"high":130})", 0, false, {1, 0, 1}},
      {"fill", fill, R"({"kind":"every","n":1})", 0, true, {1, 0, 0}},
      {"fill", fill, R"({"kind":"last","n":4})", 0, true, {1, 0, 0}},
      {"fill", fill, "null", 0, false, {0, 0, 1}},
      {"type", tt, R"({"kind":"hardware","port":"","channel":17})", 0, true, {2, 0, 0}},
      {"type", tt, R"({"kind":"hardware"})", 0, false, {0, 0, 2}},
      {"type", tt, R"({"kind":"instrument"})", 0, false, {0, 0, 1}},
  });
}

}  // namespace
}  // namespace velk::model::decode
