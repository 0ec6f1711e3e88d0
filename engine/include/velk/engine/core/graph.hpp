#pragma once
// Nodes of the playback graph. A node owns its stereo output buffer and, when
// it carries MIDI, a MidiMessageArray; the player runs the nodes of a graph in
// topological order, one sub-range at a time, on the audio thread.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "velk/engine/core/midi_array.hpp"
#include "velk/engine/core/play_head.hpp"
#include "velk/engine/core/plugin.hpp"

namespace velk::engine::core {
class AuxSendPlugin;
}

namespace velk::engine::core::graph {

struct NodeProperties {
  bool hasAudio = true;
  bool hasMidi = false;
  int numberOfChannels = 2;
  int latencyNumSamples = 0;
  std::size_t nodeID = 0;
};

struct PlaybackInitialisationInfo {
  double sampleRate = 0.0;
  int blockSize = 0;
};

// The state of the block a node processes, shared by every node of a graph.
struct BlockState {
  SampleRange timeline;  // edit samples this sub-range plays
  double sampleRate = 44100.0;
  bool isPlaying = false;
  bool isRendering = false;
};

// What a node's process writes: its own output buffer (numSamples valid,
// cleared before the call unless the node fills it itself) and its MIDI array
// (empty, inside its block cycle).
struct ProcessContext {
  int numSamples = 0;
  SampleRange referenceSampleRange;
  juce::AudioBuffer<float>& audio;
  MidiMessageArray* midi = nullptr;
  const BlockState& block;
};

struct AudioAndMidi {
  const juce::AudioBuffer<float>* audio = nullptr;
  int numSamples = 0;
  const MidiMessageArray* midi = nullptr;
};

class Node {
 public:
  virtual ~Node();

  virtual std::vector<Node*> getDirectInputNodes() { return {}; }
  virtual NodeProperties getNodeProperties() = 0;
  virtual bool isReadyToProcess();
  virtual void prepareToPlay(const PlaybackInitialisationInfo&) {}
  virtual void prefetchBlock(SampleRange) {}
  // Whether this node only delays its input to line up a summing point.
  virtual bool isLatencyNode() const noexcept { return false; }
  void setNodeId(std::size_t id) noexcept { nodeId_ = id; }
  std::size_t getNodeId() const noexcept { return nodeId_; }

  // The input whose audio this node may process in place when nothing else
  // reads that input (a plug-in's chain input); null for nodes that sum.
  virtual Node* inPlaceInput() noexcept { return nullptr; }
  // Makes this node work in its input's buffer instead of its own; set by
  // the builder before initialise, for an input with no other reader.
  void processInPlaceOf(Node* input) noexcept { borrow_ = input; }
  bool isInPlace() const noexcept { return borrow_ != nullptr; }

  // Message thread, before the graph is published: allocates the output
  // (inputs are initialised first).
  void initialise(const PlaybackInitialisationInfo& info);
  // Audio thread: one sub-range, with the MIDI block cycle around process.
  void runBlock(const BlockState& block, int numSamples) noexcept;
  bool hasProcessed() const noexcept { return processed_; }
  void clearProcessed() noexcept { processed_ = false; }
  AudioAndMidi getProcessedOutput() const noexcept;

 protected:
  virtual void process(ProcessContext& context) = 0;
  // Whether process writes every sample of its own output itself, so the
  // buffer is not cleared before it (in place, the buffer is never cleared).
  virtual bool fillsOutput() const noexcept { return false; }

 private:
  juce::AudioBuffer<float> output_;
  juce::AudioBuffer<float>* audio_ = &output_;  // the input's buffer when in place
  Node* borrow_ = nullptr;
  std::unique_ptr<MidiMessageArray> midi_;
  int lastNumSamples_ = 0;
  bool processed_ = false;
  std::size_t nodeId_ = 0;
};

// Adds `n` samples of every channel of `from` into `to`, times `gain`.
void addAudio(juce::AudioBuffer<float>& to, const AudioAndMidi& from, int n, float gain = 1.0f);
// Writes into `to` what clearing its first `n` samples and then addAudio
// would leave there, bit for bit (zero plus x, so minus zero becomes zero),
// in one pass.
void assignAudio(juce::AudioBuffer<float>& to, const AudioAndMidi& from, int n, float gain = 1.0f);

// One plug-in of a track's chain: its input's audio and MIDI, the plug-in's
// render. An aux return also sums its bus before the render.
class PluginNode final : public Node {
 public:
  PluginNode(Plugin::Ptr plugin, Node* input, int ownLatency, Node* busInput = nullptr);
  std::vector<Node*> getDirectInputNodes() override;
  Node* inPlaceInput() noexcept override { return input_; }
  NodeProperties getNodeProperties() override;
  Plugin& getPlugin() const noexcept { return *plugin_; }
  void setLatency(int samples) noexcept { latency_ = samples; }
  // Whether this node has a MIDI list; the builder clears it, before
  // initialise, where neither the plug-in nor the chain input has MIDI.
  void setCarriesMidi(bool carries) noexcept { carriesMidi_ = carries; }

 protected:
  void process(ProcessContext& context) override;
  bool fillsOutput() const noexcept override { return input_ != nullptr && !isInPlace(); }

 private:
  Plugin::Ptr plugin_;
  Node* input_;
  Node* busInput_;
  int ownLatency_;
  int latency_ = 0;
  bool carriesMidi_ = true;
};

// A summing point: track inputs, the master and the like.
class SumNode : public Node {
 public:
  enum class Kind : std::uint8_t { trackInput, master };
  SumNode(Kind kind, std::vector<Node*> inputs, int latency);
  std::vector<Node*> getDirectInputNodes() override { return inputs_; }
  NodeProperties getNodeProperties() override;
  Kind getKind() const noexcept { return kind_; }

 protected:
  void process(ProcessContext& context) override;
  bool fillsOutput() const noexcept override { return true; }

 private:
  Kind kind_;
  std::vector<Node*> inputs_;
  int latency_;
};

// The sum of one bus: each send's input times the send's gain.
class BusNode final : public Node {
 public:
  struct Send {
    Node* node;
    AuxSendPlugin* plugin;
  };
  BusNode(int bus, std::vector<Send> sends, int latency);
  std::vector<Node*> getDirectInputNodes() override;
  NodeProperties getNodeProperties() override;
  int getBusNumber() const noexcept { return bus_; }

 protected:
  void process(ProcessContext& context) override;
  bool fillsOutput() const noexcept override { return true; }

 private:
  int bus_;
  std::vector<Send> sends_;
  int latency_;
};

// Delays its input's audio and MIDI by a fixed number of samples.
class LatencyNode final : public Node {
 public:
  LatencyNode(Node* input, int delaySamples, int latency);
  std::vector<Node*> getDirectInputNodes() override { return {input_}; }
  NodeProperties getNodeProperties() override;
  void prepareToPlay(const PlaybackInitialisationInfo& info) override;
  bool isLatencyNode() const noexcept override { return true; }
  int getDelay() const noexcept { return delay_; }

 protected:
  void process(ProcessContext& context) override;

 private:
  struct Pending {
    std::int64_t dueSample;
    MidiMessageWithSource message;
  };
  Node* input_;
  int delay_;
  int latency_;
  bool hasMidi_ = false;
  juce::AudioBuffer<float> ring_;
  int writePos_ = 0;
  std::int64_t samplesSeen_ = 0;
  std::vector<Pending> pending_;  // reserved in prepareToPlay
  double sampleRate_ = 44100.0;
};

// Counts the latency nodes reachable from `root` (each once).
int countLatencyNodes(Node& root);

}  // namespace velk::engine::core::graph
