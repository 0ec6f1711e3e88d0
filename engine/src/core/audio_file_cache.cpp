#include "velk/engine/core/audio_file_cache.hpp"

#include <algorithm>

#include "velk/engine/core/audio_file_check.hpp"
#include "velk/engine/core/engine.hpp"

namespace velk::engine::core {

namespace {
// How far ahead of a mapped reader's position pages are touched.
constexpr std::int64_t kTouchAheadSamples = 48000;
constexpr int kBufferedSamples = 48000 * 10;
}  // namespace

AudioFormatReaderWithTimeout::AudioFormatReaderWithTimeout(juce::AudioFormatReader* reader,
                                                           juce::TimeSliceThread& thread,
                                                           int samplesToBuffer)
    : buffering_(std::make_unique<juce::BufferingAudioReader>(reader, thread, samplesToBuffer)) {}

bool AudioFormatReaderWithTimeout::readSamples(juce::AudioBuffer<float>& dest, int destStart,
                                               int numSamples, std::int64_t startSample,
                                               int timeoutMs) {
  buffering_->setReadTimeout(timeoutMs);
  auto* const* channels = reinterpret_cast<int* const*>(dest.getArrayOfWritePointers());
  return buffering_->readSamples(channels, dest.getNumChannels(), destStart, startSample,
                                 numSamples);
}

class AudioFileCache::Toucher final : public juce::Thread {
 public:
  explicit Toucher(AudioFileCache& cache) : juce::Thread("velk audio pages"), cache_(cache) {}
  void run() override {
    while (!threadShouldExit()) {
      cache_.touchAhead();
      wait(20);
    }
  }

 private:
  AudioFileCache& cache_;
};

AudioFileCache::AudioFileCache(juce::AudioFormatManager& formats)
    : formats_(formats), toucher_(std::make_unique<Toucher>(*this)) {
  decodeThread_.startThread();
  toucher_->startThread();
}

AudioFileCache::~AudioFileCache() {
  toucher_->stopThread(2000);
  decodeThread_.stopThread(2000);
}

std::unique_ptr<AudioFileCache::Reader> AudioFileCache::createReader(const juce::File& file,
                                                                     std::int64_t startSample) {
  if (unreadableAudio(file)) return nullptr;
  std::unique_ptr<Reader> reader(new Reader(*this, file));
  if (Engine::canBeMemoryMapped(file)) {
    if (juce::AudioFormat* format = formats_.findFormatForFileExtension(file.getFileExtension())) {
      reader->mapped_.reset(format->createMemoryMappedReader(file));
      if (reader->mapped_ != nullptr && !reader->mapped_->mapEntireFile()) reader->mapped_.reset();
    }
  }
  juce::AudioFormatReader* base = reader->mapped_.get();
  if (base == nullptr) {
    juce::AudioFormatReader* plain = formats_.createReaderFor(file);
    if (plain == nullptr) return nullptr;
    reader->buffered_ =
        std::make_unique<AudioFormatReaderWithTimeout>(plain, decodeThread_, kBufferedSamples);
    base = &reader->buffered_->reader();
    // Decoding starts where playback starts.
    reader->buffered_->reader().setReadTimeout(0);
    juce::AudioBuffer<float> probe(static_cast<int>(base->numChannels), 1);
    reader->buffered_->readSamples(probe, 0, 1, startSample, 0);
  }
  reader->numChannels_ = static_cast<int>(base->numChannels);
  reader->sampleRate_ = base->sampleRate;
  reader->length_ = base->lengthInSamples;
  reader->position_.store(startSample);
  std::lock_guard lock(mutex_);
  readers_.push_back(reader.get());
  return reader;
}

int AudioFileCache::getNumReaders() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(readers_.size());
}

void AudioFileCache::remove(Reader* reader) {
  std::lock_guard lock(mutex_);
  std::erase(readers_, reader);
}

void AudioFileCache::touchAhead() {
  std::lock_guard lock(mutex_);
  for (Reader* r : readers_) {
    if (r->mapped_ == nullptr) continue;
    const std::int64_t from = std::max<std::int64_t>(0, r->getReadPosition());
    const std::int64_t to = std::min(r->length_, from + kTouchAheadSamples);
    // One touch per page is enough; 256 frames are under a page for any format.
    for (std::int64_t s = from; s < to; s += 256) r->mapped_->touchSample(s);
  }
}

AudioFileCache::Reader::~Reader() { cache_.remove(this); }

bool AudioFileCache::Reader::readSamples(juce::AudioBuffer<float>& dest, int destStart,
                                         int numSamples, int timeoutMs) {
  const std::int64_t start = position_.load(std::memory_order_acquire);
  position_.store(start + numSamples, std::memory_order_release);
  if (mapped_ != nullptr) {
    // Pages are touched ahead by the cache's thread; a page that is still
    // on disk costs a fault, never a wait on another thread.
    float* channels[16] = {};
    const int count = std::min(dest.getNumChannels(), 16);
    for (int c = 0; c < count; ++c) channels[c] = dest.getWritePointer(c, destStart);
    return mapped_->read(channels, count, start, numSamples);
  }
  return buffered_->readSamples(dest, destStart, numSamples, start, timeoutMs);
}

}  // namespace velk::engine::core
