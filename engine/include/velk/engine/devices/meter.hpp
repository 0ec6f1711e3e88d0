#pragma once
// Level meters. The audio thread adds every rendered block, stamped with host
// time, into 32 bins of 10 ms; the stream channel's sender reads the peak
// since its last read and the RMS level over the last 0.3 s. Writer and
// reader share only atomics: each bin is guarded by its own sequence counter.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "velk/engine/core/plugin.hpp"
#include "velk/engine/core/stream_meter.hpp"

namespace velk::engine {

class Meter final : public core::StreamMeter {
 public:
  static constexpr std::uint64_t kBinNanos = 10'000'000;
  static constexpr std::uint64_t kWindowNanos = 300'000'000;
  static constexpr std::size_t kBins = 32;

  struct Reading {
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    double sumLeft = 0.0;
    double sumRight = 0.0;
    std::uint64_t count = 0;
  };

  Meter() = default;
  explicit Meter(double sampleRate) { sampleRate_.store(sampleRate, std::memory_order_relaxed); }
  Meter(const Meter&) = delete;
  Meter& operator=(const Meter&) = delete;

  // Sets the rate; a meter never prepared before first clears its bins.
  void prepare(double sampleRate) noexcept;
  double sampleRate() const noexcept { return sampleRate_.load(std::memory_order_acquire); }

  // The host time of the render buffer's sample 0, taking now as the time of
  // the block's last sample.
  std::uint64_t bufferTime(const core::PluginRenderContext& context) const noexcept;

  // Audio thread: adds a span of a buffer (channel 0 as left, channel 1 as
  // right, channel 0 twice for mono); `time` is the host time of sample 0.
  void add(const juce::AudioBuffer<float>& buffer, int start, int numSamples,
           std::uint64_t time) noexcept;
  // Audio thread: adds a stereo span; two null pointers add silence.
  void addBlock(const float* left, const float* right, int start, int numSamples,
                std::uint64_t time) noexcept;

  bool hasPeak() const override;
  // No sample for 0.3 s or more.
  bool expired(std::uint64_t now) const noexcept;
  // Reader thread: takes the peaks (reported once) and adds the bins of the
  // last 0.3 s to `reading`.
  void collect(std::uint64_t now, Reading& reading) noexcept;
  // Peak and RMS level of left, then right, over this meter and `others`.
  void read(std::uint64_t now, float out[4],
            std::span<const std::shared_ptr<core::StreamMeter>> others) override;

 private:
  struct Bin {
    std::atomic<std::uint64_t> seq{0};
    std::atomic<double> sumLeft{0.0};
    std::atomic<double> sumRight{0.0};
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> lastTime{0};
  };
  struct Cached {
    double sumLeft = 0.0;
    double sumRight = 0.0;
    std::uint64_t count = 0;
    std::uint64_t lastTime = 0;
  };

  void clearBins() noexcept;
  void addToBin(std::uint64_t bin, const float* left, const float* right, int from, int to,
                std::uint64_t lastSampleTime) noexcept;
  bool readBin(const Bin& bin, Cached& out) const noexcept;

  std::array<Bin, kBins> bins_{};
  std::array<Cached, kBins> cache_{};
  std::atomic<float> peakLeft_{0.0f};
  std::atomic<float> peakRight_{0.0f};
  std::atomic<std::uint64_t> lastTime_{0};
  std::atomic<double> sampleRate_{0.0};
};

// The per-track meter device: passes audio unchanged and adds it to its
// meter, except while rendering offline.
class MeterPlugin final : public core::Plugin {
 public:
  static inline const char* const xmlTypeName = "velkMeter";

  explicit MeterPlugin(const core::PluginCreationInfo& info);

  juce::String getName() const override { return "Meter"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void initialise(const core::PluginInitialisationInfo& info) override;
  void deinitialise() override {}
  void applyToBuffer(const core::PluginRenderContext& context) override;
  bool handlesMidi() const noexcept override { return false; }
  int getNumOutputChannelsGivenInputs(int numInputChannels) override { return numInputChannels; }

  const std::shared_ptr<Meter>& meter() const noexcept { return meter_; }

 private:
  std::shared_ptr<Meter> meter_;
};

}  // namespace velk::engine
