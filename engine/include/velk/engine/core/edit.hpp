#pragma once
// The playback model: tracks with plug-in lists and outputs, one tempo and
// one time signature, the transport and the modifier timers. It owns no
// clips, automation or undo: the engine projects its own song into it.

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velk/engine/core/modifier_timer.hpp"
#include "velk/engine/core/track.hpp"

namespace velk::engine::core {

class Engine;
class PluginCache;
class TransportControl;

// One tempo and one time signature. The audio thread reads them as atomics;
// writing them never moves the play head.
class TempoSequence {
 public:
  void setBpm(double bpm) noexcept { bpm_.store(bpm, std::memory_order_release); }
  double getBpm() const noexcept { return bpm_.load(std::memory_order_acquire); }
  // The tempo in force at `seconds`: with one entry, that entry's.
  double getBpmAt(double /*seconds*/) const noexcept { return getBpm(); }
  void setTimeSignature(int numerator, int denominator) noexcept {
    numerator_.store(numerator, std::memory_order_release);
    denominator_.store(denominator, std::memory_order_release);
  }
  int getNumerator() const noexcept { return numerator_.load(std::memory_order_acquire); }
  int getDenominator() const noexcept { return denominator_.load(std::memory_order_acquire); }
  double beatsToSeconds(double beats) const noexcept { return beats * 60.0 / getBpm(); }
  double secondsToBeats(double seconds) const noexcept { return seconds * getBpm() / 60.0; }

 private:
  std::atomic<double> bpm_{120.0};
  std::atomic<int> numerator_{4};
  std::atomic<int> denominator_{4};
};

class Edit : private juce::AsyncUpdater {
 public:
  enum class EditRole : std::uint8_t { forEditing, forRendering };

  Edit(Engine& engine, EditRole role = EditRole::forEditing);
  ~Edit() override;
  Edit(const Edit&) = delete;
  Edit& operator=(const Edit&) = delete;

  static std::unique_ptr<Edit> createEmptyEdit(Engine& engine);

  Engine& engine;
  juce::ValueTree state;
  TempoSequence tempoSequence;

  // Tracks, in order.
  std::vector<AudioTrack*> getAudioTracks() const;
  AudioTrack* findTrackById(std::uint64_t id) const noexcept;
  // Null when the track limit is reached.
  AudioTrack* insertNewAudioTrack(TrackInsertPoint point, void* selectionManager = nullptr,
                                  bool addDefaultPlugins = false);
  void deleteTrack(AudioTrack* track);
  // A limit on the number of tracks, for tests of the failure path.
  void setTrackLimitForTests(int limit) noexcept { trackLimit_ = limit; }

  PluginCache& getPluginCache() noexcept { return *pluginCache_; }
  TransportControl& getTransport() noexcept { return *transport_; }

  // Asks for a new playback graph; requests coalesce into one rebuild on the
  // message thread. The old graph plays until the new one is live.
  void restartPlayback();
  // Rebuilds now when a rebuild is pending.
  void dispatchPendingUpdatesSynchronously();
  bool isRestartPending() const noexcept { return restartPending_; }

  // Timers called once per device block before the graph runs (at most 16).
  void addModifierTimer(ModifierTimer& timer);
  void removeModifierTimer(ModifierTimer& timer);
  // Audio thread: calls every registered timer.
  void updateModifierTimers(double editTime, int numSamples) noexcept;

  // While one exists the live playback context is released for an offline
  // render; it is allocated again when the last one goes.
  class ScopedRenderStatus {
   public:
    ScopedRenderStatus(Edit& edit, bool shouldReallocateOnDestruction = true);
    ~ScopedRenderStatus();
    ScopedRenderStatus(const ScopedRenderStatus&) = delete;
    ScopedRenderStatus& operator=(const ScopedRenderStatus&) = delete;

   private:
    Edit& edit_;
    bool reallocate_;
  };
  bool isRendering() const noexcept { return renderCount_ > 0; }

  // Where the builder writes its diagnostics line (without the program
  // prefix); the default writes to standard error.
  void setLogSink(std::function<void(std::string_view)> sink) { logSink_ = std::move(sink); }
  void log(std::string_view line);
  // Lines are logged only when they differ from the last one of that kind.
  std::string& lastCycleReport() noexcept { return lastCycleReport_; }

 private:
  friend class AudioTrack;
  void handleAsyncUpdate() override;

  EditRole role_;
  std::unique_ptr<PluginCache> pluginCache_;
  std::vector<std::unique_ptr<AudioTrack>> tracks_;
  std::uint64_t nextTrackId_ = 1;
  int trackLimit_ = std::numeric_limits<int>::max();
  bool restartPending_ = false;
  int renderCount_ = 0;
  std::array<std::atomic<ModifierTimer*>, 16> timers_{};
  std::function<void(std::string_view)> logSink_;
  std::string lastCycleReport_;
  std::unique_ptr<TransportControl> transport_;
};

}  // namespace velk::engine::core
