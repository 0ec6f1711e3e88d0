#include "velk/engine/core/edit.hpp"

#include <algorithm>

#include "velk/base/assert.hpp"
#include "velk/base/diagnostics.hpp"
#include "velk/engine/core/device_manager.hpp"
#include "velk/engine/core/engine.hpp"
#include "velk/engine/core/playback_context.hpp"
#include "velk/engine/core/plugin_manager.hpp"
#include "velk/engine/core/transport.hpp"

namespace velk::engine::core {

Edit::Edit(Engine& e, EditRole role)
    : engine(e),
      state("EDIT"),
      role_(role),
      pluginCache_(std::make_unique<PluginCache>(*this)),
      transport_(std::make_unique<TransportControl>(*this)) {}

Edit::~Edit() {
  cancelPendingUpdate();
  transport_->freePlaybackContext();
  // Tracks go before the transport; plug-ins still held elsewhere outlive them.
  tracks_.clear();
  transport_.reset();
}

std::unique_ptr<Edit> Edit::createEmptyEdit(Engine& engine) {
  return std::make_unique<Edit>(engine, EditRole::forEditing);
}

std::vector<AudioTrack*> Edit::getAudioTracks() const {
  std::vector<AudioTrack*> result;
  result.reserve(tracks_.size());
  for (const auto& t : tracks_) result.push_back(t.get());
  return result;
}

AudioTrack* Edit::findTrackById(std::uint64_t id) const noexcept {
  for (const auto& t : tracks_) {
    if (t->getId() == id) return t.get();
  }
  return nullptr;
}

AudioTrack* Edit::insertNewAudioTrack(TrackInsertPoint point, void*, bool) {
  const int limit = std::min(trackLimit_, engine.getEngineBehaviour().maxTracks);
  if (static_cast<std::int64_t>(tracks_.size()) >= limit) return nullptr;
  if (point.parentTrack != nullptr) return nullptr;  // tracks of this model have no parents
  std::size_t at = 0;
  if (point.precedingTrack != nullptr) {
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
      if (tracks_[i].get() == point.precedingTrack) at = i + 1;
    }
  }
  auto track = std::make_unique<AudioTrack>(*this, nextTrackId_++);
  AudioTrack* raw = track.get();
  tracks_.insert(tracks_.begin() + static_cast<std::ptrdiff_t>(at), std::move(track));
  state.addChild(raw->state, static_cast<int>(at), nullptr);
  restartPlayback();
  return raw;
}

void Edit::deleteTrack(AudioTrack* track) {
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    if (tracks_[i].get() != track) continue;
    state.removeChild(track->state, nullptr);
    tracks_.erase(tracks_.begin() + static_cast<std::ptrdiff_t>(i));
    restartPlayback();
    return;
  }
}

void Edit::restartPlayback() {
  restartPending_ = true;
  triggerAsyncUpdate();
}

void Edit::dispatchPendingUpdatesSynchronously() {
  if (!restartPending_) return;
  cancelPendingUpdate();
  handleAsyncUpdate();
}

void Edit::handleAsyncUpdate() {
  if (!restartPending_) return;
  restartPending_ = false;
  if (auto* context = transport_->getCurrentPlaybackContext()) context->rebuild();
}

void Edit::addModifierTimer(ModifierTimer& timer) {
  for (auto& slot : timers_) {
    if (slot.load(std::memory_order_acquire) == &timer) return;
  }
  for (auto& slot : timers_) {
    ModifierTimer* expected = nullptr;
    if (slot.compare_exchange_strong(expected, &timer, std::memory_order_acq_rel)) return;
  }
  panic("more than {} modifier timers on one Edit", timers_.size());
}

void Edit::removeModifierTimer(ModifierTimer& timer) {
  // Under the callback lock, so that no block is still calling the timer.
  const juce::ScopedLock lock(engine.getDeviceManager().getAudioCallbackLock());
  for (auto& slot : timers_) {
    ModifierTimer* expected = &timer;
    slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  }
}

void Edit::updateModifierTimers(double editTime, int numSamples) noexcept {
  for (auto& slot : timers_) {
    if (ModifierTimer* t = slot.load(std::memory_order_acquire))
      t->updateStreamTime(editTime, numSamples);
  }
}

void Edit::log(std::string_view line) {
  if (logSink_) {
    logSink_(line);
  } else {
    base::diagnostics::write_line(line);
  }
}

Edit::ScopedRenderStatus::ScopedRenderStatus(Edit& edit, bool shouldReallocateOnDestruction)
    : edit_(edit), reallocate_(shouldReallocateOnDestruction) {
  if (edit_.renderCount_++ == 0) edit_.getTransport().freePlaybackContext();
}

Edit::ScopedRenderStatus::~ScopedRenderStatus() {
  if (--edit_.renderCount_ == 0 && reallocate_) edit_.getTransport().ensureContextAllocated();
}

}  // namespace velk::engine::core
