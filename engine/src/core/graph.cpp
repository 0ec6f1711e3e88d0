#include "velk/engine/core/graph.hpp"

#include <algorithm>
#include <unordered_set>

#include "velk/engine/core/aux_plugins.hpp"

namespace velk::engine::core::graph {

Node::~Node() = default;

bool Node::isReadyToProcess() {
  for (Node* input : getDirectInputNodes()) {
    if (!input->hasProcessed()) return false;
  }
  return true;
}

void Node::initialise(const PlaybackInitialisationInfo& info) {
  const NodeProperties props = getNodeProperties();
  if (borrow_ != nullptr) {
    audio_ = borrow_->audio_;
  } else {
    output_.setSize(std::max(1, props.numberOfChannels), std::max(1, info.blockSize));
    output_.clear();
    audio_ = &output_;
  }
  if (props.hasMidi && midi_ == nullptr) midi_ = std::make_unique<MidiMessageArray>();
  prepareToPlay(info);
}

void Node::runBlock(const BlockState& block, int numSamples) noexcept {
  numSamples = std::min(numSamples, audio_->getNumSamples());
  // In place, the buffer holds the input's output already.
  if (borrow_ == nullptr && !fillsOutput()) audio_->clear(0, numSamples);
  std::uint64_t waiting = 0;
  if (midi_ != nullptr) {
    midi_->clear();
    waiting = midi_->beginOutputBlock();
  }
  ProcessContext context{numSamples, block.timeline, *audio_, midi_.get(), block};
  process(context);
  if (midi_ != nullptr) midi_->finishOutputBlock(waiting);
  lastNumSamples_ = numSamples;
  processed_ = true;
}

AudioAndMidi Node::getProcessedOutput() const noexcept {
  return AudioAndMidi{audio_, lastNumSamples_, midi_.get()};
}

void addAudio(juce::AudioBuffer<float>& to, const AudioAndMidi& from, int n, float gain) {
  if (from.audio == nullptr) return;
  n = std::min({n, from.numSamples, to.getNumSamples()});
  const int channels = std::min(to.getNumChannels(), from.audio->getNumChannels());
  for (int c = 0; c < channels; ++c) {
    if (gain == 1.0f) {
      juce::FloatVectorOperations::add(to.getWritePointer(c), from.audio->getReadPointer(c), n);
    } else {
      juce::FloatVectorOperations::addWithMultiply(to.getWritePointer(c),
                                                   from.audio->getReadPointer(c), gain, n);
    }
  }
}

void assignAudio(juce::AudioBuffer<float>& to, const AudioAndMidi& from, int n, float gain) {
  n = std::min(n, to.getNumSamples());
  if (n <= 0) return;
  if (from.audio == nullptr) {
    to.clear(0, n);
    return;
  }
  const int m = std::max(0, std::min(n, from.numSamples));
  const int channels = std::min(to.getNumChannels(), from.audio->getNumChannels());
  if (channels < 1 || m < n) {
    // A shorter or narrower input: the general path.
    to.clear(0, n);
    addAudio(to, from, n, gain);
    return;
  }
  for (int c = 0; c < to.getNumChannels(); ++c) {
    float* __restrict out = to.getWritePointer(c);
    if (c >= channels) {
      juce::FloatVectorOperations::clear(out, n);
      continue;
    }
    const float* __restrict in = from.audio->getReadPointer(c);
    if (gain == 1.0f) {
      // 0 + x is x but for minus zero, which the sum turns into zero.
      juce::FloatVectorOperations::add(out, in, 0.0f, n);
    } else {
#pragma omp simd
      for (int i = 0; i < n; ++i) out[i] = in[i] * gain + 0.0f;
    }
  }
}

namespace {

// Up to this many inputs are summed in one pass over the output.
constexpr int kRun = 4;

// out[i] (or zero, first) plus each input's sample (times its gain), added
// one input after another as separate addAudio calls would: the same bits,
// in one pass over the output instead of one per input.
template <int K, bool First, bool Unity>
void sumRun(float* __restrict out, const float* const* in, const float* gains, int n) noexcept {
  const float* __restrict a = in[0];
  const float* __restrict b = in[K > 1 ? 1 : 0];
  const float* __restrict c = in[K > 2 ? 2 : 0];
  const float* __restrict d = in[K > 3 ? 3 : 0];
  const float ga = gains[0];
  const float gb = gains[K > 1 ? 1 : 0];
  const float gc = gains[K > 2 ? 2 : 0];
  const float gd = gains[K > 3 ? 3 : 0];
#pragma omp simd
  for (int i = 0; i < n; ++i) {
    float acc = First ? 0.0f : out[i];
    acc = acc + (Unity ? a[i] : a[i] * ga);
    if constexpr (K > 1) acc = acc + (Unity ? b[i] : b[i] * gb);
    if constexpr (K > 2) acc = acc + (Unity ? c[i] : c[i] * gc);
    if constexpr (K > 3) acc = acc + (Unity ? d[i] : d[i] * gd);
    out[i] = acc;
  }
}

template <bool First, bool Unity>
void sumRunOf(int k, float* out, const float* const* in, const float* gains, int n) noexcept {
  switch (k) {
    case 2:
      sumRun<2, First, Unity>(out, in, gains, n);
      break;
    case 3:
      sumRun<3, First, Unity>(out, in, gains, n);
      break;
    default:
      sumRun<4, First, Unity>(out, in, gains, n);
      break;
  }
}

// Sums k inputs into `to` as assignAudio of the first (when `first`) and
// addAudio of each one after would.
void sumInputs(juce::AudioBuffer<float>& to, const AudioAndMidi* from, const float* gains, int k,
               int n, bool first) noexcept {
  n = std::min(n, to.getNumSamples());
  bool regular = k >= 2 && n > 0;
  bool unity = true;
  for (int j = 0; j < k && regular; ++j) {
    regular = from[j].audio != nullptr && from[j].numSamples >= n &&
              from[j].audio->getNumChannels() >= to.getNumChannels();
    unity = unity && gains[j] == 1.0f;
  }
  if (!regular) {
    for (int j = 0; j < k; ++j) {
      if (first && j == 0) {
        assignAudio(to, from[j], n, gains[j]);
      } else {
        addAudio(to, from[j], n, gains[j]);
      }
    }
    return;
  }
  for (int c = 0; c < to.getNumChannels(); ++c) {
    const float* in[kRun] = {};
    for (int j = 0; j < k; ++j) in[j] = from[j].audio->getReadPointer(c);
    float* out = to.getWritePointer(c);
    if (first) {
      unity ? sumRunOf<true, true>(k, out, in, gains, n)
            : sumRunOf<true, false>(k, out, in, gains, n);
    } else {
      unity ? sumRunOf<false, true>(k, out, in, gains, n)
            : sumRunOf<false, false>(k, out, in, gains, n);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// PluginNode

PluginNode::PluginNode(Plugin::Ptr plugin, Node* input, int ownLatency, Node* busInput)
    : plugin_(std::move(plugin)), input_(input), busInput_(busInput), ownLatency_(ownLatency) {}

std::vector<Node*> PluginNode::getDirectInputNodes() {
  std::vector<Node*> inputs;
  if (input_ != nullptr) inputs.push_back(input_);
  if (busInput_ != nullptr) inputs.push_back(busInput_);
  return inputs;
}

NodeProperties PluginNode::getNodeProperties() {
  return NodeProperties{true, carriesMidi_, 2, latency_, getNodeId()};
}

void PluginNode::process(ProcessContext& context) {
  const int n = context.numSamples;
  const bool disabled = plugin_->isDisabled();
  if (input_ != nullptr) {
    const AudioAndMidi in = input_->getProcessedOutput();
    if (!isInPlace()) {
      // A plug-in that writes the whole block is not given its input first.
      const bool overwritten = !disabled && busInput_ == nullptr &&
                               plugin_->overwritesBlock(n, context.audio.getNumChannels());
      if (!overwritten) assignAudio(context.audio, in, n);
    }
    if (in.midi != nullptr && context.midi != nullptr) {
      for (const auto& m : *in.midi) context.midi->append(m, m.timestamp, m.sourceId);
    }
  }
  if (disabled) return;
  if (busInput_ != nullptr) addAudio(context.audio, busInput_->getProcessedOutput(), n);
  const BlockState& block = context.block;
  const double rate = block.sampleRate;
  PluginRenderContext rc;
  rc.destBuffer = &context.audio;
  rc.bufferStartSample = 0;
  rc.bufferNumSamples = n;
  rc.bufferForMidiMessages = context.midi;
  rc.midiBufferOffset = 0.0;
  rc.editTime = {static_cast<double>(block.timeline.getStart()) / rate,
                 static_cast<double>(block.timeline.getEnd()) / rate};
  rc.isPlaying = block.isPlaying;
  rc.isScrubbing = false;
  rc.isRendering = block.isRendering;
  rc.allowBypassedProcessing = false;
  plugin_->applyToBuffer(rc);
}

// ---------------------------------------------------------------------------
// SumNode and BusNode

SumNode::SumNode(Kind kind, std::vector<Node*> inputs, int latency)
    : kind_(kind), inputs_(std::move(inputs)), latency_(latency) {}

NodeProperties SumNode::getNodeProperties() {
  return NodeProperties{true, false, 2, latency_, getNodeId()};
}

void SumNode::process(ProcessContext& context) {
  if (inputs_.empty()) {
    context.audio.clear(0, context.numSamples);
    return;
  }
  const float unity[kRun] = {1.0f, 1.0f, 1.0f, 1.0f};
  AudioAndMidi run[kRun];
  int k = 0;
  bool first = true;
  for (Node* input : inputs_) {
    run[k++] = input->getProcessedOutput();
    if (k == kRun) {
      sumInputs(context.audio, run, unity, k, context.numSamples, first);
      first = false;
      k = 0;
    }
  }
  if (k > 0) sumInputs(context.audio, run, unity, k, context.numSamples, first);
}

BusNode::BusNode(int bus, std::vector<Send> sends, int latency)
    : bus_(bus), sends_(std::move(sends)), latency_(latency) {}

std::vector<Node*> BusNode::getDirectInputNodes() {
  std::vector<Node*> inputs;
  inputs.reserve(sends_.size());
  for (const auto& s : sends_) inputs.push_back(s.node);
  return inputs;
}

NodeProperties BusNode::getNodeProperties() {
  return NodeProperties{true, false, 2, latency_, getNodeId()};
}

void BusNode::process(ProcessContext& context) {
  AudioAndMidi run[kRun];
  float gains[kRun];
  int k = 0;
  bool first = true;
  for (const auto& s : sends_) {
    if (s.plugin == nullptr || s.plugin->isDisabled()) continue;
    run[k] = s.node->getProcessedOutput();
    gains[k++] = s.plugin->getGainFactor();
    if (k == kRun) {
      sumInputs(context.audio, run, gains, k, context.numSamples, first);
      first = false;
      k = 0;
    }
  }
  if (k > 0) {
    sumInputs(context.audio, run, gains, k, context.numSamples, first);
  } else if (first) {
    context.audio.clear(0, context.numSamples);
  }
}

// ---------------------------------------------------------------------------
// LatencyNode

LatencyNode::LatencyNode(Node* input, int delaySamples, int latency)
    : input_(input), delay_(std::max(0, delaySamples)), latency_(latency) {}

NodeProperties LatencyNode::getNodeProperties() {
  const NodeProperties in = input_->getNodeProperties();
  return NodeProperties{true, in.hasMidi, 2, latency_, getNodeId()};
}

void LatencyNode::prepareToPlay(const PlaybackInitialisationInfo& info) {
  ring_.setSize(2, std::max(1, delay_));
  ring_.clear();
  writePos_ = 0;
  samplesSeen_ = 0;
  hasMidi_ = input_->getNodeProperties().hasMidi;
  pending_.clear();
  if (hasMidi_) pending_.reserve(static_cast<std::size_t>(renderMidi::kLimit));
  sampleRate_ = info.sampleRate;
}

void LatencyNode::process(ProcessContext& context) {
  const int n = context.numSamples;
  const AudioAndMidi in = input_->getProcessedOutput();
  if (delay_ == 0) {
    addAudio(context.audio, in, n);
  } else {
    const int length = ring_.getNumSamples();
    for (int c = 0; c < 2; ++c) {
      float* out = context.audio.getWritePointer(c);
      float* ring = ring_.getWritePointer(c);
      const float* src = c < in.audio->getNumChannels() ? in.audio->getReadPointer(c) : nullptr;
      int pos = writePos_;
      for (int i = 0; i < n; ++i) {
        out[i] = ring[pos];
        ring[pos] = (src != nullptr && i < in.numSamples) ? src[i] : 0.0f;
        if (++pos == length) pos = 0;
      }
    }
    writePos_ = static_cast<int>((writePos_ + n) % length);
  }
  if (hasMidi_ && context.midi != nullptr) {
    const std::int64_t blockStart = samplesSeen_;
    // Take the input's messages in with their due sample, keeping only what
    // fits; longer messages cannot wait across blocks.
    if (in.midi != nullptr) {
      for (const auto& m : *in.midi) {
        if (m.size > 8 || pending_.size() >= pending_.capacity()) {
          renderMidi::dropped.fetch_add(1, std::memory_order_relaxed);
          continue;
        }
        const auto offset = static_cast<std::int64_t>(std::llround(m.timestamp * sampleRate_));
        pending_.push_back({blockStart + offset + delay_, m});
      }
    }
    std::size_t keep = 0;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      const Pending p = pending_[i];
      if (p.dueSample < blockStart + n) {
        const double time = static_cast<double>(p.dueSample - blockStart) / sampleRate_;
        context.midi->append(p.message, std::max(0.0, time), p.message.sourceId);
      } else {
        pending_[keep++] = p;
      }
    }
    pending_.resize(keep);
  }
  samplesSeen_ += n;
}

int countLatencyNodes(Node& root) {
  std::unordered_set<Node*> visited;
  std::vector<Node*> stack{&root};
  int count = 0;
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    if (!visited.insert(node).second) continue;
    if (node->isLatencyNode()) ++count;
    for (Node* input : node->getDirectInputNodes()) stack.push_back(input);
  }
  return count;
}

}  // namespace velk::engine::core::graph
