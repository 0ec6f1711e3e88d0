#pragma once
// Audio file fixtures for the media tests: a temporary folder that removes
// itself, and writers and readers of real audio files through JUCE.

#include <juce_audio_formats/juce_audio_formats.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velk::engine::testing {

class TempFolder {
 public:
  // mkdtemp picks and creates the name in one step, so test processes running
  // side by side never share a folder.
  TempFolder() : dir_(makeUnique()) {}
  ~TempFolder() { dir_.deleteRecursively(); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const juce::File& dir() const { return dir_; }
  juce::File file(const char* name) const { return dir_.getChildFile(name); }

  std::vector<std::string> names() const;

 private:
  static juce::File makeUnique() {
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("velk-media-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return juce::File(pattern);
  }

  juce::File dir_;
};

// The names of the files and folders directly inside `dir`, sorted.
inline std::vector<std::string> fileNames(const juce::File& dir) {
  std::vector<std::string> out;
  for (const auto& f : dir.findChildFiles(juce::File::findFilesAndDirectories, false, "*",
                                          juce::File::FollowSymlinks::no)) {
    out.push_back(f.getFileName().toStdString());
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> TempFolder::names() const { return fileNames(dir_); }

// Planar audio: one vector per channel.
struct Audio {
  double rate = 0;
  int bits = 0;
  std::vector<std::vector<float>> channels;
  std::int64_t length() const {
    return channels.empty() ? 0 : static_cast<std::int64_t>(channels[0].size());
  }
};

// Writes `audio` with `format` (WAV, FLAC, ...) at `bits` bits per sample.
inline bool writeAudio(juce::AudioFormat& format, const juce::File& file, const Audio& audio,
                       int bits) {
  file.deleteFile();
  auto stream = std::make_unique<juce::FileOutputStream>(file);
  if (!stream->openedOk()) return false;
  std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
      stream.get(), audio.rate, static_cast<unsigned>(audio.channels.size()), bits, {}, 0));
  if (!writer) return false;
  stream.release();
  std::vector<const float*> pointers;
  for (const auto& c : audio.channels) pointers.push_back(c.data());
  pointers.push_back(nullptr);
  const bool ok = writer->writeFromFloatArrays(
      pointers.data(), static_cast<int>(audio.channels.size()), static_cast<int>(audio.length()));
  writer.reset();  // finishes the file (not every format's writer can flush)
  return ok;
}

inline bool writeWav(const juce::File& file, const Audio& audio, int bits = 32) {
  juce::WavAudioFormat wav;
  return writeAudio(wav, file, audio, bits);
}

// Stereo audio of `length` frames from a function of (channel, frame).
inline Audio stereo(double rate, std::int64_t length,
                    const std::function<float(int, std::int64_t)>& sample) {
  Audio a{.rate = rate, .bits = 32, .channels = {}};
  for (int c = 0; c < 2; ++c) {
    std::vector<float> v(static_cast<std::size_t>(length));
    for (std::int64_t i = 0; i < length; ++i) v[static_cast<std::size_t>(i)] = sample(c, i);
    a.channels.push_back(std::move(v));
  }
  return a;
}

// Reads a whole file with JUCE's basic formats; no channels when unreadable.
inline Audio readAudio(const juce::File& file) {
  juce::AudioFormatManager formats;
  formats.registerBasicFormats();
  std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
  Audio a;
  if (!reader) return a;
  a.rate = reader->sampleRate;
  a.bits = static_cast<int>(reader->bitsPerSample);
  const auto n = static_cast<int>(reader->lengthInSamples);
  juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), n);
  reader->read(&buffer, 0, n, 0, true, true);
  for (int c = 0; c < buffer.getNumChannels(); ++c) {
    a.channels.emplace_back(buffer.getReadPointer(c), buffer.getReadPointer(c) + n);
  }
  return a;
}

// The raw integer codes of an integer WAV file, right-aligned.
inline std::vector<std::vector<std::int32_t>> readCodes(const juce::File& file) {
  juce::WavAudioFormat wav;
  std::unique_ptr<juce::AudioFormatReader> reader(
      wav.createReaderFor(file.createInputStream().release(), true));
  std::vector<std::vector<std::int32_t>> out;
  if (!reader) return out;
  const auto n = static_cast<int>(reader->lengthInSamples);
  const int shift = 32 - static_cast<int>(reader->bitsPerSample);
  std::vector<std::vector<int>> raw(reader->numChannels,
                                    std::vector<int>(static_cast<std::size_t>(n)));
  std::vector<int*> pointers;
  for (auto& r : raw) pointers.push_back(r.data());
  reader->read(pointers.data(), static_cast<int>(pointers.size()), 0, n, false);
  for (const auto& r : raw) {
    std::vector<std::int32_t> codes;
    for (int v : r) codes.push_back(v >> shift);
    out.push_back(std::move(codes));
  }
  return out;
}

}  // namespace velk::engine::testing
