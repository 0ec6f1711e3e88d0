#include "velk/engine/core/track.hpp"

#include "velk/engine/core/edit.hpp"

namespace velk::engine::core {

namespace {
const juce::Identifier kTrack{"TRACK"};
const juce::Identifier kName{"name"};
}  // namespace

void TrackOutput::setOutputToTrack(AudioTrack* target) {
  const std::uint64_t id = target != nullptr && target != &owner_ ? target->getId() : 0;
  if (target == &owner_) {
    // A track cannot feed itself; it plays to the master instead.
    targetId_ = 0;
  } else {
    targetId_ = id;
  }
  owner_.edit.restartPlayback();
}

void TrackOutput::setOutputToDefaultDevice() {
  targetId_ = 0;
  owner_.edit.restartPlayback();
}

AudioTrack* TrackOutput::getDestinationTrack() const noexcept {
  return targetId_ == 0 ? nullptr : owner_.edit.findTrackById(targetId_);
}

bool TrackOutput::outputsToDestTrack(const AudioTrack& track) const noexcept {
  return targetId_ != 0 && targetId_ == track.getId() && getDestinationTrack() != nullptr;
}

AudioTrack::AudioTrack(Edit& e, std::uint64_t id)
    : edit(e), state(kTrack), id_(id), plugins_(e, *this, state), output_(*this) {}

void AudioTrack::setName(const juce::String& name) { state.setProperty(kName, name, nullptr); }

juce::String AudioTrack::getName() const { return state[kName].toString(); }

}  // namespace velk::engine::core
