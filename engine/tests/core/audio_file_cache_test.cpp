#include "velk/engine/core/audio_file_cache.hpp"

#include <gtest/gtest.h>

#include "fake_plugins.hpp"

namespace velk::engine::core {
namespace {

using testing::CoreFixture;

// Writes a stereo ramp of n samples in the given format; returns its values.
juce::AudioBuffer<float> writeFile(juce::AudioFormat& format, const juce::File& file, int n,
                                   int bits) {
  juce::AudioBuffer<float> data(2, n);
  for (int i = 0; i < n; ++i) {
    data.setSample(0, i, static_cast<float>((i % 200) - 100) / 128.0f);
    data.setSample(1, i, static_cast<float>(100 - (i % 200)) / 128.0f);
  }
  file.deleteFile();
  std::unique_ptr<juce::AudioFormatWriter> writer(
      format.createWriterFor(file.createOutputStream().release(), 48000.0, 2, bits, {}, 0));
  EXPECT_NE(writer, nullptr);
  writer->writeFromAudioSampleBuffer(data, 0, n);
  return data;
}

TEST(AudioFileCache, ReadsEachFormatThroughItsReaderKind) {
  struct Case {
    const char* name;
    const char* extension;
    int bits;
    bool mapped;
  };
  const Case cases[] = {
      {"16-bit WAV, memory-mapped", ".wav", 16, true},
      {"32-bit float WAV, memory-mapped", ".wav", 32, true},
      {"24-bit AIFF, memory-mapped", ".aiff", 24, true},
      {"FLAC, buffered", ".flac", 24, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    juce::AudioFormatManager& formats = f.engine().getAudioFileFormatManager();
    const juce::File file =
        f.engine().getStorage().folder.getChildFile(juce::String("ramp") + c.extension);
    juce::AudioFormat* format = formats.findFormatForFileExtension(c.extension);
    ASSERT_NE(format, nullptr);
    const auto data = writeFile(*format, file, 20000, c.bits);
    AudioFileCache& cache = f.engine().getAudioFileCache();
    auto reader = cache.createReader(file, 1000);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->isMemoryMapped(), c.mapped);
    EXPECT_EQ(reader->getNumChannels(), 2);
    EXPECT_EQ(reader->getLengthInSamples(), 20000);
    EXPECT_EQ(cache.getNumReaders(), 1);
    juce::AudioBuffer<float> got(2, 512);
    ASSERT_TRUE(reader->readSamples(got, 0, 512, 5000));
    EXPECT_EQ(reader->getReadPosition(), 1512);
    const float tolerance = c.bits == 16 ? 1.0f / 32768.0f : 1e-6f;
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < 512; ++i) {
        ASSERT_NEAR(got.getSample(ch, i), data.getSample(ch, 1000 + i), tolerance)
            << ch << " " << i;
      }
    }
    reader.reset();
    EXPECT_EQ(cache.getNumReaders(), 0);
  }
}

TEST(AudioFileCache, ACompressedReadNotDecodedInTimeAnswersFalse) {
  CoreFixture f;
  juce::AudioFormatManager& formats = f.engine().getAudioFileFormatManager();
  const juce::File file = f.engine().getStorage().folder.getChildFile("long.flac");
  // 30 s; the reader buffers 10 s from where playback starts (0).
  writeFile(*formats.findFormatForFileExtension(".flac"), file, 48000 * 30, 16);
  auto reader = f.engine().getAudioFileCache().createReader(file, 0);
  ASSERT_NE(reader, nullptr);
  ASSERT_FALSE(reader->isMemoryMapped());
  reader->setReadPosition(48000 * 25);
  juce::AudioBuffer<float> got(2, 256);
  got.setSample(0, 0, 1.0f);
  EXPECT_FALSE(reader->readSamples(got, 0, 256, 0));
  EXPECT_EQ(got.getMagnitude(0, 256), 0.0f) << "what was not served is silence";
  EXPECT_EQ(reader->getReadPosition(), 48000 * 25 + 256);
}

TEST(AudioFileCache, RefusesFilesNoFormatReads) {
  CoreFixture f;
  const juce::File file = f.engine().getStorage().folder.getChildFile("not-audio.wav");
  ASSERT_TRUE(file.replaceWithText("this is not a WAV file"));
  EXPECT_EQ(f.engine().getAudioFileCache().createReader(file), nullptr);
  EXPECT_EQ(f.engine().getAudioFileCache().getNumReaders(), 0);
}

TEST(AudioFileCache, MemoryMappingFollowsTheExtension) {
  struct Case {
    const char* name;
    bool mapped;
  };
  const Case cases[] = {{"a.wav", true},   {"a.WAV", true},  {"a.aif", true}, {"a.aiff", true},
                        {"a.flac", false}, {"a.ogg", false}, {"a.mp3", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Engine::canBeMemoryMapped(juce::File("/tmp").getChildFile(c.name)), c.mapped);
  }
}

}  // namespace
}  // namespace velk::engine::core
