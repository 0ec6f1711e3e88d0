#include "velk/engine/media/clip_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <semaphore>

#include "fixtures.hpp"
#include "velk/base/diagnostics.hpp"
#include "velk/engine/core/engine.hpp"

namespace velk::engine {
namespace {

using testing::Audio;
using testing::readAudio;
using testing::TempFolder;
using testing::writeAudio;

// Stereo audio on exact 16-bit codes, different in each channel.
Audio codes16(std::int64_t length) {
  return testing::stereo(44100, length, [](int c, std::int64_t i) {
    return static_cast<float>(((i * 7919 + c * 131) % 60001 - 30000)) / 32768.0f;
  });
}

bool writeFlac(const juce::File& file, const Audio& audio, int bits = 16) {
  juce::FlacAudioFormat flac;
  return writeAudio(flac, file, audio, bits);
}

// Counts decodes; the first one can be held at its start until released.
struct Hook {
  std::atomic<int> decodes{0};
  bool holdFirst = false;
  std::binary_semaphore entered{0};
  std::binary_semaphore release{0};

  std::function<void()> callback() {
    return [this] {
      if (decodes.fetch_add(1) == 0 && holdFirst) {
        entered.release();
        release.acquire();
      }
    };
  }
};

// Standard-error lines written while it lives.
class CapturedDiagnostics {
 public:
  CapturedDiagnostics() : file_(std::tmpfile()) { base::diagnostics::set_fd(fileno(file_)); }
  ~CapturedDiagnostics() {
    base::diagnostics::set_fd(2);
    std::fclose(file_);
  }
  std::string text() const {
    std::string out;
    std::rewind(file_);
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file_)) out.append(buffer, n);
    return out;
  }

 private:
  std::FILE* file_;
};

std::string line(std::string_view text) {
  return fmt::format("{}{}\n", base::diagnostics::prefix(), text);
}

struct Cache {
  explicit Cache(Hook& hook)
      : folder(tmp.dir().getChildFile("decoded")),
        files(core::Engine::canBeMemoryMapped, folder, hook.callback()) {}
  TempFolder tmp;
  juce::File folder;
  ClipFiles files;

  juce::File cached(const juce::File& source) const {
    return folder.getChildFile(juce::String(ClipFiles::keyOf(source) + ".wav"));
  }
  std::vector<std::string> folderNames() const { return testing::fileNames(folder); }
};

TEST(ClipFiles, DecodesACompressedSourceOnceInTheBackground) {
  Hook hook;
  Cache cache(hook);
  const auto source = cache.tmp.file("take.flac");
  const Audio audio = codes16(100000);  // two chunks
  ASSERT_TRUE(writeFlac(source, audio));

  CapturedDiagnostics diagnostics;
  EXPECT_EQ(cache.files.decoded(source, false), std::nullopt);
  EXPECT_EQ(cache.files.decoded(source, false), std::nullopt);
  cache.files.waitAll();
  EXPECT_EQ(hook.decodes, 1);

  const auto target = cache.cached(source);
  EXPECT_EQ(cache.files.drain(), (std::vector<ClipFiles::Decoded>{{source, target}}));
  EXPECT_EQ(cache.files.drain(), std::vector<ClipFiles::Decoded>{});
  EXPECT_EQ(cache.files.decoded(source, true), target);
  EXPECT_EQ(cache.folderNames(), std::vector<std::string>{ClipFiles::keyOf(source) + ".wav"});

  const Audio copy = readAudio(target);
  const Audio direct = readAudio(source);
  EXPECT_EQ(copy.rate, 44100);
  EXPECT_EQ(copy.bits, 16);
  ASSERT_EQ(direct.channels.size(), 2u);
  ASSERT_EQ(direct.length(), 100000);
  EXPECT_EQ(copy.channels, direct.channels);

  const std::string text = diagnostics.text();
  const std::string start =
      fmt::format("{}decoded take.flac for playback in ", base::diagnostics::prefix());
  EXPECT_EQ(text.substr(0, start.size()), start) << text;
  EXPECT_TRUE(text.ends_with(" ms.\n")) << text;
  EXPECT_EQ(hook.decodes, 1);
}

