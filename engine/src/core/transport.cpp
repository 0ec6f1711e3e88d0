#include "velk/engine/core/transport.hpp"

#include <algorithm>
#include <cmath>

#include "velk/base/sat_cast.hpp"
#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/playback_context.hpp"

namespace velk::engine::core {

TransportControl::TransportControl(Edit& e) : edit(e) {}

TransportControl::~TransportControl() { context_.reset(); }

void TransportControl::addListener(Listener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void TransportControl::removeListener(Listener* listener) { std::erase(listeners_, listener); }

template <class F>
void TransportControl::callListeners(F&& call) {
  const std::vector<Listener*> snapshot = listeners_;
  for (Listener* l : snapshot) {
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) call(*l);
  }
}

void TransportControl::ensureContextAllocated(bool alwaysReallocate) {
  if (edit.isRendering()) return;
  if (context_ != nullptr && !alwaysReallocate) return;
  if (context_ != nullptr) {
    position_ = context_->getPosition();
    context_.reset();
  }
  context_ = std::make_unique<EditPlaybackContext>(edit);
  const double rate = context_->getSampleRate();
  context_->getNodePlayHead().overridePosition(
      sat_cast<std::int64_t>(std::round(position_ * rate)));
  applyLoopToPlayHead(false);
  // Listeners see the new context before its first graph is built, so a
  // last stage they install is part of that graph.
  callListeners([](Listener& l) { l.playbackContextChanged(); });
  if (context_ != nullptr) context_->rebuild();
}

void TransportControl::freePlaybackContext() {
  if (context_ == nullptr) return;
  position_ = context_->getPosition();
  context_.reset();
  callListeners([](Listener& l) { l.playbackContextChanged(); });
}

void TransportControl::play(bool) {
  ensureContextAllocated();
  if (context_ == nullptr) return;
  context_->getNodePlayHead().play();
  callListeners([](Listener& l) { l.playStateChanged(true); });
}

void TransportControl::stop(bool, bool, bool) {
  if (context_ == nullptr) return;
  context_->getNodePlayHead().stop();
  callListeners([](Listener& l) { l.playStateChanged(false); });
}

bool TransportControl::isPlaying() const {
  return context_ != nullptr && context_->getNodePlayHead().isPlaying();
}

void TransportControl::setPosition(double seconds) {
  position_ = seconds;
  if (context_ == nullptr) return;
  const double rate = context_->getSampleRate();
  context_->getNodePlayHead().overridePosition(sat_cast<std::int64_t>(std::round(seconds * rate)));
}

double TransportControl::getPosition() const {
  return context_ != nullptr ? context_->getPosition() : position_;
}

void TransportControl::setLooping(bool looping) {
  looping_ = looping;
  applyLoopToPlayHead(false);
}

void TransportControl::setLoopRange(juce::Range<double> seconds) {
  loopRange_ = seconds;
  applyLoopToPlayHead(false);
}

void TransportControl::applyLoopToPlayHead(bool reanchor) {
  if (context_ == nullptr) return;
  const double rate = context_->getSampleRate();
  const auto start = sat_cast<std::int64_t>(std::round(loopRange_.getStart() * rate));
  const auto end = std::max(start, sat_cast<std::int64_t>(std::round(loopRange_.getEnd() * rate)));
  context_->getNodePlayHead().setLoopRange(looping_, SampleRange(start, end), reanchor);
}

}  // namespace velk::engine::core
