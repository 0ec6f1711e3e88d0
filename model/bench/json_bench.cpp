// Parse and write speed of the JSON layer on a song-like document of about
// 10 MB (tracks, devices, clips and many notes). The document is also saved
// to a file (VELK_BENCH_SONG, else /tmp/velk-bench-song.json) so that
// model/bench/js_parse_write.js can time JavaScript's JSON.parse and
// JSON.stringify on the same bytes.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "velk/model/json.hpp"

namespace json = velk::model::json;
using json::Json;
using json::Text;

namespace {

// A small deterministic generator (xorshift64*), so every run has the same bytes.
struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ULL;
  std::uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1DULL;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

std::string id(Rng& r, std::uint64_t n) { return fmt::format("{:016x}.{}", r.next(), n); }

Json text(std::string_view s) { return Json(Text::from(s)); }

// About 10 MB of model-like JSON: mostly note objects, as in a real song.
std::string make_song() {
  Rng r;
  const char* names[] = {"Kick",
                         "Snare",
                         "Hi-hat",
                         "Bass",
                         "Lead",
                         "Pad",
                         "Vocals \xE2\x80\x93 take 2",
                         "Strings",
                         "Arp",
                         "FX \xF0\x9F\x8E\xB9"};
  Json::Array tracks, devices, clips, notes;
  std::uint64_t counter = 0;
  for (int t = 0; t < 48; ++t) {
    const std::string track = id(r, counter++);
    tracks.push_back(Json::obj({{"kind", text("track")},
                                {"id", text(track)},
                                {"name", text(names[t % 10])},
                                {"order", text(fmt::format("a{}.{:022}", t, r.next() % 1000))},
                                {"volume", Json(r.unit() * 2 - 1)}}));
    for (int d = 0; d < 4; ++d) {
      Json::Object params;
      for (int p = 0; p < 12; ++p) {
        params.emplace_back(Text::from(fmt::format("param{}", p)), Json(r.unit()));
      }
      params.emplace_back(Text::from("3"), Json(r.below(128)));
      params.emplace_back(Text::from("1"), Json(r.below(128)));
      devices.push_back(Json::obj({{"kind", text("device")},
                                   {"id", text(id(r, counter++))},
                                   {"trackId", text(track)},
                                   {"processor", text("builtin:eq8")},
                                   {"params", Json(std::move(params))}}));
    }
    for (int c = 0; c < 24; ++c) {
      const std::string clip = id(r, counter++);
      clips.push_back(Json::obj({{"kind", text("midiClip")},
                                 {"id", text(clip)},
                                 {"trackId", text(track)},
                                 {"start", Json(c * 16)},
                                 {"length", Json(16)}}));
      for (int n = 0; n < 50; ++n) {
        notes.push_back(Json::obj({{"kind", text("note")},
                                   {"id", text(id(r, counter++))},
                                   {"clipId", text(clip)},
                                   {"pitch", Json(36 + r.below(60))},
                                   {"start", Json(r.below(64) * 0.25)}}));
        auto& last = *notes.back().as_object_mut();
        last.emplace_back(Text::from("length"), Json(0.125 + r.unit()));
        last.emplace_back(Text::from("velocity"), Json(r.below(128) / 127.0));
        last.emplace_back(Text::from("muted"), Json(r.below(10) == 0));
      }
    }
  }
  Json song = Json::obj({{"version", Json(46)},
                         {"id", text(id(r, counter++))},
                         {"name", text("Benchmark song \xC3\xA9t\xC3\xA9")},
                         {"tempo", Json(123.5)},
                         {"tracks", Json(std::move(tracks))}});
  auto& o = *song.as_object_mut();
  o.emplace_back(Text::from("devices"), Json(std::move(devices)));
  o.emplace_back(Text::from("clips"), Json(std::move(clips)));
  o.emplace_back(Text::from("notes"), Json(std::move(notes)));
  return song.write();
}

const std::string& song() {
  static const std::string s = [] {
    std::string doc = make_song();
    const char* env = std::getenv("VELK_BENCH_SONG");
    const std::string path = env ? env : "/tmp/velk-bench-song.json";
    const std::string tmp = path + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
      const bool ok = std::fwrite(doc.data(), 1, doc.size(), f) == doc.size();
      if (std::fclose(f) == 0 && ok) std::rename(tmp.c_str(), path.c_str());
    }
    return doc;
  }();
  return s;
}

void BM_Parse(benchmark::State& state) {
  const std::string& doc = song();
  for (auto _ : state) {
    auto j = json::parse(doc);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  const std::string& doc = song();
  const Json j = *json::parse(doc);
  for (auto _ : state) {
    std::string out = j.write();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

// The figure to hold against JSON.parse + JSON.stringify: parse, write, free.
void BM_ParseWrite(benchmark::State& state) {
  const std::string& doc = song();
  for (auto _ : state) {
    std::string out = json::parse(doc)->write();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ParseWrite)->Unit(benchmark::kMillisecond);

void BM_Clone(benchmark::State& state) {
  const Json j = *json::parse(song());
  for (auto _ : state) {
    Json c = j.clone();
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Clone)->Unit(benchmark::kMillisecond);

}  // namespace
