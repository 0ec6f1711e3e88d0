// 16 MIDI tracks, each a note source playing 8-note chords into a synth,
// rendered offline for 3 minutes at 48 kHz on one thread: through the graph
// and player, and as the bare loop of the same synths called directly and
// summed (the floor the graph's overhead is measured against). Counter:
// realtime factor (audio seconds per wall second).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../core/fake_plugins.hpp"
#include "note_source.hpp"
#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/devices/synth.hpp"

namespace velk::engine {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSeconds = 180;
constexpr int kTracks = 16;

// One 8-note chord a second, held for 0.9 s, for the whole song.
std::string chords() {
  const int pitches[] = {48, 52, 55, 59, 62, 65, 69, 72};
  std::string notes;
  for (int s = 0; s < kSeconds; ++s) {
    for (const int p : pitches) notes += std::to_string(p + s % 5) + ":" + std::to_string(s) + ":0.9:100,";
  }
  return notes;
}

struct Song {
  core::testing::CoreFixture f;
  std::atomic<std::uint64_t> blocks{0};
  Retirer retirer{blocks};
  std::vector<core::Plugin::Ptr> plugins;  // per track: notes, synth

  Song() {
    testing::registerNoteSource(f.engine(), chords());
    registerPluginTypes(f.engine());
    protocol::DeviceNode node;
    node.processor = protocol::BuiltinProcessor{.type = protocol::BuiltinType::Synth};
    node.params["voices"] = 1.0;  // 8 voices
    node.params["level"] = 0.5;
    for (int t = 0; t < kTracks; ++t) {
      core::AudioTrack& track = f.addTrack("t");
      plugins.push_back(&f.add<testing::NoteSource>(track));
      auto& synth = f.add<SynthPlugin>(track);
      synth.publish(versionsOf(synthFrameOf(node), {}, {}), retirer);
      plugins.push_back(&synth);
    }
  }
};

void BM_SynthGraphRender(benchmark::State& state) {
  Song song;
  const auto total = static_cast<std::int64_t>(kRate * kSeconds);
  for (auto _ : state) {
    auto graph = core::buildGraph(song.f.edit(), core::CreateNodeParams{kRate, kBlock, true, false, true});
    core::PlayHead head;
    head.play();
    core::NodePlayer player;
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

// The same note sources and synths called directly, each track into its
// buffer, summed into a master buffer.
void BM_SynthBareLoop(benchmark::State& state) {
  Song song;
  const auto total = static_cast<std::int64_t>(kRate * kSeconds);
  for (auto& p : song.plugins) p->baseClassInitialise({0.0, kRate, kBlock});
  juce::AudioBuffer<float> track(2, kBlock);
  juce::AudioBuffer<float> master(2, kBlock);
  core::MidiMessageArray midi;
  for (auto _ : state) {
    for (auto& p : song.plugins) p->reset();
    for (std::int64_t done = 0; done < total; done += kBlock) {
      master.clear();
      const juce::Range<double> time{done / kRate, (done + kBlock) / kRate};
      for (std::size_t t = 0; t < static_cast<std::size_t>(kTracks); ++t) {
        track.clear();
        midi.clear();
        core::PluginRenderContext rc;
        rc.destBuffer = &track;
        rc.bufferNumSamples = kBlock;
        rc.bufferForMidiMessages = &midi;
        rc.editTime = time;
        rc.isPlaying = true;
        rc.isRendering = true;
        song.plugins[2 * t]->applyToBuffer(rc);
        song.plugins[2 * t + 1]->applyToBuffer(rc);
        for (int c = 0; c < 2; ++c) master.addFrom(c, 0, track, c, 0, kBlock);
      }
    }
    benchmark::DoNotOptimize(master.getSample(0, 0));
  }
  for (auto& p : song.plugins) p->baseClassDeinitialise();
  state.counters["realtime_factor"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SynthBareLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SynthGraphRender)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace velk::engine
