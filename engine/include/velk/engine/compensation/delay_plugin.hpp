#pragma once
// Latency compensation. Where signals meet (the master summing its tracks, a
// group summing its inputs, an aux bus summing its sends) every path must
// arrive with the same delay. The projection places a padding delay at each
// point where a path may have to wait: at the end of every track, before the
// aux return of a return track and in every route before its send. While the
// core builds a playback graph it asks every plug-in for its latency; the
// first padding delay asked computes the padding of every delay of the Edit
// (`findPaddings`) and each reports its own padding as its latency, so the
// paths meet balanced and the graph needs no delays of its own.
//
// When the new graph is prepared, `bindPaddings` stores each padding under
// that graph's version: a delay keeps the padding of the version that plays
// until the new graph starts, then crossfades to the new padding over 4 ms.
// Offline renders use the padding reported to the graph they render.
//
// The audio path never allocates: delay lines are made on the message thread
// (`reserve`) and published; the audio thread moves its history into the
// newest line.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "velk/engine/compensation/tap.hpp"
#include "velk/engine/core/plugin.hpp"
#include "velk/engine/playback/seq_record.hpp"

namespace velk::engine {

namespace core {
class Edit;
}

class BarClock;

class DelayPlugin final : public core::Plugin, public LatencyPadding {
 public:
  static inline const char* const xmlTypeName = "velkDelay";
  static constexpr std::size_t kVersions = 4;
  static constexpr int kPiece = 1024;      // samples per processing piece and line headroom
  static constexpr int kLeastLine = 8192;  // samples
  static constexpr double kFadeSeconds = 0.004;

  explicit DelayPlugin(const core::PluginCreationInfo& info);
  ~DelayPlugin() override;

  juce::String getName() const override { return "Delay"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void initialise(const core::PluginInitialisationInfo& info) override;
  void initialiseWithoutStopping(const core::PluginInitialisationInfo&) override {}
  void deinitialise() override {}
  bool producesAudioWhenNoAudioInput() override { return true; }
  int getNumOutputChannelsGivenInputs(int numInputChannels) override { return numInputChannels; }
  // Computes the paddings of the whole Edit when no fresh result waits for
  // this delay, then reports this delay's padding.
  double getLatencySeconds() override;
  void applyToBuffer(const core::PluginRenderContext& context) override;
  bool handlesMidi() const noexcept override { return false; }

  // The padding reported to the newest graph, in samples, and the rate.
  std::int32_t currentDelaySamples() const noexcept override {
    return reportedPadding_.load(std::memory_order_acquire);
  }
  double delaySampleRate() const noexcept override {
    return sampleRate_.load(std::memory_order_acquire);
  }

  // Message thread: the clock whose stamped graph number tells the version
  // that plays (null: always the reported padding).
  void setClock(const BarClock* clock) noexcept { clock_.store(clock, std::memory_order_seq_cst); }
  // Message thread: makes sure the newest line can delay by `samples`.
  void reserve(std::int32_t samples);
  // Message thread: the padding of graph version `version`.
  void setPadding(std::uint64_t version, std::int32_t padding);
  // The padding computed by the last path computation, in samples.
  std::int32_t computedPadding() const noexcept { return computedPadding_; }
  // Samples the newest line holds (0 before the first reserve).
  int lineLength() const noexcept;

  // Audio thread: the padding for the version now playing; `fallback` (when
  // not negative) while the message thread is writing the paddings.
  std::int32_t paddingNow(std::int32_t fallback) const noexcept;

 private:
  friend void findPaddings(core::Edit& edit, double sampleRate);
  friend std::uint64_t bindPaddings(core::Edit& edit, std::uint64_t version, bool check);

  struct Line {
    explicit Line(int length);
    int length;
    int mask;
    std::vector<float> left, right;
    bool clear = true;  // audio thread
  };
  struct Entry {
    std::uint64_t version = 0;
    std::int32_t padding = 0;
  };
  using Entries = std::array<Entry, kVersions>;

  void publish(std::uint64_t version, std::int32_t padding);
  static void clearLine(Line& line) noexcept;
  void moveHistory(const Line& from, Line& to) const noexcept;

  std::atomic<const BarClock*> clock_{nullptr};
  SeqRecord<Entries> published_;
  Entries writer_{};
  std::atomic<std::int32_t> reportedPadding_{0};
  std::atomic<double> sampleRate_{44100.0};
  std::mutex linesLock_;
  std::vector<std::unique_ptr<Line>> lines_;  // every line ever made, until the plug-in goes
  std::atomic<Line*> currentLine_{nullptr};

  // Message thread: the path computation's result.
  std::int32_t computedPadding_ = 0;
  bool computed_ = false;
  bool consumed_ = false;

  // Audio thread.
  Line* lastLine_ = nullptr;
  std::int64_t writePos_ = 0;
  std::int32_t delayNow_ = -1;
  std::int32_t delayBefore_ = 0;
  std::int32_t fadeLeft_ = 0;
  bool lastRendering_ = false;
  bool historySkipped_ = false;  // a render at zero padding wrote no history
};

// Computes the padding of every padding delay of `edit` at `sampleRate` and
// makes room for it; each delay reports its result when next asked.
void findPaddings(core::Edit& edit, double sampleRate);

// Binds each delay's reported padding to graph version `version`. With
// `check`, recomputes the paddings and returns a non-zero hash of them when
// a plug-in changed its latency while the graph was built (the graph must be
// built again); otherwise 0. The next latency question recomputes.
std::uint64_t bindPaddings(core::Edit& edit, std::uint64_t version, bool check);

}  // namespace velk::engine
