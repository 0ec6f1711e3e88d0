#include "velk/engine/media/clip_files.hpp"

#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "velk/base/diagnostics.hpp"
#include "velk/base/utf8.hpp"
#include "velk/engine/core/audio_file_check.hpp"

namespace velk::engine {

namespace {

constexpr int kChunk = 65536;
constexpr int kStreamBuffer = 16384;
constexpr juce::int64 kStaleMs = 60 * 60 * 1000;

// h = h × 101 + c over the text's code points, wrapping; an ill-formed
// sequence counts as U+FFFD. For well-formed text this is JUCE's 64-bit
// string hash.
std::uint64_t hashText(std::string_view text) {
  const std::string clean = base::utf8::decode_lossy(text);
  std::uint64_t h = 0;
  std::size_t i = 0;
  while (i < clean.size()) {
    std::size_t length = 1;
    const auto c = base::utf8::decode_at(clean, i, length);
    h = h * 101 + static_cast<std::uint64_t>(c.value_or(U'\uFFFD'));
    i += c ? length : 1;
  }
  return h;
}

// Bits per sample of the decoded copy: float stays 32-bit float; integers
// keep 16 or 24 bits where those hold them, 32 beyond.
int bitDepthFor(const juce::AudioFormatReader& reader) {
  if (reader.usesFloatingPointData) return 32;
  if (reader.bitsPerSample <= 16) return 16;
  if (reader.bitsPerSample <= 24) return 24;
  return 32;
}

juce::File partialFor(const juce::File& target) {
  // A generator of its own: JUCE's shared one is not safe to use from two threads.
  const auto random = static_cast<std::uint64_t>(juce::Random().nextInt64());
  return target.getSiblingFile(juce::String(
      fmt::format("{}.{}-{:x}.partial", target.getFileNameWithoutExtension().toStdString(),
                  ::getpid(), random)));
}

bool renameOnto(const juce::File& from, const juce::File& to) {
  std::error_code error;
  std::filesystem::rename(from.getFullPathName().toStdString(), to.getFullPathName().toStdString(),
                          error);
  return !error;
}

}  // namespace

ClipFiles::ClipFiles(MappableCheck mappable, juce::File folder, std::function<void()> beforeDecode)
    : mappable_(std::move(mappable)),
      folder_(std::move(folder)),
      beforeDecode_(std::move(beforeDecode)),
      worker_([this] { run(); }) {
  pthread_setname_np(worker_.native_handle(), "velk clip files");
}

ClipFiles::~ClipFiles() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

bool ClipFiles::mapped(const juce::File& file) const { return mappable_ && mappable_(file); }

std::string ClipFiles::keyOf(const juce::File& file) {
  const std::string text =
      fmt::format("{}|{}|{}", file.getFullPathName().toStdString(), file.getSize(),
                  file.getLastModificationTime().toMilliseconds());
  return fmt::format("{:x}", hashText(text));
}

std::optional<juce::File> ClipFiles::decoded(const juce::File& source, bool urgent) {
  if (!source.existsAsFile()) return std::nullopt;
  const std::string key = keyOf(source);
  if (const auto it = ready_.find(key); it != ready_.end() && it->second.existsAsFile()) {
    return it->second;
  }
  const juce::File target = folder_.getChildFile(juce::String(key + ".wav"));
  if (target.existsAsFile()) {
    target.setLastModificationTime(juce::Time::getCurrentTime());
    ready_.insert_or_assign(key, target);
    return target;
  }
  const bool vanished = ready_.erase(key) > 0;
  if (!vanished && !requested_.insert(key).second) {
    // Pending or failed: at most move a queued decode to the front.
    if (urgent) {
      std::lock_guard lock(mutex_);
      const auto it = std::find_if(queue_.begin(), queue_.end(),
                                   [&](const Decoded& d) { return d.decoded == target; });
      if (it != queue_.end()) {
        Decoded d = std::move(*it);
        queue_.erase(it);
        queue_.push_front(std::move(d));
      }
    }
    return std::nullopt;
  }
  {
    std::lock_guard lock(mutex_);
    if (urgent) {
      queue_.push_front({source, target});
    } else {
      queue_.push_back({source, target});
    }
  }
  wake_.notify_one();
  return std::nullopt;
}

std::vector<ClipFiles::Decoded> ClipFiles::drain() {
  std::vector<Decoded> out;
  {
    std::lock_guard lock(mutex_);
    out.swap(finished_);
  }
  for (const auto& d : out) ready_.insert_or_assign(keyOf(d.source), d.decoded);
  return out;
}

void ClipFiles::waitAll() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void ClipFiles::run() {
  for (;;) {
    Decoded job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
    }
    const bool ok = decode(job.source, job.decoded);
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
      if (ok) finished_.push_back(std::move(job));
    }
    idle_.notify_all();
  }
}

