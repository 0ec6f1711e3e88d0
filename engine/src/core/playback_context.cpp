#include "velk/engine/core/playback_context.hpp"

#include <cmath>

#include "velk/base/sat_cast.hpp"
#include "velk/engine/core/device_manager.hpp"
#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/engine.hpp"

namespace velk::engine::core {

EditPlaybackContext::EditPlaybackContext(Edit& e) : edit(e) {
  DeviceManager& devices = edit.engine.getDeviceManager();
  if (devices.getSampleRate() > 0.0 && devices.getBlockSize() > 0) {
    sampleRate_.store(devices.getSampleRate(), std::memory_order_release);
    blockSize_ = devices.getBlockSize();
  }
  devices.setActiveContext(this);
  if (juce::MessageManager::getInstanceWithoutCreating() != nullptr) startTimer(50);
}

EditPlaybackContext::~EditPlaybackContext() {
  stopTimer();
  DeviceManager& devices = edit.engine.getDeviceManager();
  if (devices.getActiveContext() == this) devices.setActiveContext(nullptr);
  // The audio thread no longer calls this context: everything is ours.
  drainRetired();
  delete pending_.exchange(nullptr);
  delete current_;
  current_ = nullptr;
}

void EditPlaybackContext::setInsertOptionalLastStageNodeForDeviceCallback(
    LastStageCallback callback) {
  lastStage_ = std::move(callback);
}

double EditPlaybackContext::getPosition() const noexcept {
  return static_cast<double>(playHead_.getPosition()) / getSampleRate();
}

void EditPlaybackContext::postPosition(double seconds) noexcept {
  postedPosition_.store(sat_cast<std::int64_t>(std::round(seconds * getSampleRate())),
                        std::memory_order_relaxed);
  positionPosted_.store(true, std::memory_order_release);
}

void EditPlaybackContext::stop() noexcept { playHead_.stop(); }

void EditPlaybackContext::setFormat(double sampleRate, int blockSize) {
  if (sampleRate <= 0.0 || blockSize <= 0) return;
  if (sampleRate == getSampleRate() && blockSize == blockSize_ && graphsBuilt_ > 0) return;
  sampleRate_.store(sampleRate, std::memory_order_release);
  blockSize_ = blockSize;
  rebuild();
}

void EditPlaybackContext::rebuild() {
  const CreateNodeParams params{getSampleRate(), blockSize_, true, false, false};
  std::unique_ptr<Graph> graph = buildGraph(edit, params, &lastStage_);
  latencySamples_ = graph->latencySamples;
  latencyNodes_ = graph->latencyNodes;
  ++graphsBuilt_;
  // A graph still pending was never taken by the audio thread: it is ours.
  delete pending_.exchange(graph.release(), std::memory_order_acq_rel);
  drainRetired();
}

bool EditPlaybackContext::retire(Graph* graph) noexcept {
  const std::size_t w = retireWrite_.load(std::memory_order_relaxed);
  const std::size_t r = retireRead_.load(std::memory_order_acquire);
  if (w - r >= kRetireSlots) return false;
  retired_[w % kRetireSlots].store(graph, std::memory_order_relaxed);
  retireWrite_.store(w + 1, std::memory_order_release);
  return true;
}

void EditPlaybackContext::drainRetired() {
  std::size_t r = retireRead_.load(std::memory_order_relaxed);
  const std::size_t w = retireWrite_.load(std::memory_order_acquire);
  while (r != w) {
    delete retired_[r % kRetireSlots].exchange(nullptr, std::memory_order_relaxed);
    ++r;
  }
  retireRead_.store(r, std::memory_order_release);
}

void EditPlaybackContext::processBlock(juce::AudioBuffer<float>& out, int numSamples,
                                       double deviceRate) noexcept {
  if (positionPosted_.exchange(false, std::memory_order_acq_rel)) {
    playHead_.overridePosition(postedPosition_.load(std::memory_order_relaxed));
  }
  // Take a newly published graph when the retire ring has room for the old
  // one (and for a refused one that cannot go back).
  const std::size_t used =
      retireWrite_.load(std::memory_order_relaxed) - retireRead_.load(std::memory_order_acquire);
  if (pending_.load(std::memory_order_relaxed) != nullptr && kRetireSlots - used >= 2) {
    if (Graph* next = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
      if (next->sampleRate != deviceRate) {
        Graph* expected = nullptr;
        if (!pending_.compare_exchange_strong(expected, next, std::memory_order_acq_rel)) {
          retire(next);
        }
      } else {
        if (current_ != nullptr) retire(current_);
        current_ = next;
      }
    }
  }
  Graph* graph = current_ != nullptr && current_->sampleRate == deviceRate ? current_ : nullptr;
  player_.process(graph, playHead_, out, numSamples, deviceRate, false, &edit);
}

}  // namespace velk::engine::core
