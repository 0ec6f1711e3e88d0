// The offline render of a song the size of a real one: 16 audio tracks, each
// playing 15-second WAV files back to back for 3 minutes through its fixed
// devices (clip player, utility as the fader, meter), with post-fader sends
// to two return tracks. The song goes through the projection and the offline
// renderer, as "graph.load" and "render" take it. Like the session, the bench
// registers no device types, so the projection places its own utility, tap
// and meter plug-ins.
//
// The floor it is measured against reads the same files with JUCE readers and
// sums them, nothing else. Counters: realtime_factor (audio seconds per wall
// second, one core).
//
// The source files are written into a temporary folder once, at the first
// benchmark, and removed when the program ends.

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/engine.hpp"
#include "velk/engine/core/renderer.hpp"
#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/projection/projection.hpp"
#include "velk/engine/render/render.hpp"

namespace velk::engine {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kTracks = 16;
constexpr int kFileSeconds = 15;
constexpr int kSongSeconds = 180;
constexpr int kClipsPerTrack = kSongSeconds / kFileSeconds;
constexpr double kTempo = 120.0;  // two beats a second
constexpr double kBeatsPerSecond = kTempo / 60.0;

// The source files and an engine with the song projected into its edit.
class Song {
 public:
  Song() {
    folder_ = juce::File::createTempFile("velk-render-bench");
    folder_.createDirectory();
    storage_ = folder_.getChildFile("engine");
    storage_.createDirectory();
    for (int t = 0; t < kTracks; ++t) {
      files_.push_back(folder_.getChildFile("track" + juce::String(t) + ".wav"));
      writeSource(files_.back(), t);
    }
    engine_ = std::make_unique<core::Engine>(
        core::EngineStorage{.applicationName = "velk-engine", .folder = storage_},
        core::EngineBehaviour{});
    registerPluginTypes(*engine_);
    edit_ = core::Edit::createEmptyEdit(*engine_);
    projection_ = std::make_unique<Projection>(
        *edit_, [this](const protocol::Message&) { ++messages_; }, clock_);
    projection_->sync(graph());
  }

  ~Song() {
    projection_.reset();
    edit_.reset();
    engine_.reset();
    folder_.deleteRecursively();
  }

  core::Edit& edit() { return *edit_; }
  Projection& projection() { return *projection_; }
  const std::vector<juce::File>& files() const { return files_; }
  juce::File output() const { return folder_.getChildFile("mix.wav"); }
  int messages() const { return messages_; }

 private:
  // A 24-bit stereo WAV of two quiet sines, different on every track.
  static void writeSource(const juce::File& file, int track) {
    const int length = static_cast<int>(kRate) * kFileSeconds;
    juce::AudioBuffer<float> buffer(2, length);
    const double left = 2.0 * M_PI * (110.0 + 37.0 * track) / kRate;
    const double right = 2.0 * M_PI * (220.0 + 53.0 * track) / kRate;
    for (int i = 0; i < length; ++i) {
      buffer.setSample(0, i, static_cast<float>(0.05 * std::sin(left * i)));
      buffer.setSample(1, i, static_cast<float>(0.05 * std::sin(right * i)));
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), kRate, 2, 24, {}, 0));
    if (writer == nullptr) throw std::runtime_error("cannot write the bench's source files");
    stream.release();
    writer->writeFromAudioSampleBuffer(buffer, 0, length);
  }

  protocol::Graph graph() const {
    protocol::Graph g;
    g.song =
        protocol::Song{.tempo = kTempo, .numerator = 4, .denominator = 4, .swing = std::nullopt};
    const double clipBeats = kFileSeconds * kBeatsPerSecond;
    for (int t = 0; t < kTracks; ++t) {
      const std::string id = "t" + std::to_string(t);
      protocol::TrackNode track;
      track.id = id;
      track.gain = 0.8;
      track.sends = {protocol::Send{.to = "r1", .gain = 0.3, .envelope = {}},
                     protocol::Send{.to = "r2", .gain = 0.2, .envelope = {}}};
      g.tracks.push_back(track);
      const std::string path = files_[static_cast<std::size_t>(t)].getFullPathName().toStdString();
      for (int c = 0; c < kClipsPerTrack; ++c) {
        protocol::ClipNode clip;
        clip.id = id + "c" + std::to_string(c);
        clip.track = id;
        clip.placement = protocol::ArrangementPlacement{.start = c * clipBeats};
        clip.length = clipBeats;
        protocol::AudioContent content;
        content.file = protocol::Blob{.hash = id, .path = path};
        clip.content = content;
        g.clips.push_back(clip);
      }
    }
    for (const char* id : {"r1", "r2"}) {
      protocol::TrackNode r;
      r.id = id;
      r.kind = protocol::TrackKind::Return;
      g.tracks.push_back(r);
    }
    return g;
  }

  // JUCE starts with the song and is never shut down: the song lives in a
  // static, and JUCE's shutdown list is gone by the time it is destroyed.
  struct Juce {
    Juce() { juce::initialiseJuce_GUI(); }
  } juce_;
  juce::File folder_;
  juce::File storage_;
  std::vector<juce::File> files_;
  std::unique_ptr<core::Engine> engine_;
  std::unique_ptr<core::Edit> edit_;
  BarClock clock_;
  std::unique_ptr<Projection> projection_;
  int messages_ = 0;
};

