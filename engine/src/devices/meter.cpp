#include "velk/engine/devices/meter.hpp"

#include <algorithm>
#include <cmath>

#include "velk/engine/protocol/host_time.hpp"

namespace velk::engine {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

void raise(std::atomic<float>& peak, float value) noexcept {
  float seen = peak.load(kRelaxed);
  while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_acq_rel)) {
  }
}

float blockPeak(const float* samples, int from, int to) noexcept {
  float peak = 0.0f;
  if (samples == nullptr) return peak;
  for (int s = from; s < to; ++s) peak = std::max(peak, std::abs(samples[s]));
  return peak;
}

}  // namespace

void Meter::prepare(double sampleRate) noexcept {
  if (!(sampleRate_.load(std::memory_order_acquire) > 0.0)) clearBins();
  sampleRate_.store(sampleRate, std::memory_order_release);
}

void Meter::clearBins() noexcept {
  for (Bin& bin : bins_) {
    const std::uint64_t seq = bin.seq.load(kRelaxed);
    bin.seq.store(seq + 1, kRelaxed);
    std::atomic_thread_fence(std::memory_order_release);
    bin.sumLeft.store(0.0, kRelaxed);
    bin.sumRight.store(0.0, kRelaxed);
    bin.count.store(0, kRelaxed);
    bin.lastTime.store(0, kRelaxed);
    bin.seq.store(seq + 2, std::memory_order_release);
  }
}

std::uint64_t Meter::bufferTime(const core::PluginRenderContext& context) const noexcept {
  const double rate = sampleRate();
  const std::uint64_t now = protocol::hostTime();
  if (!(rate > 0.0)) return now;
  const int last = std::max(context.bufferStartSample + context.bufferNumSamples, 1) - 1;
  const double back = static_cast<double>(last) * 1e9 / rate;
  if (back >= static_cast<double>(now)) return 0;
  return now - static_cast<std::uint64_t>(back);
}

void Meter::add(const juce::AudioBuffer<float>& buffer, int start, int numSamples,
                std::uint64_t time) noexcept {
  if (buffer.getNumChannels() < 1) return;
  const float* left = buffer.getReadPointer(0);
  const float* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer(1) : left;
  addBlock(left, right, start, numSamples, time);
}

void Meter::addBlock(const float* left, const float* right, int start, int n,
                     std::uint64_t time) noexcept {
  if (n <= 0) return;
  const double rate = sampleRate();
  if (!(rate > 0.0)) return;
  const double nanosPerSample = 1e9 / rate;
  const auto timeOf = [&](int s) {
    return time + static_cast<std::uint64_t>(static_cast<double>(s) * 1e9 / rate);
  };
  const int end = start + n;
  const std::uint64_t tLast = timeOf(end - 1);
  const std::uint64_t bLast = tLast / kBinNanos;
  const std::uint64_t oldest = bLast >= kBins - 1 ? bLast - (kBins - 1) : 0;
  const std::uint64_t bFirst = timeOf(start) / kBinNanos;
  std::uint64_t bin = std::max(bFirst, oldest);

  // The first sample at or after the start of bin b.
  const auto firstOf = [&](std::uint64_t b, int from) {
    const std::uint64_t edge = b * kBinNanos;
    int s = from;
    if (edge > time) {
      const double guess = std::floor(static_cast<double>(edge - time) / nanosPerSample);
      s = std::max(from, static_cast<int>(std::min(guess, static_cast<double>(end))) - 1);
    }
    while (s < end && timeOf(s) < edge) ++s;
    return s;
  };

  int from = firstOf(bin, start);
  for (; bin <= bLast && from < end; ++bin) {
    const int to = bin == bLast ? end : firstOf(bin + 1, from);
    if (to > from) addToBin(bin, left, right, from, to, timeOf(to - 1));
    from = to;
  }

  const float peakL = blockPeak(left, start, end);
  const float peakR = blockPeak(right, start, end);
  if (peakL > 0.0f) raise(peakLeft_, peakL);
  if (peakR > 0.0f) raise(peakRight_, peakR);
  std::uint64_t seen = lastTime_.load(kRelaxed);
  while (tLast > seen && !lastTime_.compare_exchange_weak(seen, tLast, std::memory_order_acq_rel)) {
  }
}

