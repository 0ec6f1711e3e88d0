#pragma once
// Readers for audio files that the audio thread may read: WAV and AIFF through
// memory-mapped readers whose pages a background thread touches ahead of each
// reader's position; compressed files through a buffering reader fed from
// where playback starts.

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace velk::engine::core {

// A format reader that waits at most a timeout for its background decoder.
class AudioFormatReaderWithTimeout {
 public:
  AudioFormatReaderWithTimeout(juce::AudioFormatReader* reader, juce::TimeSliceThread& thread,
                               int samplesToBuffer);
  // False (and silence) for any part not decoded within timeoutMs.
  bool readSamples(juce::AudioBuffer<float>& dest, int destStart, int numSamples,
                   std::int64_t startSample, int timeoutMs);
  juce::BufferingAudioReader& reader() noexcept { return *buffering_; }

 private:
  std::unique_ptr<juce::BufferingAudioReader> buffering_;
};

class AudioFileCache {
 public:
  class Reader {
   public:
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void setReadPosition(std::int64_t sample) noexcept {
      position_.store(sample, std::memory_order_release);
    }
    std::int64_t getReadPosition() const noexcept {
      return position_.load(std::memory_order_acquire);
    }
    // Reads numSamples of every channel of dest from the read position into
    // dest at destStart and advances; false (with silence) when the samples
    // were not there within timeoutMs.
    bool readSamples(juce::AudioBuffer<float>& dest, int destStart, int numSamples, int timeoutMs);
    int getNumChannels() const noexcept { return numChannels_; }
    double getSampleRate() const noexcept { return sampleRate_; }
    std::int64_t getLengthInSamples() const noexcept { return length_; }
    bool isMemoryMapped() const noexcept { return mapped_ != nullptr; }

   private:
    friend class AudioFileCache;
    Reader(AudioFileCache& cache, juce::File file) : cache_(cache), file_(std::move(file)) {}

    AudioFileCache& cache_;
    juce::File file_;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped_;
    std::unique_ptr<AudioFormatReaderWithTimeout> buffered_;
    std::atomic<std::int64_t> position_{0};
    int numChannels_ = 0;
    double sampleRate_ = 0.0;
    std::int64_t length_ = 0;
  };

  explicit AudioFileCache(juce::AudioFormatManager& formats);
  ~AudioFileCache();

  // A reader of `file` positioned at `startSample`; null when no format reads it.
  std::unique_ptr<Reader> createReader(const juce::File& file, std::int64_t startSample = 0);
  int getNumReaders() const;
  // Touches the pages ahead of every mapped reader now (the background thread
  // does this on its own every few milliseconds).
  void touchAhead();

 private:
  class Toucher;
  void remove(Reader* reader);

  juce::AudioFormatManager& formats_;
  juce::TimeSliceThread decodeThread_{"velk audio decode"};
  mutable std::mutex mutex_;
  std::vector<Reader*> readers_;
  std::unique_ptr<Toucher> toucher_;
};

}  // namespace velk::engine::core