Song& song() {
  static Song s;
  return s;
}

void countRealtime(benchmark::State& state) {
  state.counters["realtime_factor"] = benchmark::Counter(
      static_cast<double>(kSongSeconds) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

// The whole "render" path: the render graph, the clip voices reading the
// files, the devices, the sends and returns, and the 32-bit WAV written.
void BM_ProjectedRenderToWav(benchmark::State& state) {
  Song& s = song();
  if (const auto playable = s.projection().playable(); !playable) {
    state.SkipWithError(playable.error().text.c_str());
    return;
  }
  for (auto _ : state) {
    core::Edit::ScopedRenderStatus status(s.edit());
    core::Renderer::Parameters params(s.edit());
    params.destFile = s.output();
    params.bitDepth = 32;
    params.sampleRateForAudio = kRate;
    params.blockSizeForAudio = kBlock;
    params.time = {0.0, static_cast<double>(kSongSeconds)};
    core::Renderer::RenderTask task("render", params, [] { return false; });
    while (task.runJob() == core::Renderer::RenderTask::JobStatus::jobNeedsRunningAgain) {
    }
    if (task.getErrorMessage().isNotEmpty()) {
      state.SkipWithError(task.getErrorMessage().toRawUTF8());
      return;
    }
  }
  countRealtime(state);
  // A silent render would measure nothing: its peak shows that it sounded.
  if (const auto levels = levelsOf(s.output(), [] { return false; })) {
    state.counters["peak"] = levels->peak;
  }
  state.counters["engine_messages"] = s.messages();
}

// The same render graph played into a buffer: the render without the file
// it writes.
void BM_ProjectedRenderGraphOnly(benchmark::State& state) {
  Song& s = song();
  const auto total = static_cast<std::int64_t>(kRate) * kSongSeconds;
  for (auto _ : state) {
    core::Edit::ScopedRenderStatus status(s.edit());
    auto made = core::Renderer::createNodeForEdit(s.edit(), kRate, kBlock, true, false);
    made.playHead->overridePosition(0);
    made.playHead->play();
    core::NodePlayer player;
    juce::AudioBuffer<float> out(2, kBlock);
    float sum = 0.0f;
    for (std::int64_t done = 0; done < total; done += kBlock) {
      const int n = static_cast<int>(std::min<std::int64_t>(kBlock, total - done));
      player.process(made.graph.get(), *made.playHead, out, n, kRate, true, nullptr);
      sum += out.getSample(0, 0);
    }
    benchmark::DoNotOptimize(sum);
  }
  countRealtime(state);
}

// The floor: one JUCE reader per file, each block read from every file at
// the song position (looping the file as the clips do) and summed.
void BM_BareReadAndMix(benchmark::State& state) {
  Song& s = song();
  juce::AudioFormatManager formats;
  formats.registerBasicFormats();
  std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
  for (const auto& file : s.files()) readers.emplace_back(formats.createReaderFor(file));
  const auto total = static_cast<std::int64_t>(kRate) * kSongSeconds;
  juce::AudioBuffer<float> mix(2, kBlock);
  juce::AudioBuffer<float> one(2, kBlock);
  for (auto _ : state) {
    float sum = 0.0f;
    for (std::int64_t done = 0; done < total; done += kBlock) {
      const int n = static_cast<int>(std::min<std::int64_t>(kBlock, total - done));
      mix.clear();
      for (auto& reader : readers) {
        const std::int64_t length = reader->lengthInSamples;
        std::int64_t pos = done % length;
        int filled = 0;
        while (filled < n) {
          const int part = static_cast<int>(std::min<std::int64_t>(n - filled, length - pos));
          reader->read(&one, filled, part, pos, true, true);
          filled += part;
          pos = 0;
        }
        for (int ch = 0; ch < 2; ++ch) mix.addFrom(ch, 0, one, ch, 0, n);
      }
      sum += mix.getSample(0, 0);
    }
    benchmark::DoNotOptimize(sum);
  }
  countRealtime(state);
}

BENCHMARK(BM_BareReadAndMix)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ProjectedRenderGraphOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ProjectedRenderToWav)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace velk::engine