void Meter::addToBin(std::uint64_t bin, const float* left, const float* right, int from, int to,
                     std::uint64_t lastSampleTime) noexcept {
  Bin& slot = bins_[bin % kBins];
  // Only this thread writes the bins, so it reads its own fields directly.
  const std::uint64_t stored = slot.lastTime.load(kRelaxed);
  const bool same = stored / kBinNanos == bin && slot.count.load(kRelaxed) > 0;
  double sumL = same ? slot.sumLeft.load(kRelaxed) : 0.0;
  double sumR = same ? slot.sumRight.load(kRelaxed) : 0.0;
  std::uint64_t count = same ? slot.count.load(kRelaxed) : 0;
  for (int s = from; s < to; ++s) {
    const double l = left != nullptr ? static_cast<double>(left[s]) : 0.0;
    const double r = right != nullptr ? static_cast<double>(right[s]) : 0.0;
    sumL += l * l;
    sumR += r * r;
  }
  count += static_cast<std::uint64_t>(to - from);
  const std::uint64_t last = same ? std::max(stored, lastSampleTime) : lastSampleTime;
  const std::uint64_t seq = slot.seq.load(kRelaxed);
  slot.seq.store(seq + 1, kRelaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.sumLeft.store(sumL, kRelaxed);
  slot.sumRight.store(sumR, kRelaxed);
  slot.count.store(count, kRelaxed);
  slot.lastTime.store(last, kRelaxed);
  slot.seq.store(seq + 2, std::memory_order_release);
}

bool Meter::hasPeak() const {
  return peakLeft_.load(std::memory_order_acquire) > 0.0f ||
         peakRight_.load(std::memory_order_acquire) > 0.0f;
}

bool Meter::expired(std::uint64_t now) const noexcept {
  const std::uint64_t last = lastTime_.load(std::memory_order_acquire);
  return now >= last && now - last > kWindowNanos - 1;
}

bool Meter::readBin(const Bin& bin, Cached& out) const noexcept {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::uint64_t before = bin.seq.load(std::memory_order_acquire);
    if (before % 2 != 0) continue;
    Cached c{.sumLeft = bin.sumLeft.load(kRelaxed),
             .sumRight = bin.sumRight.load(kRelaxed),
             .count = bin.count.load(kRelaxed),
             .lastTime = bin.lastTime.load(kRelaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    if (bin.seq.load(kRelaxed) != before) continue;
    out = c;
    return true;
  }
  return false;
}

void Meter::collect(std::uint64_t now, Reading& reading) noexcept {
  reading.peakLeft =
      std::max(reading.peakLeft, peakLeft_.exchange(0.0f, std::memory_order_acq_rel));
  reading.peakRight =
      std::max(reading.peakRight, peakRight_.exchange(0.0f, std::memory_order_acq_rel));
  if (expired(now)) return;
  const std::uint64_t first = now < kWindowNanos ? 0 : (now - kWindowNanos) / kBinNanos;
  const std::uint64_t last = now / kBinNanos;
  for (std::uint64_t b = first; b <= last; ++b) {
    Cached& cached = cache_[b % kBins];
    Cached fresh;
    if (readBin(bins_[b % kBins], fresh) && fresh.lastTime <= now) cached = fresh;
    const bool inWindow = now < kWindowNanos || cached.lastTime > now - kWindowNanos;
    if (cached.count > 0 && cached.lastTime <= now && inWindow &&
        cached.lastTime / kBinNanos == b) {
      reading.count += cached.count;
      reading.sumLeft += cached.sumLeft;
      reading.sumRight += cached.sumRight;
    }
  }
}

void Meter::read(std::uint64_t now, float out[4],
                 std::span<const std::shared_ptr<core::StreamMeter>> others) {
  Reading reading;
  collect(now, reading);
  for (const std::shared_ptr<core::StreamMeter>& other : others) {
    if (auto* meter = dynamic_cast<Meter*>(other.get())) meter->collect(now, reading);
  }
  const double count = static_cast<double>(reading.count);
  out[0] = reading.peakLeft;
  out[1] = reading.count == 0 ? 0.0f : static_cast<float>(std::sqrt(reading.sumLeft / count));
  out[2] = reading.peakRight;
  out[3] = reading.count == 0 ? 0.0f : static_cast<float>(std::sqrt(reading.sumRight / count));
}

MeterPlugin::MeterPlugin(const core::PluginCreationInfo& info)
    : core::Plugin(info), meter_(std::make_shared<Meter>()) {
  meter_->prepare(48000.0);
}

void MeterPlugin::initialise(const core::PluginInitialisationInfo& info) {
  meter_->prepare(info.sampleRate);
}

void MeterPlugin::applyToBuffer(const core::PluginRenderContext& context) {
  juce::AudioBuffer<float>* buffer = context.destBuffer;
  if (buffer == nullptr || buffer->getNumChannels() < 1 || context.isRendering) return;
  meter_->add(*buffer, context.bufferStartSample, context.bufferNumSamples,
              meter_->bufferTime(context));
}

}  // namespace velk::engine
