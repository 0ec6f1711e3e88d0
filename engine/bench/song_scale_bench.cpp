// A song of many plain audio tracks through the real engine program: the
// time of "graph.load", of a "graph.update" that moves the tempo, and of a
// one-beat "render", at 1,000 and 10,000 tracks. Every per-track step of the
// engine must be indexed, so the 10,000-track figures stay within about ten
// times the 1,000-track ones. Counters: load_ms, update_ms, render_ms (wall
// milliseconds of each command, reply included).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/engine_process.hpp"

namespace velk::engine {
namespace {

using testing::EngineProcess;
using Clock = std::chrono::steady_clock;

boost::json::object songOf(int tempo) {
  return {{"tempo", tempo}, {"numerator", 4}, {"denominator", 4}, {"swing", nullptr}};
}

boost::json::value graphOf(int tracks) {
  boost::json::array list;
  for (int i = 0; i < tracks; ++i) {
    list.push_back(boost::json::object{{"id", "t" + std::to_string(i)},
                                       {"kind", "audio"},
                                       {"midiOut", nullptr},
                                       {"output", nullptr},
                                       {"gain", 1},
                                       {"pan", 0},
                                       {"muted", false},
                                       {"sends", boost::json::array{}},
                                       {"chain", boost::json::array{}},
                                       {"swing", nullptr}});
  }
  return boost::json::object{{"song", songOf(120)},
                             {"tracks", std::move(list)},
                             {"clips", boost::json::array{}},
                             {"devices", boost::json::array{}}};
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sends one command and waits for its reply; fails the benchmark on an error.
double timed(benchmark::State& state, EngineProcess& engine, std::string_view type,
             boost::json::object fields) {
  const auto start = Clock::now();
  const auto error = engine.call(type, std::move(fields), std::chrono::minutes(10));
  const double ms = msSince(start);
  if (!error.is_null()) state.SkipWithError((std::string(type) + " failed").c_str());
  return ms;
}

void BM_SongScale(benchmark::State& state) {
  const int tracks = static_cast<int>(state.range(0));
  const auto graph = graphOf(tracks);
  for (auto _ : state) {
    EngineProcess engine;
    if (!engine.await("hello") || !engine.init().is_null()) {
      state.SkipWithError("the engine did not start");
      return;
    }
    state.counters["load_ms"] =
        timed(state, engine, "graph.load",
              {{"revision", 1}, {"graph", graph}, {"pending", boost::json::array{}}});
    const boost::json::object now{{"song", songOf(90)},
                                  {"put",
                                   {{"tracks", boost::json::array{}},
                                    {"clips", boost::json::array{}},
                                    {"devices", boost::json::array{}}}},
                                  {"remove",
                                   {{"tracks", boost::json::array{}},
                                    {"clips", boost::json::array{}},
                                    {"devices", boost::json::array{}}}},
                                  {"order", nullptr}};
    state.counters["update_ms"] =
        timed(state, engine, "graph.update", {{"revision", 2}, {"now", now}, {"nextBar", nullptr}});
    const std::string out = engine.folder() + "/beat.wav";
    state.counters["render_ms"] = timed(state, engine, "render",
                                        {{"path", out},
                                         {"start", 0},
                                         {"length", 1},
                                         {"sampleRate", 48000},
                                         {"format", "wav"},
                                         {"mutedRows", boost::json::array{}}});
    std::filesystem::remove(out);
  }
}
BENCHMARK(BM_SongScale)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velk::engine
