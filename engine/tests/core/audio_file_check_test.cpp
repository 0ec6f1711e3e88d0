// The header gate in front of the audio readers: crafted files made here,
// each refused with a sentence, and sound files of each kind let through.

#include "velk/engine/core/audio_file_check.hpp"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/fixtures.hpp"

namespace {

using velk::engine::core::unreadableAudio;
using velk::engine::testing::TempFolder;

using Bytes = std::vector<unsigned char>;

void put(Bytes& b, std::string_view id) { b.insert(b.end(), id.begin(), id.end()); }
void le(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void be(Bytes& b, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A 16-bit mono WAV of `frames` frames with `extra` chunks before its data.
// `form` is "RIFF", "RF64" or "BW64"; the latter two get a ds64 chunk whose
// data size is `ds64Data` and whose data chunk says 0xFFFFFFFF.
Bytes wave(int frames, const Bytes& extra = {}, std::string_view form = "RIFF",
           std::optional<std::uint64_t> ds64Data = std::nullopt,
           std::optional<std::uint32_t> dataSize = std::nullopt) {
  Bytes b;
  put(b, form);
  le(b, form == "RIFF" ? 0 : 0xFFFFFFFFu, 4);
  put(b, "WAVE");
  if (form != "RIFF") {
    put(b, "ds64");
    le(b, 28, 4);
    le(b, 0, 8);
    le(b, ds64Data.value_or(static_cast<std::uint64_t>(frames) * 2), 8);
    le(b, static_cast<std::uint64_t>(frames), 8);
    le(b, 0, 4);
  }
  put(b, "fmt ");
  le(b, 16, 4);
  le(b, 1, 2);      // PCM
  le(b, 1, 2);      // channels
  le(b, 48000, 4);  // rate
  le(b, 96000, 4);  // bytes per second
  le(b, 2, 2);      // block align
  le(b, 16, 2);     // bits
  b.insert(b.end(), extra.begin(), extra.end());
  put(b, "data");
  le(b, form == "RIFF" ? dataSize.value_or(static_cast<std::uint32_t>(frames * 2)) : 0xFFFFFFFFu,
     4);
  for (int i = 0; i < frames; ++i) le(b, static_cast<std::uint64_t>(i * 7 % 3000), 2);
  const auto riff = b.size() - 8;
  if (form == "RIFF") {
    for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = (riff >> (8 * i)) & 0xFF;
  } else {
    for (int i = 0; i < 8; ++i) b[20 + static_cast<std::size_t>(i)] = (riff >> (8 * i)) & 0xFF;
  }
  return b;
}

Bytes chunk(std::string_view id, const Bytes& body, std::optional<std::uint32_t> size = {}) {
  Bytes b;
  put(b, id);
  le(b, size.value_or(static_cast<std::uint32_t>(body.size())), 4);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) b.push_back(0);
  return b;
}

Bytes sampler(std::uint32_t loops, int written) {
  Bytes body;
  for (int i = 0; i < 7; ++i) le(body, 0, 4);
  le(body, loops, 4);
  le(body, 0, 4);
  for (int i = 0; i < written * 6; ++i) le(body, 0, 4);
  return body;
}

Bytes cues(std::uint32_t count, int written) {
  Bytes body;
  le(body, count, 4);
  for (int i = 0; i < written * 6; ++i) le(body, 0, 4);
  return body;
}

// A 16-bit mono AIFF of `frames` frames whose COMM says `claimed` frames.
Bytes aiff(int frames, std::uint32_t claimed, std::uint16_t markers = 0) {
  Bytes b;
  put(b, "FORM");
  be(b, 0, 4);
  put(b, "AIFF");
  put(b, "COMM");
  be(b, 18, 4);
  be(b, 1, 2);
  be(b, claimed, 4);
  be(b, 16, 2);
  const unsigned char rate[10] = {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};  // 48000
  b.insert(b.end(), rate, rate + 10);
  if (markers > 0) {
    put(b, "MARK");
    be(b, 2 + 8, 4);
    be(b, markers, 2);
    be(b, 1, 2);
    be(b, 0, 4);
    be(b, 0, 2);  // empty name, padded
  }
  put(b, "SSND");
  be(b, 8 + static_cast<std::uint64_t>(frames) * 2, 4);
  be(b, 0, 4);
  be(b, 0, 4);
  for (int i = 0; i < frames; ++i) be(b, static_cast<std::uint64_t>(i % 1000), 2);
  const auto form = b.size() - 8;
  for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = (form >> (8 * (3 - i))) & 0xFF;
  return b;
}

juce::File write(const TempFolder& folder, const char* name, const Bytes& bytes) {
  const auto file = folder.file(name);
  file.create();
  if (!bytes.empty()) file.replaceWithData(bytes.data(), bytes.size());
  return file;
}

// Whether JUCE opens the file as audio of `frames` frames: the gate's good
// cases must be real sound files.
bool opensAs(const juce::File& file, int frames) {
  juce::AudioFormatManager formats;
  formats.registerBasicFormats();
  std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
  return reader != nullptr && reader->lengthInSamples == frames;
}

TEST(AudioFileCheck, LetsSoundFilesOfEachKindThrough) {
  TempFolder folder;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"plain.wav", wave(100)},
      {"loops.wav", wave(100, chunk("smpl", sampler(2, 2)))},
      {"cues.wav", wave(100, chunk("cue ", cues(3, 3)))},
      {"labels.wav", wave(100, chunk("LIST",
                                     [] {
                                       Bytes b;
                                       put(b, "adtl");
                                       const auto l = chunk("labl", {1, 0, 0, 0, 'a', 0});
                                       b.insert(b.end(), l.begin(), l.end());
                                       return b;
                                     }()))},
      {"odd.wav", wave(100, chunk("junk", {1, 2, 3}))},
      {"wide.wav", wave(100, {}, "RF64")},
      {"plain.aiff", aiff(100, 100)},
      {"marked.aiff", aiff(100, 100, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = write(folder, c.name, c.bytes);
    EXPECT_EQ(unreadableAudio(file), std::nullopt);
    EXPECT_TRUE(opensAs(file, 100));
  }
  // Formats without a header walk only need to be regular files.
  const auto text = write(folder, "notes.flac", {'f', 'L', 'a', 'C'});
  EXPECT_EQ(unreadableAudio(text), std::nullopt);
}

TEST(AudioFileCheck, RefusesHeadersThatLie) {
  TempFolder folder;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"data past the end.wav", wave(100, {}, "RIFF", std::nullopt, 0x7FFFFFF0u)},
      {"chunk past the end.wav", wave(100, chunk("junk", {0, 0}, 0xFFFFFFF0u))},
      {"loops near 2^32.wav", wave(100, chunk("smpl", sampler(0xFFFFFFFFu, 1)))},
      {"one loop too many.wav", wave(100, chunk("smpl", sampler(3, 2)))},
      {"cues near 2^32.wav", wave(100, chunk("cue ", cues(0xFFFFFFFEu, 1)))},
      {"label past its list.wav", wave(100, chunk("LIST",
                                                  [] {
                                                    Bytes b;
                                                    put(b, "adtl");
                                                    put(b, "labl");
                                                    le(b, 0x7FFFFFFF, 4);
                                                    le(b, 1, 4);
                                                    return b;
                                                  }()))},
      {"rf64 data near 2^62.wav", wave(100, {}, "RF64", std::uint64_t{1} << 62)},
      {"bw64 data past the end.wav", wave(100, {}, "BW64", 202)},
      {"frames past the sound.aiff", aiff(100, 0xFFFFFFF0u)},
      {"markers near 2^16.aiff", aiff(100, 100, 0xFFFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto problem = unreadableAudio(write(folder, c.name, c.bytes));
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->ends_with(".")) << *problem;
  }
}

TEST(AudioFileCheck, RefusesWhatIsNotARegularFileWithoutOpeningIt) {
  TempFolder folder;
  const auto fifo = folder.file("pipe.wav");
  ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
  // Opening a FIFO for reading would wait for a writer: this returns at once.
  EXPECT_EQ(unreadableAudio(fifo), "It is not a regular file.");
  EXPECT_EQ(unreadableAudio(folder.dir()), "It is not a regular file.");
  EXPECT_EQ(unreadableAudio(juce::File("/dev/zero")), "It is not a regular file.");
  EXPECT_EQ(unreadableAudio(folder.file("absent.wav")), "The file does not exist.");
  EXPECT_EQ(unreadableAudio(write(folder, "empty.wav", {})), "The file is empty.");
}

}  // namespace
