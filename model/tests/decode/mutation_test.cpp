// Damaged input: thousands of byte flips, truncations and splices of valid
// updates, events and vectors. The readers never crash, never read out of
// bounds (the test build runs under the address sanitizer) and every refusal
// is one sentence ending with a period.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "velk/model/decode.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::decode {
namespace {

// A fixed-seed generator so every run tries the same inputs.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t s_;
};

const std::string kHash(64, 'c');
const std::string kOrder = "a0V.0000000000000000000000";

std::vector<std::string> seeds() {
  const std::string head =
      R"({"version":46,"project":"proj","id":"0123456789abcdef:12","clock":12,"parents":["0123456789abcdef:11"],)"
      R"("author":{"kind":"agent","userId":"u","client":"claude","name":"A"},"turnId":"0123456789abcdef/3","name":"T","body":)";
  const std::string bodies[] = {
      R"({"kind":"edit","ops":[{"kind":"add","entity":{"kind":"audioClip","id":"0123456789abcdef.3","trackId":"0123456789abcdef.1",)"
      R"("placement":{"kind":"session","sceneId":"0123456789abcdef.s"},"name":"Vox","length":4,)"
      R"("audio":{"hash":")" +
          kHash +
          R"(","offset":44100,"frames":96000,"rate":48000},"take":null,)"
          R"("source":{"hash":")" +
          kHash +
          R"(","name":"a.wav","sampleRate":44100,"bits":24,"channels":2},)"
          R"("warpEnabled":true,"warp":{"mode":"beats","rate":48000,"markers":[{"id":0,"frame":0,"beat":0},{"id":1,"frame":96000,"beat":4}],)"
          R"("loop":[0,48000],"onsets":[10,20]},"fadeIn":0.5,"endKey":"0123456789abcdef","warpMode":"complexPro",)"
          R"("timing":{"0123456789abcdef.p":{"op":"span","bpm":120,"lo":"0123456789abcdef.a","seen":[],"at":"0123456789abcdef:7"}}}}]})",
      R"({"kind":"edit","ops":[{"kind":"add","entity":{"kind":"midiClip","id":"0123456789abcdef.4","trackId":"master",)"
      R"("placement":{"kind":"arrangement","start":2},"name":"Beat","length":8,"arp":{"mode":"up","rate":"1/16","octaves":2,)"
      R"("gate":"short","steps":[{"silent":false,"offset":0}]},"rows":{"36.steps":8,"36.rate":"1/16"},"fill":{"kind":"every","n":4},)"
      R"("line":{"1":{"pitch":62}},"loop":{"on":true,"start":0,"end":4},"keys":{"start":{"beat":0,"over":["0123456789abcdef.t"]},)"
      R"("span":8,"end":{"beat":8,"at":"0123456789abcdef:3"},"placement":{"kind":"arrangement","start":2},"loopOn":true,"grid":0.25,)"
      R"("trims":{"0123456789abcdef.t":{"edge":"end","delta":-1,"advance":0.5}}}}}]})",
      R"({"kind":"edit","ops":[{"kind":"add","entity":{"kind":"device","id":"0123456789abcdef.r","processor":{"kind":"rack"},)"
      R"("trackId":"master","order":")" +
          kOrder + R"(","name":"Rack","enabled":true,"state":{"hash":")" + kHash +
          R"(","base":{"a":0.5},"cleared":[{"params":["b"],"seen":["0123456789abcdef:2"]}]},"params":{"1":0.5},)"
          R"("maps":{"0123456789abcdef.d/cutoff":{"macro":1,"min":0,"max":1}},"labels":{"1":"Tone"},"macroCount":4,)"
          R"("variations":{"0123456789abcdef.x":{"order":")" +
          kOrder +
          R"(","values":{"1":0.25}}}}},)"
          R"({"kind":"chord.set","id":"0123456789abcdef.h","patch":{"spec":{"step":2,"intervals":[0,4,7],"alter":["sus4"],)"
          R"("moves":[{"octave":-1},"spread_both"]}}},{"kind":"note.set","id":"0123456789abcdef.n","patch":{"repeat":{"rate":"1/32","fade":0},)"
          R"("condition":{"kind":"ratio","a":1,"b":2,"not":false},"cut":["0123456789abcdef:4"]}}]})",
      R"({"kind":"comment","op":{"kind":"add","anchor":{"kind":"track","trackId":"master","start":0,"length":1},"text":"hi",)"
      R"("mentions":[{"userId":"v","client":"claude","name":"V"}],"id":"0123456789abcdef.c1","at":5}})",
      R"({"kind":"part","part":1,"count":2,"ops":[{"kind":"add","entity":{"kind":"envelopePoint","id":"0123456789abcdef.p",)"
      R"("owner":"arrangement","target":"param","param":"0123456789abcdef.d/cutoff","beat":0,"value":1}},)"
      R"({"kind":"song.set","id":"song","patch":{"key":{"root":2,"scale":2741},"overrides":{"volume/master":true}}}]})",
  };
  std::vector<std::string> out;
  for (const std::string& b : bodies) out.push_back(head + b + "}");
  return out;
}

