#include "velk/engine/devices/instrument.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velk::engine {

namespace {

const InstrumentFrame kAbsent{};

std::int64_t roundHalfAway(double x) noexcept { return static_cast<std::int64_t>(std::round(x)); }

}  // namespace

InstrumentPlugin::InstrumentPlugin(const core::PluginCreationInfo& info)
    : core::Plugin(info), scratch_(2, kScratchSamples) {}

InstrumentPlugin::~InstrumentPlugin() = default;

void InstrumentPlugin::initialise(const core::PluginInitialisationInfo& info) {
  if (meterRef_ != nullptr) meterRef_->prepare(info.sampleRate);
  sampleRate_.store(info.sampleRate > 0 ? info.sampleRate : 44100.0, std::memory_order_release);
  resetPending_.store(true, std::memory_order_release);
}

void InstrumentPlugin::publish(Versions<InstrumentFrame>&& versions, Retirer& retirer) {
  frames_.publish(std::move(versions), retirer);
}

void InstrumentPlugin::setMeter(std::shared_ptr<Meter> meter) {
  if (meter != nullptr) meter->prepare(sampleRate_.load(std::memory_order_acquire));
  meter_.store(meter.get(), std::memory_order_release);
  meterRef_ = std::move(meter);
}

int InstrumentPlugin::sampleOf(const Block& block, int index) const noexcept {
  const double t = (*block.midi)[index].timestamp * block.rate;
  const int n = block.context->bufferNumSamples;
  const double s = std::nearbyint(t);
  if (!(s > 0)) return 0;
  return static_cast<int>(std::min<double>(s, n - 1));
}

void InstrumentPlugin::applyToBuffer(const core::PluginRenderContext& context) {
  juce::ScopedNoDenormals noDenormals;
  const Versions<InstrumentFrame>* set = frames_.current();
  const int n = context.bufferNumSamples;
  if (context.destBuffer == nullptr || n < 1 || set == nullptr) return;
  Block block;
  block.context = &context;
  block.rate = sampleRate_.load(std::memory_order_acquire);
  if (resetPending_.exchange(false, std::memory_order_acq_rel)) preparePending_ = true;

  core::MidiMessageArray* midi = context.bufferForMidiMessages;
  if (midi != nullptr) {
    block.midi = midi;
    // Messages are taken in sample order; a list out of order is sorted
    // stably (the array's sort keeps its storage).
    for (int i = 1; i < midi->size(); ++i) {
      if (sampleOf(block, i) < sampleOf(block, i - 1)) {
        midi->sortByTimestamp();
        break;
      }
    }
    if (midi->isAllNotesOff) allNotesOffPending_ = true;
  }

  Meter* meter = meter_.load(std::memory_order_acquire);
  block.meter = context.isRendering ? nullptr : meter;
  block.meterTime = block.meter != nullptr ? block.meter->bufferTime(context) : 0;

  const FireFrame* fire = context.isRendering ? nullptr : fire_.load(std::memory_order_acquire);
  if (fire == nullptr) {
    renderPiece(block, 0, n, set->base);
  } else {
    const double blockTime = context.editTime.getStart();
    const std::int64_t blockPos =
        fire->position +
        (fire->sampleRate > 0.0 ? roundHalfAway(fire->sampleRate * (blockTime - fire->time)) : 0);
    int offset = 0;
    while (offset < n) {
      const std::int64_t pos = blockPos + offset;
      const FireFrame::Span span = fire->spanAt(pos);
      int length = n - offset;
      if (span.nextAt != std::numeric_limits<std::int64_t>::max() && span.nextAt - pos < length) {
        length = static_cast<int>(std::max<std::int64_t>(span.nextAt - pos, 1));
      }
      renderPiece(block, offset, length, *set->select(span.stage, *fire).frame);
      offset += length;
    }
  }
  // Messages past the last piece (none in a well-formed list) are dropped.
}

void InstrumentPlugin::renderPiece(Block& block, int f, int n,
                                   const InstrumentFrame& frame) noexcept {
  if (preparePending_) {
    preparePending_ = false;
    fadeLength_ = std::max(1, static_cast<int>(std::nearbyint(block.rate * 0.005)));
    fadeRemaining_ = 0;
    prepare(block.rate, frame);
    wasOn_ = frame.on();
  }
  const bool unhandled = block.midi != nullptr && block.next < block.midi->size();
  if (needsParamUpdate(frame) || unhandled) updateParams(frame);
  if (allNotesOffPending_) {
    allNotesOffPending_ = false;
    allNotesOff();
  }
  juce::AudioBuffer<float>& dest = *block.context->destBuffer;
  const int h = f + block.context->bufferStartSample;
  bool rendered = false;
  if (!frame.on()) {
    if (wasOn_) {
      wasOn_ = false;
      fadeRemaining_ = fadeLength_;
    }
    if (fadeRemaining_ > 0 && !renderInto(dest, h, n)) {
      fadeRemaining_ = 0;
      silence();
    }
    // Messages of an instrument that is off are passed over.
    if (block.midi != nullptr) {
      while (block.next < block.midi->size() && sampleOf(block, block.next) < f + n) ++block.next;
    }
    return;
  }
  wasOn_ = true;
  fadeRemaining_ = 0;
  int done = 0;
  if (block.midi != nullptr) {
    while (block.next < block.midi->size()) {
      const core::MidiMessageWithSource& m = (*block.midi)[block.next];
      const int o = sampleOf(block, block.next) - f;
      if (o >= n) break;
      ++block.next;
      if (o < 0 || m.size < 1 || m.size > 3) continue;
      if (o > done) {
        rendered |= renderInto(dest, h + done, o - done);
        done = o;
      }
      const std::uint8_t* d = m.data();
      if (m.size >= 2 && (d[0] & 0xF0) == 0xB0 && d[1] == 120) {
        allSoundOff(m.channel());
      } else {
        handleMidi(m);
      }
    }
  }
  if (n > done) rendered |= renderInto(dest, h + done, n - done);
  if (block.meter != nullptr) {
    if (rendered) {
      block.meter->add(dest, h, n, block.meterTime);
    } else {
      block.meter->addBlock(nullptr, nullptr, h, n, block.meterTime);
    }
  }
}

bool InstrumentPlugin::renderInto(juce::AudioBuffer<float>& dest, int start,
                                  int count) noexcept {
  if (count <= 0 || !needsRender()) return false;
  const int channels = std::min(dest.getNumChannels(), 2);
  if (channels < 1) return false;
  bool any = false;
  for (int done = 0; done < count;) {
    const int m = std::min(count - done, kScratchSamples);
    scratch_.clear(0, m);
    render(scratch_, m);
    if (fadeRemaining_ > 0) {
      // The fade-out of an instrument switched off: a straight line to 0.
      for (int i = 0; i < m; ++i) {
        const float g = fadeRemaining_ > 0 ? static_cast<float>(fadeRemaining_) / fadeLength_ : 0.0f;
        if (fadeRemaining_ > 0) --fadeRemaining_;
        scratch_.setSample(0, i, scratch_.getSample(0, i) * g);
        scratch_.setSample(1, i, scratch_.getSample(1, i) * g);
      }
      if (fadeRemaining_ == 0) silence();
    }
    // A mono destination takes the left channel.
    for (int c = 0; c < channels; ++c) dest.addFrom(c, start + done, scratch_, c, 0, m);
    any = true;
    done += m;
    if (!needsRender()) break;
  }
  return any;
}

}  // namespace velk::engine