bool ClipFiles::decode(const juce::File& source, const juce::File& target) {
  if (beforeDecode_) beforeDecode_();
  const double started = juce::Time::getMillisecondCounterHiRes();

  // The file was checked when its clip was made, but it may have changed since.
  if (core::unreadableAudio(source)) return false;
  juce::AudioFormatManager formats;
  formats.registerBasicFormats();
  std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(source));
  if (!reader || reader->lengthInSamples <= 0 || reader->numChannels == 0) return false;
  if (!folder_.createDirectory().wasOk()) return false;

  const int bits = bitDepthFor(*reader);
  // A compressed file's header may claim any length: a copy that would not
  // fit the cache is never made, and the size is worked out without overflow.
  const double bytes = static_cast<double>(reader->lengthInSamples) * (bits / 8) *
                       static_cast<double>(reader->numChannels);
  if (!(bytes <= static_cast<double>(kCapacity))) return false;
  makeRoom(static_cast<std::int64_t>(bytes));

  const juce::File partial = partialFor(target);
  auto written = [&]() -> bool {
    auto stream = std::make_unique<juce::FileOutputStream>(partial, kStreamBuffer);
    if (!stream->openedOk()) return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), reader->sampleRate, reader->numChannels, bits, {}, 0));
    if (!writer) return false;
    juce::FileOutputStream& out = *stream.release();  // the writer owns it now
    for (juce::int64 start = 0; start < reader->lengthInSamples; start += kChunk) {
      const auto n =
          static_cast<int>(std::min<juce::int64>(kChunk, reader->lengthInSamples - start));
      // Holding the lock per chunk lets the destructor's stop take effect
      // between chunks.
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
      if (!writer->writeFromAudioReader(*reader, start, n)) return false;
    }
    if (!writer->flush()) return false;
    out.flush();
    if (!out.getStatus().wasOk()) return false;
    writer.reset();  // rewrites the header and closes the file
    return renameOnto(partial, target);
  }();

  if (!written) {
    partial.deleteFile();
    base::diagnostics::log("cannot decode {} for playback, so its clips read it as it is.",
                           source.getFullPathName().toStdString());
    return false;
  }
  base::diagnostics::log("decoded {} for playback in {} ms.", source.getFileName().toStdString(),
                         std::llround(juce::Time::getMillisecondCounterHiRes() - started));
  return true;
}

void ClipFiles::makeRoom(std::int64_t incoming) {
  const juce::int64 now = juce::Time::currentTimeMillis();
  for (const auto& f : folder_.findChildFiles(juce::File::findFiles, false, "*.partial",
                                              juce::File::FollowSymlinks::yes)) {
    if (f.getLastModificationTime().toMilliseconds() < now - kStaleMs) f.deleteFile();
  }
  auto files = folder_.findChildFiles(juce::File::findFiles, false, "*.wav",
                                      juce::File::FollowSymlinks::yes);
  struct Entry {
    juce::File file;
    juce::int64 modified;
    std::int64_t size;
  };
  std::vector<Entry> entries;
  std::int64_t total = incoming;
  for (const auto& f : files) {
    entries.push_back({f, f.getLastModificationTime().toMilliseconds(), f.getSize()});
    total += entries.back().size;
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
  for (const auto& e : entries) {
    if (total <= kCapacity) break;
    if (e.file.deleteFile()) total -= e.size;
  }
}

}  // namespace velk::engine