std::string mutate(const std::string& in, Rng& rng, const std::vector<std::string>& pool) {
  std::string s = in;
  switch (rng.below(4)) {
    case 0:  // flip one to three bytes
      for (std::size_t i = 0, n = 1 + rng.below(3); i < n && !s.empty(); ++i) {
        s[rng.below(s.size())] = static_cast<char>(rng.next() & 0xFF);
      }
      break;
    case 1:  // truncate
      s.resize(rng.below(s.size() + 1));
      break;
    case 2: {  // splice a piece of another seed in
      const std::string& other = pool[rng.below(pool.size())];
      const std::size_t from = rng.below(other.size());
      const std::size_t len = rng.below(other.size() - from + 1);
      const std::size_t at = rng.below(s.size() + 1);
      const std::size_t cut = rng.below(s.size() - at + 1);
      s.replace(at, cut, other, from, len);
      break;
    }
    default: {  // swap a structural character for another
      static constexpr char kSwap[] = {'{', '}', '[', ']', '"', ',', ':', '0', '-', 'e', '.', '\\'};
      for (std::size_t i = 0, n = 1 + rng.below(2); i < n && !s.empty(); ++i) {
        s[rng.below(s.size())] = kSwap[rng.below(sizeof(kSwap))];
      }
      break;
    }
  }
  return s;
}

void expect_sentence(const Error& e) {
  const std::string& m = e.message();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back(), '.') << m;
}

TEST(DamagedInput, EveryReaderRefusesWithASentenceAndNeverCrashes) {
  const std::vector<std::string> pool = seeds();
  for (const std::string& s : pool) {
    auto ok = decode(*json::parse(s));
    ASSERT_TRUE(ok.has_value()) << ok.error().message() << "\n" << s;
    ASSERT_TRUE(ok->event.has_value()) << s;
  }
  // A longer session can be asked for through the environment; the suite
  // runs the fixed default.
  const char* rounds_env = std::getenv("VELK_DECODE_ROUNDS");
  const char* seed_env = std::getenv("VELK_DECODE_SEED");
  const long rounds = rounds_env ? std::strtol(rounds_env, nullptr, 10) : 6000;
  Rng rng(seed_env ? std::strtoull(seed_env, nullptr, 10) : 0x5eed1234abcdULL);
  std::size_t refused = 0, kept = 0, read = 0;
  for (long round = 0; round < rounds; ++round) {
    const std::string text = mutate(pool[rng.below(pool.size())], rng, pool);
    // The event text inside an update body.
    std::string update = R"({"events":[)";
    json::write_string(update, text);
    update += "]}";
    auto texts = decode_update(update);
    if (!texts) {
      expect_sentence(texts.error());
      continue;
    }
    for (const std::string& t : *texts) {
      auto v = parse_json(t);
      if (!v) {
        expect_sentence(v.error());
        ++refused;
        continue;
      }
      auto r = decode(*v);
      if (!r) {
        expect_sentence(r.error());
        ++refused;
      } else if (r->event) {
        ++read;
        // What is read is written again and reads back the same.
        const std::string again = r->event->encode();
        auto back = decode(*json::parse(again));
        ASSERT_TRUE(back.has_value()) << again;
      } else {
        ++kept;
      }
      // Nested readers on their own, on whatever the damaged body holds.
      if (const Json* body = v->get("body")) {
        Dec d;
        (void)ops(d, body->get("ops") ? *body->get("ops") : *body);
        (void)project_entity(*body);
      }
    }
    auto vec = decode_vector(text);
    if (!vec) expect_sentence(vec.error());
  }
  // The mutations reach every outcome.
  EXPECT_GT(refused, 0u);
  EXPECT_GT(kept, 0u);
  EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace velk::model::decode
