#pragma once
// The MIDI buffer of one block in the playback graph, bounded to
// renderMidi::kLimit messages per block, with long messages in pools owned by
// the array, releases that found no room carried to later blocks, and
// recoveries armed when even that queue is full. Nothing here allocates once
// the constructor has reserved its storage.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "velk/engine/core/render_midi.hpp"

namespace velk::engine::core {

// One MIDI message with the id of the source that produced it. Messages of up
// to 8 bytes are stored inline; longer ones point into the pool of the array
// that holds them and are only valid while that array keeps them.
struct MidiMessageWithSource {
  std::uint8_t inlineBytes[8] = {};
  const std::uint8_t* external = nullptr;
  std::uint32_t size = 0;
  double timestamp = 0.0;  // seconds from the start of the block
  std::uint32_t sourceId = 0;
  std::uint8_t recovery = 0;
  std::uint8_t carriedFlag = 0;

  // A message of up to 8 bytes; longer bytes are referenced, not copied.
  static MidiMessageWithSource fromBytes(std::span<const std::uint8_t> bytes, double time,
                                         std::uint32_t source) noexcept;
  static MidiMessageWithSource fromMidi(const juce::MidiMessage& message, double time,
                                        std::uint32_t source) noexcept;

  const std::uint8_t* data() const noexcept { return size <= 8 ? inlineBytes : external; }
  std::span<const std::uint8_t> bytes() const noexcept { return {data(), size}; }
  renderMidi::Priority priority() const noexcept { return renderMidi::classify(bytes()); }
  // MIDI channel 1..16 of a channel message, 0 otherwise.
  int channel() const noexcept;
  bool isNoteOn() const noexcept;   // velocity above 0
  bool isNoteOff() const noexcept;  // note-off, or note-on with velocity 0
  bool isAllNotesOff() const noexcept;
  int noteNumber() const noexcept { return size >= 2 ? data()[1] : 0; }
  int velocity() const noexcept { return size >= 3 ? data()[2] : 0; }
  // An owned JUCE copy (allocates for long messages: not for the audio thread).
  juce::MidiMessage toMidiMessage() const;
};

class MidiMessageArray {
 public:
  MidiMessageArray();
  ~MidiMessageArray();
  MidiMessageArray(const MidiMessageArray&) = delete;
  MidiMessageArray& operator=(const MidiMessageArray&) = delete;

  bool isAllNotesOff = false;

  int size() const noexcept { return static_cast<int>(messages_.size()); }
  bool isEmpty() const noexcept { return messages_.empty(); }
  const MidiMessageWithSource& operator[](int i) const noexcept {
    return messages_[static_cast<std::size_t>(i)];
  }
  auto begin() const noexcept { return messages_.begin(); }
  auto end() const noexcept { return messages_.end(); }

  // Flag false, messages emptied, pool used 0; queues and recoveries stay.
  void clear() noexcept;
  // clear, plus the release queue emptied and the recovery record reset.
  void reset() noexcept;

  // Appends `m` at `time` from `source`, keeping its recovery and carried
  // flags for messages of 8 bytes or fewer.
  void append(const MidiMessageWithSource& m, double time, std::uint32_t source) noexcept;
  // Appends a plain message; both flags clear.
  void append(const juce::MidiMessage& m, double time, std::uint32_t source) noexcept;

  // Queues a release for a later block; a full queue arms a recovery.
  void defer(const MidiMessageWithSource& m, std::uint64_t count) noexcept;

  std::uint64_t beginOutputBlock() noexcept;
  void finishOutputBlock(std::uint64_t n) noexcept;
  // Brings pending recoveries and waiting releases back into the array.
  void restoreDueReleases() noexcept;

  void transferDeferredReleases(MidiMessageArray& destination, double time) noexcept;
  void transferDeferredReleasesWithOffset(MidiMessageArray& destination, double offset) noexcept;
  void mergeFromAndClear(MidiMessageArray& other) noexcept;
  void mergeFromAndClearWithOffset(MidiMessageArray& other, double offset) noexcept;

  // Adds `delta` seconds to every timestamp.
  void addToTimestamps(double delta) noexcept;
  void sortByTimestamp() noexcept;

  const renderMidi::ReleaseQueue<MidiMessageWithSource>& releases() const noexcept {
    return releases_;
  }
  renderMidi::RecoveryChannels& recoveryChannels() noexcept { return *recoveryChannels_; }
  std::size_t sysexPoolUsed() const noexcept { return sysexUsed_; }

 private:
  static bool sameRun(const MidiMessageWithSource& a, const MidiMessageWithSource& b) noexcept;
  void appendImpl(const MidiMessageWithSource& m, double time, std::uint32_t source,
                  bool keepFlags) noexcept;
  int positionFor(renderMidi::Priority p) const noexcept;
  void removeAt(int index) noexcept;
  void cancelArmedReleases() noexcept;
  void transferRuns(MidiMessageArray& destination, bool useOffset, double value) noexcept;

  std::unique_ptr<std::uint8_t[]> sysexPool_;
  std::size_t sysexUsed_ = 0;
  std::unique_ptr<std::uint8_t[]> sparePool_;
  std::size_t spareUsed_ = 0;
  renderMidi::ReleaseQueue<MidiMessageWithSource> releases_;
  renderMidi::ReleaseQueue<MidiMessageWithSource> heldReleases_;
  std::unique_ptr<renderMidi::RecoveryChannels> recoveryChannels_;
  std::vector<MidiMessageWithSource> due_;
  std::vector<MidiMessageWithSource> messages_;
  std::vector<MidiMessageWithSource> scratch_;  // for the stable sort
};

}  // namespace velk::engine::core
