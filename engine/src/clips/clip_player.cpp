#include "velk/engine/clips/clip_player.hpp"

#include <cmath>
#include <utility>

namespace velk::engine {

namespace {
const ClipPlayerPlugin::Voices kNoVoices;
}  // namespace

ClipPlayerPlugin::ClipPlayerPlugin(const core::PluginCreationInfo& info)
    : core::Plugin(info), voices_(&kNoVoices), scratch_(2, ClipVoice::kScratch) {
  scratch_.clear();
}

ClipPlayerPlugin::~ClipPlayerPlugin() = default;

void ClipPlayerPlugin::setReadOptions(std::function<bool()> missHook, int readTimeoutMs) {
  missHook_ = std::move(missHook);
  readTimeout_ = readTimeoutMs;
}

void ClipPlayerPlugin::initialise(const core::PluginInitialisationInfo& info) {
  sampleRate_.store(info.sampleRate, std::memory_order_release);
  const ClipClock* clock = clock_.load(std::memory_order_acquire);
  jumpCountAtInit_.store(clock != nullptr ? clock->jumpCount() : 0, std::memory_order_release);
  initGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

const ClipPlayerPlugin::Voices& ClipPlayerPlugin::voices() const noexcept {
  return voicesOwner_ ? *voicesOwner_ : kNoVoices;
}

bool ClipPlayerPlugin::setVoices(Voices voices, Retirer& retirer) {
  if (voices == this->voices()) return false;
  auto fresh = std::make_shared<const Voices>(std::move(voices));
  voices_.store(fresh.get(), std::memory_order_release);
  retirer.retire(std::exchange(voicesOwner_, std::move(fresh)));
  return true;
}

void ClipPlayerPlugin::monitor(int left, int right) noexcept {
  const std::uint64_t l = left < 0 ? 0 : static_cast<std::uint64_t>(left) + 1;
  const std::uint64_t r = right < 0 ? 0 : static_cast<std::uint64_t>(right) + 1;
  monitorPair_.store(l | (r << 32), std::memory_order_release);
}

void ClipPlayerPlugin::runTail(juce::AudioBuffer<float>* buffer, int start, int count) noexcept {
  const int n = std::min(ClipVoice::kDeclick - tailCount_, count);
  if (n <= 0) return;
  const int channels = std::min(buffer->getNumChannels(), 2);
  for (int c = 0; c < channels; ++c) {
    float* d = buffer->getWritePointer(c, start);
    for (int i = 0; i < n; ++i) {
      d[i] += (1.0f - static_cast<float>(tailCount_ + i) / ClipVoice::kDeclick) * tail_[c];
    }
  }
  tailCount_ += n;
}

void ClipPlayerPlugin::applyToBuffer(const core::PluginRenderContext& rc) {
  juce::AudioBuffer<float>* buffer = rc.destBuffer;
  const int start = rc.bufferStartSample;
  const int count = rc.bufferNumSamples;
  if (buffer == nullptr || count <= 0) return;
  const bool rendering = rc.isRendering;
  const double rate = sampleRate_.load(std::memory_order_acquire);
  const double time = rc.editTime.getStart();
  const ClipClock* clock = clock_.load(std::memory_order_acquire);

  if (rendering != lastRendering_) {
    lastRendering_ = rendering;
    wasPlaying_ = false;
    lastOut_[0] = lastOut_[1] = 0;
    tailCount_ = ClipVoice::kDeclick;
  }

  if (!rc.isPlaying && !rendering) {
    if (wasPlaying_) {
      tail_[0] = lastOut_[0];
      tail_[1] = lastOut_[1];
      lastOut_[0] = lastOut_[1] = 0;
      tailCount_ = 0;
    }
    wasPlaying_ = false;
    runTail(buffer, start, count);
    return;
  }

  const std::uint64_t jumps = clock != nullptr ? clock->jumpCount() : 0;
  const bool jumped = !wasPlaying_ || jumps != lastJumpCount_;
  const bool continuous = !jumped && std::abs(time - expectedTime_) <= 2.5 / rate;
  if (wasPlaying_ && jumps != lastJumpCount_) {
    tail_[0] = lastOut_[0];
    tail_[1] = lastOut_[1];
    lastOut_[0] = lastOut_[1] = 0;
    tailCount_ = 0;
  }
  wasPlaying_ = true;
  lastJumpCount_ = jumps;
  expectedTime_ = time + count / rate;

  const int channels = std::min(buffer->getNumChannels(), 2);
  float noted[2] = {0, 0};
  for (int c = 0; c < channels; ++c) noted[c] = buffer->getSample(c, start + count - 1);
  runTail(buffer, start, count);

  const ClipVoice::Call call{
      .buffer = buffer,
      .start = start,
      .count = count,
      .time = time,
      .sampleRate = rate,
      .clock = clock,
      .rendering = rendering,
      .jumped = jumped,
      .continuous = continuous,
      .playerGeneration = initGeneration_.load(std::memory_order_acquire),
      .jumpCountAtInit = jumpCountAtInit_.load(std::memory_order_acquire),
      .scratch = &scratch_,
      .failedReads = &failedReads_,
      .missHook = missHook_ ? &missHook_ : nullptr,
      .readTimeout = readTimeout_,
  };
  const double end = time + count / rate;
  for (const auto& voice : *voices_.load(std::memory_order_acquire)) {
    if (voice->startTime() < end && voice->endTime() > time) {
      voice->play(call);
    } else if (jumped && !rendering) {
      voice->noteJump(jumps);
    }
  }

  for (int c = 0; c < channels; ++c) {
    lastOut_[c] = buffer->getSample(c, start + count - 1) - noted[c];
  }
}

}  // namespace velk::engine
