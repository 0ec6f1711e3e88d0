#pragma once
// Plug-in types for the core tests: a source whose samples are a function of
// the timeline position, a gain, a fixed latency of either sign, a note
// generator and a recorder of what each render call was given.

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/engine.hpp"
#include "velk/engine/core/graph_builder.hpp"
#include "velk/engine/core/node_player.hpp"
#include "velk/engine/core/plugin.hpp"
#include "velk/engine/core/plugin_manager.hpp"
#include "velk/engine/core/track.hpp"

namespace velk::engine::core::testing {

// The source's sample at timeline sample s on channel c, at amplitude a.
inline float sourceSample(std::int64_t s, int c, float a) {
  const float ramp = static_cast<float>(s % 997 + 1) / 997.0f;
  return (c == 0 ? a : -a) * ramp;
}

// Counts lifecycle calls; every fake derives from it.
class CountingPlugin : public Plugin {
 public:
  void initialise(const PluginInitialisationInfo&) override { ++initialised; }
  void initialiseWithoutStopping(const PluginInitialisationInfo&) override {
    ++initialisedWithoutStopping;
  }
  void deinitialise() override { ++deinitialised; }
  int initialised = 0;
  int initialisedWithoutStopping = 0;
  int deinitialised = 0;
  static inline std::atomic<int> alive{0};
  explicit CountingPlugin(const PluginCreationInfo& info, int) : Plugin(info) { ++alive; }
  ~CountingPlugin() override { --alive; }
};

inline std::int64_t firstSample(const PluginRenderContext& rc, double rate) {
  return std::llround(rc.editTime.getStart() * rate);
}

class SourcePlugin final : public CountingPlugin {
 public:
  static inline const char* const xmlTypeName = "testsource";
  explicit SourcePlugin(const PluginCreationInfo& info) : CountingPlugin(info, 0) {}
  juce::String getName() const override { return "Source"; }
  juce::String getPluginType() override { return xmlTypeName; }
  bool producesAudioWhenNoAudioInput() override { return true; }
  void applyToBuffer(const PluginRenderContext& rc) override {
    const std::int64_t s0 = firstSample(rc, getSampleRate());
    for (int c = 0; c < 2; ++c) {
      float* d = rc.destBuffer->getWritePointer(c, rc.bufferStartSample);
      for (int i = 0; i < rc.bufferNumSamples; ++i) d[i] += sourceSample(s0 + i, c, amplitude);
    }
  }
  float amplitude = 0.5f;
};

class GainPlugin final : public CountingPlugin {
 public:
  static inline const char* const xmlTypeName = "testgain";
  explicit GainPlugin(const PluginCreationInfo& info) : CountingPlugin(info, 0) {}
  juce::String getName() const override { return "Gain"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void applyToBuffer(const PluginRenderContext& rc) override {
    rc.destBuffer->applyGain(rc.bufferStartSample, rc.bufferNumSamples, gain.load());
  }
  std::atomic<float> gain{1.0f};
};

// Reports `latency` samples; a positive latency really delays the signal,
// a negative one (a tap) passes it through.
class LatencyPlugin final : public CountingPlugin {
 public:
  static inline const char* const xmlTypeName = "testlatency";
  explicit LatencyPlugin(const PluginCreationInfo& info) : CountingPlugin(info, 0) {}
  juce::String getName() const override { return "Latency"; }
  juce::String getPluginType() override { return xmlTypeName; }
  double getLatencySeconds() override {
    ++latencyAsked;
    return latency / getSampleRate();
  }
  void initialise(const PluginInitialisationInfo& info) override {
    CountingPlugin::initialise(info);
    ring.setSize(2, std::max(1, latency));
    ring.clear();
    pos = 0;
  }
  void applyToBuffer(const PluginRenderContext& rc) override {
    if (latency <= 0) return;
    for (int i = 0; i < rc.bufferNumSamples; ++i) {
      for (int c = 0; c < 2; ++c) {
        float& x = rc.destBuffer->getWritePointer(c)[rc.bufferStartSample + i];
        const float delayed = ring.getSample(c, pos);
        ring.setSample(c, pos, x);
        x = delayed;
      }
      pos = (pos + 1) % latency;
    }
  }
  int latency = 0;
  int latencyAsked = 0;
  juce::AudioBuffer<float> ring;
  int pos = 0;
};

// A note-on at every multiple of `period` timeline samples, with its own id.
class NotePlugin final : public CountingPlugin {
 public:
  static inline const char* const xmlTypeName = "testnotes";
  explicit NotePlugin(const PluginCreationInfo& info)
      : CountingPlugin(info, 0), sourceId(renderMidi::RecoveryChannels::newSource()) {}
  juce::String getName() const override { return "Notes"; }
  juce::String getPluginType() override { return xmlTypeName; }
  bool takesMidiInput() override { return true; }
  void applyToBuffer(const PluginRenderContext& rc) override {
    const double rate = getSampleRate();
    const std::int64_t s0 = firstSample(rc, rate);
    for (int i = 0; i < rc.bufferNumSamples; ++i) {
      if ((s0 + i) % period != 0) continue;
      const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(60 + (s0 + i) / period % 12),
                                  100};
      rc.bufferForMidiMessages->append(MidiMessageWithSource::fromBytes(on, 0, sourceId),
                                       rc.midiBufferOffset + i / rate, sourceId);
    }
  }
  std::int64_t period = 100;
  std::uint32_t sourceId;
};

// Keeps what each render call was given (storage reserved up front).
class RecorderPlugin final : public CountingPlugin {
 public:
  static inline const char* const xmlTypeName = "testrecorder";
  struct Call {
    std::int64_t firstSample;
    int numSamples;
    bool playing;
    bool rendering;
    int midiCount;
    double firstMidiTime;
  };
  explicit RecorderPlugin(const PluginCreationInfo& info) : CountingPlugin(info, 0) {
    calls.reserve(1 << 16);
  }
  juce::String getName() const override { return "Recorder"; }
  juce::String getPluginType() override { return xmlTypeName; }
  bool takesMidiInput() override { return true; }
  void applyToBuffer(const PluginRenderContext& rc) override {
    if (calls.size() == calls.capacity()) return;
    const MidiMessageArray& m = *rc.bufferForMidiMessages;
    calls.push_back(Call{firstSample(rc, getSampleRate()), rc.bufferNumSamples, rc.isPlaying,
                         rc.isRendering, m.size(), m.isEmpty() ? -1.0 : m[0].timestamp});
  }
  std::vector<Call> calls;
};

inline void registerFakes(Engine& engine) {
  auto& m = engine.getPluginManager();
  m.createBuiltInType<SourcePlugin>();
  m.createBuiltInType<GainPlugin>();
  m.createBuiltInType<LatencyPlugin>();
  m.createBuiltInType<NotePlugin>();
  m.createBuiltInType<RecorderPlugin>();
}

// An engine with the fakes, a message thread (this one) and a log sink.
class CoreFixture {
 public:
  CoreFixture()
      : folder_(juce::File::createTempFile("velk-core")),
        engine_(makeEngine()),
        edit_(Edit::createEmptyEdit(*engine_)) {
    edit_->setLogSink([this](std::string_view line) { logLines.emplace_back(line); });
  }
  ~CoreFixture() {
    edit_.reset();
    engine_.reset();
    folder_.deleteRecursively();
  }

