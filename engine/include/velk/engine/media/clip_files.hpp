#pragma once
// The decoded-file cache of audio clips. Files the engine can read in place
// (memory-mappable formats) are played as they are; every other file is
// decoded once, on one background thread, into a WAV file named by a key of
// the source's path, size and modification time, and clips switch to it once
// it exists. The cache folder is kept under 4 GiB, least recently used first.
//
// `mapped`, `decoded`, `drain` and `waitAll` belong to the message thread;
// the worker thread runs the decodes and the housekeeping.

#include <juce_audio_formats/juce_audio_formats.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velk::engine {

class ClipFiles {
 public:
  // Whether the engine reads a file in place (a memory-mappable format);
  // the engine passes core::Engine::canBeMemoryMapped.
  using MappableCheck = std::function<bool(const juce::File&)>;

  // A finished decode: the clip's own file and its decoded copy.
  struct Decoded {
    juce::File source;
    juce::File decoded;
    friend bool operator==(const Decoded&, const Decoded&) = default;
  };

  // The cache keeps at most this many bytes of decoded files.
  static constexpr std::int64_t kCapacity = std::int64_t{4} << 30;

  // Starts the worker. `beforeDecode` (may be empty) runs on the worker at the
  // start of each decode. Throws std::system_error when no thread can start.
  ClipFiles(MappableCheck mappable, juce::File folder, std::function<void()> beforeDecode);
  // Drops queued decodes, stops one under way at its next chunk, joins.
  ~ClipFiles();
  ClipFiles(const ClipFiles&) = delete;
  ClipFiles& operator=(const ClipFiles&) = delete;

  bool mapped(const juce::File& file) const;

  // The cache key: a 64-bit hash of path, size and modification time, in
  // lowercase hexadecimal. Rewriting or touching a file changes it.
  static std::string keyOf(const juce::File& file);

  // The decoded copy of `source` when it exists (its time is refreshed when
  // it is found on disk); otherwise nothing, and a decode is queued unless
  // one is pending or has failed in this run. `urgent` puts the decode at
  // the front of the queue.
  std::optional<juce::File> decoded(const juce::File& source, bool urgent);

  // The decodes finished since the last call, in completion order.
  std::vector<Decoded> drain();

  // Blocks until no decode is queued or under way.
  void waitAll();

  // Makes room for `incoming` bytes: deletes stale temporary files (older
  // than an hour) and then the least recently used decoded files until the
  // cache and the new file fit in `kCapacity`. Worker thread only.
  void makeRoom(std::int64_t incoming);

 private:
  void run();
  bool decode(const juce::File& source, const juce::File& target);

  MappableCheck mappable_;
  juce::File folder_;
  std::function<void()> beforeDecode_;
  std::map<std::string, juce::File> ready_;  // message thread only
  std::set<std::string> requested_;          // message thread only; never shrinks

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Decoded> queue_;
  std::vector<Decoded> finished_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace velk::engine
