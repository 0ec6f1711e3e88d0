#include "velk/engine/core/external_plugin.hpp"

#include <cmath>

#include "velk/engine/core/device_manager.hpp"
#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/engine.hpp"

namespace velk::engine::core {

namespace {
const juce::Identifier kPlugin{"PLUGIN"};
const juce::Identifier kType{"type"};
const juce::Identifier kState{"state"};
// Room for a block's bounded MIDI in the instance's buffer: the message
// limit at the largest inline size, plus the long-message pool.
constexpr int kMidiBytes = renderMidi::kLimit * 16 + static_cast<int>(renderMidi::kPoolBytes);
}  // namespace

juce::ValueTree ExternalPlugin::create(Engine&, const juce::PluginDescription& description) {
  juce::ValueTree tree(kPlugin);
  tree.setProperty(kType, xmlTypeName, nullptr);
  if (auto xml = description.createXml()) tree.appendChild(juce::ValueTree::fromXml(*xml), nullptr);
  return tree;
}

ExternalPlugin::ExternalPlugin(const PluginCreationInfo& info)
    : Plugin(info), sourceId_(renderMidi::RecoveryChannels::newSource()) {
  for (int i = 0; i < state.getNumChildren(); ++i) {
    const juce::ValueTree child = state.getChild(i);
    if (auto xml = child.createXml(); xml != nullptr && description_.loadFromXml(*xml)) break;
  }
  if (description_.fileOrIdentifier.isEmpty()) {
    loadError_ = "The plugin has no description.";
    return;
  }
  DeviceManager& devices = edit.engine.getDeviceManager();
  const double rate = devices.getSampleRate() > 0.0 ? devices.getSampleRate() : 44100.0;
  const int block = devices.getBlockSize() > 0 ? devices.getBlockSize() : 512;
  juce::String error;
  instance_ = edit.engine.getPluginManager().pluginFormatManager.createPluginInstance(
      description_, rate, block, error);
  if (instance_ == nullptr) {
    loadError_ = error.isNotEmpty() ? error : juce::String("The plugin could not be created.");
    if (!loadError_.endsWithChar('.')) loadError_ << ".";
    return;
  }
  midi_.ensureSize(static_cast<std::size_t>(kMidiBytes));
  restorePluginStateFromValueTree(state);
}

ExternalPlugin::~ExternalPlugin() {
  if (instance_ != nullptr && prepared_) instance_->releaseResources();
  instance_.reset();
}

juce::String ExternalPlugin::getName() const {
  return description_.name.isNotEmpty() ? description_.name : juce::String("Plugin");
}

void ExternalPlugin::initialise(const PluginInitialisationInfo& info) {
  if (instance_ == nullptr) return;
  if (prepared_) instance_->releaseResources();
  instance_->setRateAndBufferSizeDetails(info.sampleRate, info.blockSizeSamples);
  instance_->prepareToPlay(info.sampleRate, info.blockSizeSamples);
  const int channels =
      std::max({2, instance_->getTotalNumInputChannels(), instance_->getTotalNumOutputChannels()});
  scratch_.setSize(channels, std::max(1, info.blockSizeSamples));
  midi_.ensureSize(static_cast<std::size_t>(kMidiBytes));
  prepared_ = true;
}

void ExternalPlugin::deinitialise() {
  if (instance_ != nullptr && prepared_) instance_->releaseResources();
  prepared_ = false;
}

void ExternalPlugin::reset() {
  if (instance_ != nullptr) instance_->reset();
}

void ExternalPlugin::applyToBuffer(const PluginRenderContext& rc) {
  if (instance_ == nullptr || !prepared_ || rc.destBuffer == nullptr) return;
  const int n = std::min(rc.bufferNumSamples, scratch_.getNumSamples());
  if (n <= 0) return;
  const double rate = getSampleRate();
  midi_.clear();
  if (MidiMessageArray* in = rc.bufferForMidiMessages) {
    for (const auto& m : *in) {
      const double offset = (m.timestamp - rc.midiBufferOffset) * rate;
      const int position = std::clamp(
          static_cast<int>(std::llround(std::isfinite(offset) ? offset : 0.0)), 0, n - 1);
      midi_.addEvent(m.data(), static_cast<int>(m.size), position);
    }
  }
  scratch_.clear(0, n);
  for (int c = 0; c < std::min(2, rc.destBuffer->getNumChannels()); ++c) {
    scratch_.copyFrom(c, 0, *rc.destBuffer, c, rc.bufferStartSample, n);
  }
  juce::AudioBuffer<float> view(scratch_.getArrayOfWritePointers(), scratch_.getNumChannels(), n);
  instance_->processBlock(view, midi_);
  for (int c = 0; c < std::min(2, rc.destBuffer->getNumChannels()); ++c) {
    rc.destBuffer->copyFrom(c, rc.bufferStartSample, scratch_, c, 0, n);
  }
  if (MidiMessageArray* out = rc.bufferForMidiMessages) {
    out->clear();
    for (const auto event : midi_) {
      const auto message = MidiMessageWithSource::fromBytes(
          {event.data, static_cast<std::size_t>(event.numBytes)}, 0.0, sourceId_);
      out->append(message, rc.midiBufferOffset + event.samplePosition / rate, sourceId_);
    }
  }
}

double ExternalPlugin::getLatencySeconds() {
  if (instance_ == nullptr) return 0.0;
  const double rate = getSampleRate() > 0.0 ? getSampleRate() : instance_->getSampleRate();
  return rate > 0.0 ? instance_->getLatencySamples() / rate : 0.0;
}

double ExternalPlugin::getTailLength() const {
  return instance_ != nullptr ? instance_->getTailLengthSeconds() : 0.0;
}

bool ExternalPlugin::takesMidiInput() { return instance_ != nullptr && instance_->acceptsMidi(); }

bool ExternalPlugin::isSynth() { return description_.isInstrument; }

void ExternalPlugin::flushPluginStateToValueTree() {
  if (instance_ == nullptr) return;
  juce::MemoryBlock block;
  instance_->getStateInformation(block);
  state.setProperty(kState, block.toBase64Encoding(), nullptr);
}

void ExternalPlugin::restorePluginStateFromValueTree(const juce::ValueTree& tree) {
  if (instance_ == nullptr || !tree.hasProperty(kState)) return;
  juce::MemoryBlock block;
  if (block.fromBase64Encoding(tree[kState].toString()) && block.getSize() > 0) {
    instance_->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
  }
}

std::unique_ptr<juce::AudioProcessorEditor> ExternalPlugin::createEditor() {
  if (instance_ == nullptr || !instance_->hasEditor()) return nullptr;
  return std::unique_ptr<juce::AudioProcessorEditor>(instance_->createEditorIfNeeded());
}

}  // namespace velk::engine::core
