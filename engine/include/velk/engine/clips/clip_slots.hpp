#pragma once
// The projection's audio clips: one slot per arrangement audio clip of the
// graph, keyed by its version, with a voice that reads the clip's file
// through a reader shared by all clips of one track that read that file.
// Files that no built-in format reads in place are decoded in the
// background (`ClipFiles`); until a clip's copy is ready its voice reads the
// source file from where playback starts, and it switches to the copy once
// the copy arrives.
//
// The projection owns one `ClipSlots` and calls, on the message thread:
//   slots.syncClips(graph);           // each sync pass
//   slots.syncVoices(retirer);        // hands each track's clip player its voices
//   slots.publishGates(song, retirer);// the gate frames of the clips as placed
//   slots.useDecodedClipFiles(retirer);   // each poll
//   slots.takeFailedReads();          // after an offline render

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velk/engine/clips/clip_player.hpp"
#include "velk/engine/clips/clip_version.hpp"
#include "velk/engine/clips/clip_voice.hpp"
#include "velk/engine/core/engine.hpp"
#include "velk/engine/media/clip_files.hpp"
#include "velk/engine/protocol/failure.hpp"
#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

class ClipSlots {
 public:
  using ReaderPtr = std::shared_ptr<core::AudioFileCache::Reader>;

  struct Slot {
    protocol::ClipNode node{};
    std::shared_ptr<ClipVoice> voice{};  // null when the file could not be read
    juce::String readPath{};             // the file the voice's reader reads
    bool closing = false;                // a removed clip that keeps sounding
    std::uint64_t closeBlock = 0;
  };

  // What the clips need of the projection around them.
  struct Host {
    core::Engine& engine;
    // The clip player of a track; null when the track has no slot.
    std::function<ClipPlayerPlugin*(const std::string& trackId)> playerOf;
    // The transport position in seconds.
    std::function<double()> position;
    // Sends an engine "error" about a clip (code, sentence, clip id).
    std::function<void(const std::string&, const std::string&, const std::string&)> error;
    // The bar clock's view, or none.
    const ClipClock* clock = nullptr;
  };

  explicit ClipSlots(Host host);
  ~ClipSlots();
  ClipSlots(const ClipSlots&) = delete;
  ClipSlots& operator=(const ClipSlots&) = delete;

  // The decoded-file cache, once "init" has made one; without it clips
  // always read their own files.
  void setClipFiles(ClipFiles* clipFiles) noexcept { clipFiles_ = clipFiles; }
  // When set and true for a file at a transport position, clips read that
  // file directly and its decoded copy is not used.
  void setClipFileFilter(std::function<bool(const juce::File&, double)> filter) {
    clipFileFilter_ = std::move(filter);
  }
  // When set, runs before every clip file reader is made.
  void setReaderHook(std::function<void()> hook) { readerHook_ = std::move(hook); }

  // Brings the slots in line with the graph's arrangement audio clips.
  void syncClips(const protocol::Graph& graph);
  // (Re)makes a slot's voice.
  void createClip(Slot& slot);

  // The shared reader of `file` for clips of `track`; null when none can be made.
  ReaderPtr readerOf(const std::string& track, const juce::File& file);
  // A reader of `file` (length samples) placed where a clip that has played
  // `elapsed` seconds reads now; not shared. Null when none can be made.
  ReaderPtr firstSpanOf(const juce::File& file, std::int64_t length,
                        const protocol::AudioContent& content, double elapsed);
  // Same length, sample rate and channel count.
  bool sameFrames(const juce::File& a, const juce::File& b);

  // Points the voices that read a source whose copy finished at the copy.
  void useDecodedClipFiles(Retirer& retirer);
  // Waits for every queued decode, then switches to the copies.
  void waitForClipFiles(Retirer& retirer);

  // Hands every track's clip player the voices of its clips in graph order.
  void syncVoices(Retirer& retirer);
  // Publishes each voice's gate: on over the clip as placed, with its fades.
  void publishGates(const protocol::Song& song, Retirer& retirer);

  // Per track, in id order, the reads that failed in renders since the
  // last call; tracks without failures are left out.
  std::vector<std::pair<std::string, std::uint64_t>> takeFailedReads();
  // Success when every clip of the graph has a voice, else "Cannot read "
  // and the path of the first clip that has none.
  protocol::Result playable(const protocol::Graph& graph) const;

  const std::unordered_map<ClipVersion, Slot, ClipVersion::Hash>& slots() const noexcept {
    return slots_;
  }
  const std::map<std::pair<std::string, std::string>, ReaderPtr>& readers() const noexcept {
    return readers_;
  }

 private:
  struct FileInfo {
    std::int64_t length = 0;
    double rate = 0;
    int channels = 0;
  };
  std::optional<FileInfo> infoOf(const juce::File& file);
  ReaderPtr makeReader(const juce::File& file, std::int64_t start);

  Host host_;
  ClipFiles* clipFiles_ = nullptr;
  std::function<bool(const juce::File&, double)> clipFileFilter_;
  std::function<void()> readerHook_;
  std::unordered_map<ClipVersion, Slot, ClipVersion::Hash> slots_;
  std::map<std::pair<std::string, std::string>, ReaderPtr> readers_;
  std::vector<ClipVersion> order_;      // versions in graph order
  std::set<std::string> voicedTracks_;  // tracks whose players were handed voices
  protocol::Song song_;
};

}  // namespace velk::engine
