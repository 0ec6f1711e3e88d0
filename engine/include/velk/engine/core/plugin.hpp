#pragma once
// The plug-in base of the playback model and the per-track plug-in list.
//
// Plug-ins are reference counted: the track's list, the projection, the live
// graph and graphs still waiting to retire may all hold one. A graph that uses
// a plug-in initialises it when it is built and deinitialises it when it is
// retired, so a plug-in removed from its track keeps playing in the old graph
// until the new one is live.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <vector>

#include "velk/engine/core/midi_array.hpp"

namespace velk::engine::core {

class Edit;
class AudioTrack;
class PluginList;

struct PluginCreationInfo {
  Edit& edit;
  juce::ValueTree state;
  bool isNewPlugin = true;
};

struct PluginInitialisationInfo {
  double startTime = 0.0;  // seconds
  double sampleRate = 0.0;
  int blockSizeSamples = 0;
};

// What a plug-in renders in one call: a stretch of the destination buffer and
// the block's MIDI, whose timestamps are relative to midiBufferOffset seconds.
struct PluginRenderContext {
  juce::AudioBuffer<float>* destBuffer = nullptr;
  int bufferStartSample = 0;
  int bufferNumSamples = 0;
  MidiMessageArray* bufferForMidiMessages = nullptr;
  double midiBufferOffset = 0.0;
  juce::Range<double> editTime;  // seconds of the timeline this stretch plays
  bool isPlaying = false;
  bool isScrubbing = false;
  bool isRendering = false;
  bool allowBypassedProcessing = false;
};

class Plugin : public juce::ReferenceCountedObject {
 public:
  using Ptr = juce::ReferenceCountedObjectPtr<Plugin>;

  explicit Plugin(const PluginCreationInfo& info);
  ~Plugin() override;

  Edit& edit;
  juce::ValueTree state;

  virtual juce::String getName() const = 0;
  virtual juce::String getPluginType() = 0;
  virtual juce::String getSelectableDescription() { return getName(); }

  virtual void initialise(const PluginInitialisationInfo& info) = 0;
  // Called instead of initialise when the plug-in is already initialised at
  // this rate and block size and may still be playing in an older graph.
  virtual void initialiseWithoutStopping(const PluginInitialisationInfo&) {}
  virtual void deinitialise() = 0;
  virtual void reset() {}
  virtual void applyToBuffer(const PluginRenderContext& context) = 0;

  // Asked once per plug-in while a graph is built; may be negative.
  virtual double getLatencySeconds() { return 0.0; }
  virtual double getTailLength() const { return 0.0; }
  virtual bool noTail() { return true; }
  virtual bool producesAudioWhenNoAudioInput() { return isSynth(); }
  virtual bool takesAudioInput() { return true; }
  virtual bool takesMidiInput() { return false; }
  // Whether applyToBuffer reads or writes the block's MIDI list. The graph
  // gives a plug-in's node a MIDI list only when the plug-in handles MIDI or
  // its input carries some; one that answers false may be handed none.
  virtual bool handlesMidi() const noexcept { return true; }
  // Whether the next applyToBuffer of `numSamples` samples (from the start of
  // a buffer of `channels` channels) writes every one of them without reading
  // them, so the buffer need not be filled first. Audio thread.
  virtual bool overwritesBlock(int /*numSamples*/, int /*channels*/) const noexcept {
    return false;
  }
  virtual bool isSynth() { return false; }
  virtual int getNumOutputChannelsGivenInputs(int numInputChannels) {
    return juce::jmin(numInputChannels, 2);
  }
  // Every plug-in of this model has one stereo input and one stereo output.
  int getNumBusses() const { return 1; }
  int getNumChannelsPerBus() const { return 2; }

  void setEnabled(bool enabled);
  bool isEnabled() const noexcept { return enabled_.load(std::memory_order_acquire); }
  bool isDisabled() const noexcept { return !isEnabled(); }

  // Counted: the first call initialises, later ones at the same rate and
  // block size initialise without stopping; the last deinitialise releases.
  void baseClassInitialise(const PluginInitialisationInfo& info);
  void baseClassDeinitialise();
  int getInitialiseCount() const noexcept { return initialiseCount_; }
  double getSampleRate() const noexcept { return sampleRate_; }
  int getBlockSize() const noexcept { return blockSize_; }

  // Takes the plug-in out of its list; the instance lives on while held.
  void removeFromParent();
  // As removeFromParent; the plug-in is gone once the last graph lets go.
  void deleteFromParent();
  bool hasBeenDeleted() const noexcept { return deleted_; }

  PluginList* getOwnerList() const noexcept { return ownerList_; }
  AudioTrack* getOwnerTrack() const noexcept;

 private:
  friend class PluginList;
  std::atomic<bool> enabled_{true};
  int initialiseCount_ = 0;
  double sampleRate_ = 0.0;
  int blockSize_ = 0;
  bool deleted_ = false;
  PluginList* ownerList_ = nullptr;
};

// The plug-ins of one track, in order. Their state trees are the "PLUGIN"
// children of the track's state tree; moving a child there reorders the list.
class PluginList : private juce::ValueTree::Listener {
 public:
  PluginList(Edit& edit, AudioTrack& track, juce::ValueTree trackState);
  ~PluginList() override;
  PluginList(const PluginList&) = delete;
  PluginList& operator=(const PluginList&) = delete;

  int size() const noexcept { return static_cast<int>(plugins_.size()); }
  Plugin* operator[](int index) const noexcept;
  const std::vector<Plugin::Ptr>& getPlugins() const noexcept { return plugins_; }
  int indexOf(const Plugin* plugin) const noexcept;
  AudioTrack& getOwnerTrack() const noexcept { return track_; }

  // Inserts at `index` (0 = front, -1 or past the end = end), taking the
  // plug-in out of any other list first.
  void insertPlugin(const Plugin::Ptr& plugin, int index);
  void removePlugin(Plugin& plugin);

 private:
  void syncFromState();
  void valueTreeChildOrderChanged(juce::ValueTree& parent, int, int) override;
  void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree&, int) override;

  Edit& edit_;
  AudioTrack& track_;
  juce::ValueTree trackState_;
  std::vector<Plugin::Ptr> plugins_;
};

}  // namespace velk::engine::core