TEST(ClipFiles, CopyKeepsTheSourcesRateChannelsAndDepth) {
  struct Case {
    const char* name;
    int bits;
    int expectBits;
  };
  const Case cases[] = {{"a.flac", 16, 16}, {"b.flac", 24, 24}, {"c.ogg", 16, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hook hook;
    Cache cache(hook);
    const auto source = cache.tmp.file(c.name);
    Audio audio = codes16(30000);
    audio.rate = 48000;
    audio.channels.push_back(audio.channels[0]);  // three channels
    if (juce::String(c.name).endsWith(".ogg")) {
      juce::OggVorbisAudioFormat ogg;
      audio.channels.pop_back();
      ASSERT_TRUE(writeAudio(ogg, source, audio, c.bits));
    } else {
      ASSERT_TRUE(writeFlac(source, audio, c.bits));
    }
    EXPECT_EQ(cache.files.decoded(source, false), std::nullopt);
    cache.files.waitAll();
    ASSERT_EQ(cache.files.drain().size(), 1u);

    const Audio copy = readAudio(cache.cached(source));
    const Audio direct = readAudio(source);
    EXPECT_EQ(copy.rate, 48000);
    EXPECT_EQ(copy.bits, c.expectBits);
    EXPECT_EQ(copy.channels.size(), direct.channels.size());
    EXPECT_EQ(copy.channels, direct.channels);
  }
}

TEST(ClipFiles, UrgentRequestMovesAQueuedDecodeToTheFront) {
  Hook hook;
  hook.holdFirst = true;
  Cache cache(hook);
  std::vector<juce::File> sources;
  for (const char* name : {"a.flac", "b.flac", "c.flac", "d.flac"}) {
    sources.push_back(cache.tmp.file(name));
    ASSERT_TRUE(writeFlac(sources.back(), codes16(1000)));
  }
  const auto& [a, b, c, d] = std::tie(sources[0], sources[1], sources[2], sources[3]);

  cache.files.decoded(a, false);
  hook.entered.acquire();  // the worker holds a; the rest waits in the queue
  cache.files.decoded(b, false);
  cache.files.decoded(c, false);
  cache.files.decoded(b, false);  // already queued: no second entry
  cache.files.decoded(d, true);   // new and urgent: to the front
  cache.files.decoded(c, true);   // queued: moved to the front
  hook.release.release();
  cache.files.waitAll();

  std::vector<juce::File> order;
  for (const auto& decoded : cache.files.drain()) order.push_back(decoded.source);
  EXPECT_EQ(order, (std::vector<juce::File>{a, c, d, b}));
  EXPECT_EQ(hook.decodes, 4);
}

TEST(ClipFiles, FoundOnDiskBeforeDrainIsTouchedAndFromReadyIsNot) {
  Hook hook;
  Cache cache(hook);
  const auto source = cache.tmp.file("loop.ogg");
  juce::OggVorbisAudioFormat ogg;
  ASSERT_TRUE(writeAudio(ogg, source, codes16(5000), 16));
  cache.files.decoded(source, false);
  cache.files.waitAll();

  const auto target = cache.cached(source);
  const juce::Time old(2024, 5, 1, 12, 0);  // whole seconds: file times keep them
  const juce::Time before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds(5);
  ASSERT_TRUE(target.setLastModificationTime(old));
  EXPECT_EQ(cache.files.decoded(source, false), target);  // found on disk, not yet drained
  EXPECT_GE(target.getLastModificationTime(), before);

  EXPECT_EQ(cache.files.drain().size(), 1u);
  ASSERT_TRUE(target.setLastModificationTime(old));
  EXPECT_EQ(cache.files.decoded(source, false), target);  // from the ready map
  EXPECT_EQ(target.getLastModificationTime(), old);
  EXPECT_EQ(hook.decodes, 1);
}

TEST(ClipFiles, VanishedCopyIsDecodedAgain) {
  Hook hook;
  Cache cache(hook);
  const auto source = cache.tmp.file("a.flac");
  ASSERT_TRUE(writeFlac(source, codes16(2000)));
  cache.files.decoded(source, false);
  cache.files.waitAll();
  cache.files.drain();
  const auto target = cache.cached(source);
  ASSERT_TRUE(target.deleteFile());

  EXPECT_EQ(cache.files.decoded(source, false), std::nullopt);
  cache.files.waitAll();
  EXPECT_EQ(hook.decodes, 2);
  EXPECT_TRUE(target.existsAsFile());
  EXPECT_EQ(cache.files.decoded(source, false), target);
}

TEST(ClipFiles, KeyIsTheStringHashOfPathSizeAndTime) {
  TempFolder tmp;
  for (const char* name : {"plain.flac", "caf\xc3\xa9 \xf0\x9f\x8e\xb5.ogg"}) {
    SCOPED_TRACE(name);
    const auto file = tmp.file(name);
    ASSERT_TRUE(file.replaceWithText("some bytes"));
    const juce::String text = file.getFullPathName() + "|" + juce::String(file.getSize()) + "|" +
                              juce::String(file.getLastModificationTime().toMilliseconds());
    EXPECT_EQ(ClipFiles::keyOf(file),
              fmt::format("{:x}", static_cast<std::uint64_t>(text.hashCode64())));
  }
}

TEST(ClipFiles, KeyChangesWithSizeAndModificationTime) {
  TempFolder tmp;
  const auto file = tmp.file("a.flac");
  ASSERT_TRUE(file.replaceWithText("0123456789"));
  const juce::Time time(2024, 3, 1, 12, 0);
  ASSERT_TRUE(file.setLastModificationTime(time));
  const std::string first = ClipFiles::keyOf(file);
  EXPECT_EQ(ClipFiles::keyOf(file), first);
  EXPECT_EQ(ClipFiles::keyOf(file).find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(ClipFiles::keyOf(tmp.file("b.flac")), first);

  ASSERT_TRUE(file.replaceWithText("01234567890"));  // one byte more, same time
  ASSERT_TRUE(file.setLastModificationTime(time));
  const std::string resized = ClipFiles::keyOf(file);
  EXPECT_NE(resized, first);

  ASSERT_TRUE(file.replaceWithText("0123456789"));  // back to the old size, new time
  ASSERT_TRUE(file.setLastModificationTime(time + juce::RelativeTime::seconds(1)));
  EXPECT_NE(ClipFiles::keyOf(file), first);
  EXPECT_NE(ClipFiles::keyOf(file), resized);
}

TEST(ClipFiles, TouchedSourceGetsANewDecode) {
  Hook hook;
  Cache cache(hook);
  const auto source = cache.tmp.file("a.flac");
  ASSERT_TRUE(writeFlac(source, codes16(2000)));
  ASSERT_TRUE(source.setLastModificationTime(juce::Time(2024, 1, 1, 0, 0)));
  cache.files.decoded(source, false);
  cache.files.waitAll();
  const auto firstCopy = cache.cached(source);
  ASSERT_TRUE(firstCopy.existsAsFile());

  ASSERT_TRUE(source.setLastModificationTime(juce::Time(2024, 1, 2, 0, 0)));
  EXPECT_EQ(cache.files.decoded(source, false), std::nullopt);
  cache.files.waitAll();
  EXPECT_EQ(hook.decodes, 2);
  EXPECT_NE(cache.cached(source), firstCopy);
  EXPECT_EQ(cache.files.decoded(source, false), cache.cached(source));
  EXPECT_TRUE(firstCopy.existsAsFile());  // ages out through the size limit
}

TEST(ClipFiles, MappedFormatsAreReadInPlace) {
  Hook hook;
  Cache cache(hook);
  struct Case {
    const char* name;
    bool mapped;
  };
  constexpr Case cases[] = {{"a.wav", true},   {"b.WAV", true},  {"c.aif", true},  {"d.aiff", true},
                            {"e.flac", false}, {"f.ogg", false}, {"g.mp3", false}, {"wav", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cache.files.mapped(cache.tmp.file(c.name)), c.mapped);
  }
  ClipFiles none(nullptr, cache.folder, {});
  EXPECT_FALSE(none.mapped(cache.tmp.file("a.wav")));
}

TEST(ClipFiles, MissingFileYieldsNothingAndQueuesNothing) {
  Hook hook;
  Cache cache(hook);
  EXPECT_EQ(cache.files.decoded(cache.tmp.file("missing.flac"), true), std::nullopt);
  cache.files.waitAll();
  EXPECT_EQ(hook.decodes, 0);
  EXPECT_TRUE(cache.files.drain().empty());
}

TEST(ClipFiles, CorruptSourceFailsCleanlyAndIsNotQueuedAgain) {
  Hook hook;
  Cache cache(hook);
  const auto source = cache.tmp.file("broken.flac");
  ASSERT_TRUE(source.replaceWithText("fLaC but not really a FLAC stream at all"));

  CapturedDiagnostics diagnostics;
  EXPECT_EQ(cache.files.decoded(source, false), std::nullopt);
  cache.files.waitAll();
  EXPECT_EQ(cache.files.decoded(source, true), std::nullopt);
  cache.files.waitAll();
  EXPECT_EQ(hook.decodes, 1);
  EXPECT_TRUE(cache.files.drain().empty());
  EXPECT_TRUE(cache.folderNames().empty());
  EXPECT_EQ(diagnostics.text(), "");  // unreadable sources end silently
}

TEST(ClipFiles, DestroyingDuringADecodeStopsAndRemovesTheTemporaryFile) {
  TempFolder sources;
  const auto source = sources.file("long.flac");
  ASSERT_TRUE(writeFlac(source, codes16(2'000'000)));  // about 30 chunks
  Hook hook;
  hook.holdFirst = true;
  auto folder = sources.dir().getChildFile("decoded");
  CapturedDiagnostics diagnostics;
  {
    ClipFiles files(core::Engine::canBeMemoryMapped, folder, hook.callback());
    files.decoded(source, true);
    hook.entered.acquire();
    hook.release.release();
  }  // stops the decode at its next chunk
  const std::string expected =
      line(fmt::format("cannot decode {} for playback, so its clips read it as it is.",
                       source.getFullPathName().toStdString()));
  EXPECT_EQ(diagnostics.text(), expected);
  EXPECT_TRUE(folder.findChildFiles(juce::File::findFiles, false, "*").isEmpty());
}

class MakeRoom : public ::testing::Test {
 protected:
  static constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  static constexpr std::int64_t kMB = 1'000'000;

  // A sparse file of `size` bytes whose modification time is `age` ago.
  juce::File file(const std::string& name, std::int64_t size, juce::RelativeTime age) {
    const auto f = folder.getChildFile(juce::String(name));
    EXPECT_TRUE(f.replaceWithText(""));
    std::filesystem::resize_file(f.getFullPathName().toStdString(),
                                 static_cast<std::uintmax_t>(size));
    EXPECT_TRUE(f.setLastModificationTime(juce::Time::getCurrentTime() - age));
    return f;
  }
  std::vector<std::string> names() const { return testing::fileNames(folder); }

  Hook hook;
  TempFolder tmp;
  juce::File folder = tmp.dir();
  ClipFiles files{core::Engine::canBeMemoryMapped, folder, hook.callback()};
};

TEST_F(MakeRoom, DeletesTheOldestUntilTheIncomingFileFits) {
  for (int i = 0; i < 5; ++i) {
    file(fmt::format("{}.wav", i), kGiB, juce::RelativeTime::hours(10 - i));
  }
  file("other.txt", 2 * kGiB, juce::RelativeTime::hours(20));  // not a cache file
  files.makeRoom(100 * kMB);
  // 5 GiB + 100 MB needs two deletions: 4 GiB + 100 MB still exceeds 4 GiB.
  EXPECT_EQ(names(), (std::vector<std::string>{"2.wav", "3.wav", "4.wav", "other.txt"}));
}

TEST_F(MakeRoom, ExactlyFullIsAllowed) {
  for (int i = 0; i < 3; ++i) file(fmt::format("{}.wav", i), kGiB, juce::RelativeTime::hours(i));
  file("3.wav", kGiB - 100 * kMB, juce::RelativeTime::hours(5));
  files.makeRoom(100 * kMB);
  EXPECT_EQ(names(), (std::vector<std::string>{"0.wav", "1.wav", "2.wav", "3.wav"}));
  files.makeRoom(100 * kMB + 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"0.wav", "1.wav", "2.wav"}));
}

TEST_F(MakeRoom, RemovesTemporaryFilesOlderThanAnHour) {
  file("a.123-ff.partial", 10, juce::RelativeTime::minutes(59));
  file("b.123-ff.partial", 10, juce::RelativeTime::minutes(61));
  file("c.wav", 10, juce::RelativeTime::days(30));
  files.makeRoom(0);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.123-ff.partial", "c.wav"}));
}

}  // namespace
}  // namespace velk::engine
