#include "velk/engine/playback/transport_output.hpp"

#include <algorithm>
#include <cmath>

#include "velk/base/sat_cast.hpp"

namespace velk::engine {

void TransportOutput::setSelectionEnd(std::optional<double> beat) noexcept {
  selectionEnd_ = beat;
  endKnown_ = false;
  endSample_ = 0;
  ended_.store(false, std::memory_order_release);
}

void TransportOutput::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
  const int n = buffer.getNumSamples();
  if (n <= 0) return;
  if (toSilence_ > 0) {
    const auto k =
        static_cast<int>(std::min<std::uint64_t>(toSilence_, static_cast<std::uint64_t>(n)));
    buffer.clear(0, k);
    toSilence_ -= static_cast<std::uint64_t>(k);
  }
  if (ended_.load(std::memory_order_relaxed)) {
    buffer.clear();
    return;
  }
  if (!selectionEnd_) return;
  core::EditPlaybackContext* context = context_.load(std::memory_order_acquire);
  const double rate = context != nullptr ? context->getSampleRate() : 0.0;
  if (!endKnown_) {
    const auto cut = clock_.selectionCut(*selectionEnd_);
    if (!cut) return;
    const double latencySamples = static_cast<double>(clock_.latencyNs()) * rate / 1e9;
    endSample_ = *cut + sat_cast<std::uint64_t>(std::round(latencySamples));
    endKnown_ = true;
  }
  const std::uint64_t total = clock_.totalSamples();  // at the end of this block
  if (total < endSample_) return;
  const std::uint64_t blockStart =
      total - std::min<std::uint64_t>(total, static_cast<std::uint64_t>(n));
  const std::uint64_t from = endSample_ > blockStart ? endSample_ - blockStart : 0;
  if (from < static_cast<std::uint64_t>(n)) {
    buffer.clear(static_cast<int>(from), n - static_cast<int>(from));
  }
  if (context != nullptr) context->stop();
  ended_.store(true, std::memory_order_release);
}

}  // namespace velk::engine