  Engine& engine() { return *engine_; }
  Edit& edit() { return *edit_; }

  AudioTrack& addTrack(const char* name) {
    auto tracks = edit_->getAudioTracks();
    AudioTrack* t = edit_->insertNewAudioTrack({nullptr, tracks.empty() ? nullptr : tracks.back()});
    t->setName(name);
    return *t;
  }

  template <class T>
  T& add(AudioTrack& track, int index = -1) {
    Plugin::Ptr p = edit_->getPluginCache().createNewPlugin(T::xmlTypeName, {});
    track.getPluginList().insertPlugin(p, index);
    return static_cast<T&>(*p);
  }

  // Plays the Edit's graph from `start` for n samples in blocks of `block`.
  juce::AudioBuffer<float> render(std::int64_t start, int n, int block = 256,
                                  double rate = 44100.0) {
    auto graph = buildGraph(*edit_, CreateNodeParams{rate, block, true, false, true});
    PlayHead head;
    head.overridePosition(start);
    head.play();
    return play(*graph, head, n, block, rate);
  }

  static juce::AudioBuffer<float> play(Graph& graph, PlayHead& head, int n, int block,
                                       double rate) {
    NodePlayer player;
    juce::AudioBuffer<float> out(2, n);
    juce::AudioBuffer<float> scratch(2, block);
    for (int done = 0; done < n; done += block) {
      const int k = std::min(block, n - done);
      player.process(&graph, head, scratch, k, rate, true, nullptr);
      for (int c = 0; c < 2; ++c) out.copyFrom(c, done, scratch, c, 0, k);
    }
    return out;
  }

  std::vector<std::string> logLines;

 private:
  std::unique_ptr<Engine> makeEngine() {
    folder_.deleteFile();
    folder_.createDirectory();
    auto e = std::make_unique<Engine>(EngineStorage{"velk-engine", folder_}, EngineBehaviour{});
    registerFakes(*e);
    return e;
  }

  juce::ScopedJuceInitialiser_GUI juce_;
  juce::File folder_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Edit> edit_;
};

}  // namespace velk::engine::core::testing
