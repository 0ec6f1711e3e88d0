// 16 tracks, each a source and three gain or filter plug-ins, rendered
// offline for 60 s: through the graph and player, and as the bare loop of the
// same plug-ins' processing (the floor the player's overhead is measured
// against). Counters: realtime factor (audio seconds per wall second).

#include <benchmark/benchmark.h>

#include <chrono>

#include "fake_plugins.hpp"

namespace velk::engine::core {
namespace {

using testing::CoreFixture;
using testing::GainPlugin;
using testing::SourcePlugin;

class FilterPlugin final : public testing::CountingPlugin {
 public:
  static inline const char* const xmlTypeName = "benchfilter";
  explicit FilterPlugin(const PluginCreationInfo& info) : CountingPlugin(info, 0) {}
  juce::String getName() const override { return "Filter"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void applyToBuffer(const PluginRenderContext& rc) override {
    for (int c = 0; c < 2; ++c) {
      float* d = rc.destBuffer->getWritePointer(c, rc.bufferStartSample);
      float y = state[c];
      for (int i = 0; i < rc.bufferNumSamples; ++i) {
        y += 0.2f * (d[i] - y);
        d[i] = y;
      }
      state[c] = y;
    }
  }
  float state[2] = {0.0f, 0.0f};
};

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSeconds = 60;
constexpr int kTracks = 16;

void buildSong(CoreFixture& f) {
  f.engine().getPluginManager().createBuiltInType<FilterPlugin>();
  for (int t = 0; t < kTracks; ++t) {
    AudioTrack& track = f.addTrack("t");
    f.add<SourcePlugin>(track).amplitude = 0.05f;
    f.add<GainPlugin>(track).gain = 0.9f;
    f.add<FilterPlugin>(track);
    f.add<GainPlugin>(track).gain = 1.1f;
  }
}

void BM_GraphRender(benchmark::State& state) {
  CoreFixture f;
  buildSong(f);
  const auto total = static_cast<std::int64_t>(kRate * kSeconds);
  for (auto _ : state) {
    auto graph = buildGraph(f.edit(), CreateNodeParams{kRate, kBlock, true, false, true});
    PlayHead head;
    head.play();
    NodePlayer player;
    juce::AudioBuffer<float> out(2, kBlock);
    for (std::int64_t done = 0; done < total; done += kBlock) {
      player.process(graph.get(), head, out, kBlock, kRate, true, nullptr);
    }
    benchmark::DoNotOptimize(out.getSample(0, 0));
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// The same plug-ins called directly: per track a buffer, the chain in place,
// the sum into a master buffer.
void BM_BareLoop(benchmark::State& state) {
  CoreFixture f;
  buildSong(f);
  const auto total = static_cast<std::int64_t>(kRate * kSeconds);
  std::vector<Plugin::Ptr> plugins;
  for (AudioTrack* t : f.edit().getAudioTracks()) {
    for (const auto& p : t->getPluginList().getPlugins()) {
      p->baseClassInitialise({0.0, kRate, kBlock});
      plugins.push_back(p);
    }
  }
  juce::AudioBuffer<float> track(2, kBlock);
  juce::AudioBuffer<float> master(2, kBlock);
  for (auto _ : state) {
    for (std::int64_t done = 0; done < total; done += kBlock) {
      master.clear();
      const juce::Range<double> time{done / kRate, (done + kBlock) / kRate};
      for (std::size_t t = 0; t < static_cast<std::size_t>(kTracks); ++t) {
        track.clear();
        for (std::size_t k = 0; k < 4; ++k) {
          PluginRenderContext rc;
          rc.destBuffer = &track;
          rc.bufferNumSamples = kBlock;
          rc.editTime = time;
          rc.isPlaying = true;
          rc.isRendering = true;
          plugins[t * 4 + k]->applyToBuffer(rc);
        }
        for (int c = 0; c < 2; ++c) master.addFrom(c, 0, track, c, 0, kBlock);
      }
    }
    benchmark::DoNotOptimize(master.getSample(0, 0));
  }
  for (auto& p : plugins) p->baseClassDeinitialise();
  state.counters["realtime_factor"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GraphRender)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace velk::engine::core
