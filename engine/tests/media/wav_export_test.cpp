#include "velk/engine/media/wav_export.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "fixtures.hpp"

namespace velk::engine {
namespace {

using testing::Audio;
using testing::readAudio;
using testing::readCodes;
using testing::stereo;
using testing::TempFolder;
using testing::writeWav;

protocol::WavOptions options(std::int64_t rate, std::int64_t depth) {
  return protocol::WavOptions{.rate = rate,
                              .depth = depth,
                              .dither = protocol::Dither::None,
                              .mono = false,
                              .normalize = false,
                              .asLoop = false};
}

bool never() { return false; }

// A cosine with a whole number of cycles in `length` frames, so the stretch
// is itself a seamless loop that starts at its peak.
Audio loopableCosine(double rate, std::int64_t length, int cycles) {
  return stereo(rate, length, [&](int, std::int64_t i) {
    return static_cast<float>(0.8 * std::cos(2 * std::numbers::pi * cycles *
                                             static_cast<double>(i) / static_cast<double>(length)));
  });
}

TEST(WavExport, ResamplesToTheOutputLengthAndKeepsTheSignal) {
  TempFolder tmp;
  const auto src = tmp.file("raw.wav");
  const double freq = 441;
  ASSERT_TRUE(
      writeWav(src, stereo(48000, 96000, [&](int c, std::int64_t i) {
                 const double phase = 2 * std::numbers::pi * freq * static_cast<double>(i) / 48000;
                 return static_cast<float>(0.5 * (c == 0 ? std::sin(phase) : std::cos(phase)));
               })));
  const auto dst = tmp.file("out.wav");
  ASSERT_TRUE(writeExportWav(src, dst, options(44100, 32), 0, 96000, never));

  const Audio out = readAudio(dst);
  ASSERT_EQ(out.channels.size(), 2u);
  EXPECT_EQ(out.rate, 44100);
  EXPECT_EQ(out.bits, 32);
  ASSERT_EQ(out.length(), 88200);
  // Away from the edges the resampled signal is the same sine at the new rate.
  double worst = 0;
  for (std::int64_t i = 1000; i < 87000; i += 7) {
    const double phase = 2 * std::numbers::pi * freq * static_cast<double>(i) / 44100;
    worst = std::max(
        worst, std::abs(out.channels[0][static_cast<std::size_t>(i)] - 0.5 * std::sin(phase)));
    worst = std::max(
        worst, std::abs(out.channels[1][static_cast<std::size_t>(i)] - 0.5 * std::cos(phase)));
  }
  EXPECT_LT(worst, 1e-3);
  EXPECT_EQ(tmp.names(), (std::vector<std::string>{"out.wav", "raw.wav"}));
}

TEST(WavExport, LoopEndLeadsIntoLoopStartWithoutAStep) {
  TempFolder tmp;
  const auto src = tmp.file("raw.wav");
  // The loop stretch (frames 96000 to 191999, after the render's first pass,
  // here silence) holds 882 whole cycles of a cosine: at 44100 Hz one cycle
  // is exactly 100 output frames, and the loop starts at the cosine's peak,
  // where the true step from the last frame to the first is nearly 0.
  ASSERT_TRUE(writeWav(
      src, stereo(48000, 192000, [&](int, std::int64_t i) {
        if (i < 96000) return 0.0f;
        return static_cast<float>(
            0.8 * std::cos(2 * std::numbers::pi * 882 * static_cast<double>(i - 96000) / 96000));
      })));
  auto ideal = [](std::size_t i) {
    return 0.8 * std::cos(2 * std::numbers::pi * static_cast<double>(i % 100) / 100);
  };

  struct Steps {
    double wrap;     // from the last frame to the first
    double typical;  // the sine's largest step from one frame to the next
    double edgeError;
  };
  auto exportAs = [&](bool asLoop) {
    auto o = options(44100, 32);
    o.asLoop = asLoop;
    const auto dst = tmp.file(asLoop ? "loop.wav" : "plain.wav");
    EXPECT_TRUE(writeExportWav(src, dst, o, 96000, 96000, never));
    const Audio out = readAudio(dst);
    EXPECT_EQ(out.length(), 88200);
    const auto& l = out.channels.at(0);
    if (l.size() != 88200) return Steps{1, 1, 1};
    Steps s{std::abs(static_cast<double>(l.front()) - l.back()), 0, 0};
    for (std::size_t i = 1; i < l.size(); ++i) {
      s.typical = std::max(s.typical, std::abs(static_cast<double>(l[i]) - l[i - 1]));
    }
    for (std::size_t i = 0; i < 300; ++i) {
      s.edgeError = std::max(s.edgeError, std::abs(l[i] - ideal(i)));
      s.edgeError = std::max(s.edgeError, std::abs(l[l.size() - 1 - i] - ideal(88199 - i)));
    }
    return s;
  };

  const Steps looped = exportAs(true);
  SCOPED_TRACE(::testing::Message() << "looped: wrap " << looped.wrap << ", typical "
                                    << looped.typical << ", edge error " << looped.edgeError);
  EXPECT_LT(looped.wrap, 0.1 * looped.typical);
  EXPECT_LT(looped.edgeError, 2e-3);

  // Without the primed history the same stretch starts and ends against
  // silence: the wrap is a step of the order of the sine's own steps.
  const Steps plain = exportAs(false);
  EXPECT_GT(plain.wrap, 0.5 * plain.typical);
  EXPECT_GT(plain.edgeError, 10 * looped.edgeError);
}

// A raw render of `length` frames whose every sample tells its frame.
class SincInputTest : public ::testing::Test {
 protected:
  static float value(int channel, std::int64_t frame) {
    return static_cast<float>(frame) * (channel == 0 ? 1e-4f : -1e-4f);
  }
  juce::AudioFormatReader& source(std::int64_t length) {
    const auto src = tmp.file("raw.wav");
    EXPECT_TRUE(writeWav(src, stereo(48000, length, value)));
    reader.reset(juce::WavAudioFormat().createReaderFor(src.createInputStream().release(), true));
    if (!reader) throw std::runtime_error("the fixture cannot be read");
    return *reader;
  }
  TempFolder tmp;
  std::unique_ptr<juce::AudioFormatReader> reader;
};

TEST_F(SincInputTest, HandsOverFullBlocksPaddedWithSilenceAtTheEnd) {
  SincInput feed(source(6000), 500, 5000, false);
  float* block = nullptr;
  ASSERT_EQ(SincInput::read(&feed, &block), SincInput::kFrames);
  ASSERT_EQ(block, feed.block.data());
  EXPECT_EQ(block[0], value(0, 500));
  EXPECT_EQ(block[1], value(1, 500));
  EXPECT_EQ(block[2 * 4095], value(0, 500 + 4095));
  ASSERT_EQ(SincInput::read(&feed, &block), SincInput::kFrames);
  EXPECT_EQ(block[2 * 903], value(0, 500 + 4096 + 903));  // the stretch's last frame
  EXPECT_EQ(block[2 * 904], 0.0f);
  EXPECT_EQ(block[2 * 4095 + 1], 0.0f);
  EXPECT_EQ(feed.position, 5000);
  ASSERT_EQ(SincInput::read(&feed, &block), SincInput::kFrames);
  EXPECT_EQ(block[0], 0.0f);
  EXPECT_FALSE(feed.error);
}

TEST_F(SincInputTest, RepeatsALoopShorterThanABlock) {
  SincInput feed(source(1000), 200, 100, true);
  feed.position = 30;
  float* block = nullptr;
  ASSERT_EQ(SincInput::read(&feed, &block), SincInput::kFrames);
  for (std::size_t i = 0; i < SincInput::kFrames; ++i) {
    const auto frame = static_cast<std::int64_t>(200 + (30 + i) % 100);
    ASSERT_EQ(block[2 * i], value(0, frame)) << i;
    ASSERT_EQ(block[2 * i + 1], value(1, frame)) << i;
  }
  EXPECT_EQ(feed.position, (30 + 4096) % 100);
  ASSERT_EQ(SincInput::read(&feed, &block), SincInput::kFrames);
  EXPECT_EQ(block[0], value(0, 200 + (30 + 4096) % 100));
}

TEST(WavExport, ShortLoopIsRepeatedToFillTheResampler) {
  // A loop of 100 frames, far shorter than one input block.
  TempFolder tmp;
  const auto src = tmp.file("raw.wav");
  ASSERT_TRUE(writeWav(src, loopableCosine(48000, 100, 2)));
  auto o = options(44100, 32);
  o.asLoop = true;
  const auto dst = tmp.file("out.wav");
  ASSERT_TRUE(writeExportWav(src, dst, o, 0, 100, never));
  const Audio out = readAudio(dst);
  ASSERT_EQ(out.length(), 92);  // round(100 * 44100 / 48000) = round(91.875)
  // The loop is resampled at exactly 92 frames per 100: two cycles in 92.
  double worst = 0;
  for (std::size_t i = 0; i < 92; ++i) {
    const double expect = 0.8 * std::cos(2 * std::numbers::pi * 2 * static_cast<double>(i) / 92);
    worst = std::max(worst, std::abs(out.channels[0][i] - expect));
  }
  EXPECT_LT(worst, 2e-3);
}

TEST(WavExport, EqualRatesAt16BitsAreTheSourceRoundedWithoutResampling) {
  TempFolder tmp;
  const auto src = tmp.file("raw.wav");
  // Values on and between 16-bit codes, halves included, and full scale.
  auto value = [](int c, std::int64_t i) -> float {
    if (i == 10) return c == 0 ? 1.0f : -1.0f;
    const double code = static_cast<double>((i * 37) % 2001 - 1000) + (c == 0 ? 0.5 : 0.25);
    return static_cast<float>(code / 32768.0);
  };
  ASSERT_TRUE(writeWav(src, stereo(48000, 5000, value)));
  const auto dst = tmp.file("out.wav");
  ASSERT_TRUE(writeExportWav(src, dst, options(48000, 16), 7, 4000, never));

  const auto codes = readCodes(dst);
  ASSERT_EQ(codes.size(), 2u);
  ASSERT_EQ(codes[0].size(), 4000u);
  for (int c = 0; c < 2; ++c) {
    for (std::int64_t i = 0; i < 4000; ++i) {
      const double v = static_cast<double>(value(c, i + 7)) * 32768.0;
      const auto expect = static_cast<std::int32_t>(std::round(std::clamp(v, -32768.0, 32767.0)));
      ASSERT_EQ(codes[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)], expect)
          << "channel " << c << " frame " << i;
    }
  }
  EXPECT_EQ(codes[0][3], 32767);
  EXPECT_EQ(codes[1][3], -32768);
}

TEST(WavExport, FullScaleGivesTheLargestCodes) {
  struct Case {
    std::int64_t depth;
    std::int32_t top, bottom;
  };
  constexpr Case cases[] = {{16, 32767, -32768}, {24, 8388607, -8388608}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    TempFolder tmp;
    const auto src = tmp.file("raw.wav");
    ASSERT_TRUE(writeWav(
        src, stereo(44100, 64, [](int ch, std::int64_t) { return ch == 0 ? 1.0f : -1.0f; })));
    const auto dst = tmp.file("out.wav");
    ASSERT_TRUE(writeExportWav(src, dst, options(44100, c.depth), 0, 64, never));
    const auto codes = readCodes(dst);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(readAudio(dst).bits, c.depth);
    EXPECT_EQ(codes[0].front(), c.top);
    EXPECT_EQ(codes[1].front(), c.bottom);
  }
}

TEST(WavExport, NormalisationScalesThePeakToFullScale) {
  TempFolder tmp;
  const auto src = tmp.file("raw.wav");
  auto value = [](int c, std::int64_t i) {
    return static_cast<float>((c == 0 ? 0.5 : -0.25) * std::sin(static_cast<double>(i) * 0.01));
  };
  const Audio in = stereo(48000, 1000, value);
  ASSERT_TRUE(writeWav(src, in));
  float peak = 0;
  for (const auto& ch : in.channels)
    for (float v : ch) peak = std::max(peak, std::abs(v));
  ASSERT_NEAR(peak, 0.5, 1e-4);

  auto o = options(48000, 32);
  o.normalize = true;
  const auto dst = tmp.file("out.wav");
  ASSERT_TRUE(writeExportWav(src, dst, o, 0, 1000, never));
  const Audio out = readAudio(dst);
  ASSERT_EQ(out.length(), 1000);
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::size_t i = 0; i < 1000; ++i) {
      ASSERT_FLOAT_EQ(out.channels[c][i], in.channels[c][i] * (1.0f / peak)) << c << " " << i;
    }
  }
}

TEST(WavExport, NormalisingSilenceLeavesItSilent) {
  TempFolder tmp;
  const auto src = tmp.file("raw.wav");
  ASSERT_TRUE(writeWav(src, stereo(48000, 5000, [](int, std::int64_t) { return 0.0f; })));
  for (const std::int64_t rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    auto o = options(rate, 24);
    o.normalize = true;
    const auto dst = tmp.file("out.wav");
    ASSERT_TRUE(writeExportWav(src, dst, o, 0, 5000, never));
    const auto codes = readCodes(dst);
    ASSERT_EQ(codes.size(), 2u);
    ASSERT_FALSE(codes[0].empty());
    for (const auto& ch : codes)
      for (auto v : ch) ASSERT_EQ(v, 0);
  }
}

TEST(WavExport, MonoIsTheAverageAndNormalisationMeasuresIt) {
  TempFolder tmp;
  const auto src = tmp.file("raw.wav");
  auto shape = [](std::int64_t i) { return std::sin(static_cast<double>(i) * 0.003); };
  ASSERT_TRUE(writeWav(src, stereo(48000, 4000, [&](int c, std::int64_t i) {
                         return static_cast<float>((c == 0 ? 0.6 : 0.2) * shape(i));
                       })));

  auto o = options(48000, 32);
  o.mono = true;
  ASSERT_TRUE(writeExportWav(src, tmp.file("mono.wav"), o, 0, 4000, never));
  o.normalize = true;
  ASSERT_TRUE(writeExportWav(src, tmp.file("norm.wav"), o, 0, 4000, never));

  const Audio mono = readAudio(tmp.file("mono.wav"));
  const Audio norm = readAudio(tmp.file("norm.wav"));
  ASSERT_EQ(mono.channels.size(), 1u);
  ASSERT_EQ(norm.channels.size(), 1u);
  float peak = 0;
  for (float v : norm.channels[0]) peak = std::max(peak, std::abs(v));
  EXPECT_NEAR(peak, 1.0, 1e-6);  // the average's peak (0.4) becomes full scale
  for (std::size_t i = 0; i < 4000; i += 13) {
    EXPECT_NEAR(mono.channels[0][i], 0.4 * shape(static_cast<std::int64_t>(i)), 1e-6);
    EXPECT_NEAR(norm.channels[0][i], shape(static_cast<std::int64_t>(i)), 1e-5);
  }
}

TEST(WavExport, DitherAddsBoundedNoiseThatKeepsTheMean) {
  TempFolder tmp;
  const auto src = tmp.file("raw.wav");
  // A quarter of one 16-bit step: without dither every sample rounds to 0.
  ASSERT_TRUE(writeWav(src, stereo(48000, 48000, [](int, std::int64_t) {
                         return static_cast<float>(0.25 / 32768);
                       })));
  struct Case {
    protocol::Dither dither;
    std::int32_t low, high;
    double mean;
  };
  const Case cases[] = {{protocol::Dither::None, 0, 0, 0},
                        {protocol::Dither::Rectangular, 0, 1, 0.25},
                        {protocol::Dither::Triangular, -1, 1, 0.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.dither));
    auto o = options(48000, 16);
    o.dither = c.dither;
    const auto dst = tmp.file("out.wav");
    ASSERT_TRUE(writeExportWav(src, dst, o, 0, 48000, never));
    const auto codes = readCodes(dst);
    ASSERT_EQ(codes.size(), 2u);
    double sum = 0;
    for (auto v : codes[0]) {
      ASSERT_GE(v, c.low);
      ASSERT_LE(v, c.high);
      sum += v;
    }
    EXPECT_NEAR(sum / static_cast<double>(codes[0].size()), c.mean, 0.02);
  }
}

TEST(WavExport, RefusesBadInputWithoutWriting) {
  TempFolder tmp;
  const auto src = tmp.file("raw.wav");
  ASSERT_TRUE(writeWav(src, stereo(48000, 1000, [](int, std::int64_t) { return 0.1f; })));
  const auto mono = tmp.file("mono.wav");
  ASSERT_TRUE(writeWav(
      mono, Audio{.rate = 48000, .bits = 32, .channels = {std::vector<float>(1000, 0.1f)}}));
  const auto dst = tmp.file("out.wav");
  ASSERT_TRUE(dst.replaceWithText("previous"));

  struct Case {
    const char* what;
    juce::File source;
    std::int64_t first, count, rate, depth;
  };
  const Case cases[] = {
      {"count reaches past the end", src, 0, 1001, 48000, 24},
      {"count reaches past the end after a start", src, 500, 501, 44100, 24},
      {"start at the end", src, 1000, 1, 48000, 24},
      {"negative start", src, -1, 10, 48000, 24},
      {"no samples", src, 0, 0, 48000, 24},
      {"missing source", tmp.file("missing.wav"), 0, 10, 48000, 24},
      {"mono source", mono, 0, 10, 48000, 24},
      {"output shorter than one sample", src, 0, 1, 8000, 24},
      {"unsupported depth", src, 0, 10, 48000, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(writeExportWav(c.source, dst, options(c.rate, c.depth), c.first, c.count, never));
    EXPECT_EQ(dst.loadFileAsString(), "previous");
    EXPECT_EQ(tmp.names(), (std::vector<std::string>{"mono.wav", "out.wav", "raw.wav"}));
  }
  // A destination whose folder does not exist cannot be written.
  EXPECT_FALSE(writeExportWav(src, tmp.file("missing").getChildFile("out.wav"), options(48000, 24),
                              0, 10, never));
  EXPECT_EQ(tmp.names(), (std::vector<std::string>{"mono.wav", "out.wav", "raw.wav"}));
}

TEST(WavExport, CancellationFailsAndLeavesTheDestination) {
  TempFolder tmp;
  const auto src = tmp.file("raw.wav");
  ASSERT_TRUE(writeWav(src, loopableCosine(48000, 96000, 100)));
  const auto dst = tmp.file("out.wav");
  ASSERT_TRUE(dst.replaceWithText("previous"));

  struct Case {
    const char* what;
    std::int64_t rate;
    bool loop, normalize;
    int allowedChecks;
  };
  const Case cases[] = {
      {"before the first block", 48000, false, false, 0},
      {"during the straight copy", 48000, false, false, 5},
      {"while priming a loop", 44100, true, false, 0},
      {"while resampling", 44100, false, false, 3},
      {"during the measuring pass", 44100, false, true, 4},
      {"during the writing pass", 48000, false, true, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto o = options(c.rate, 24);
    o.asLoop = c.loop;
    o.normalize = c.normalize;
    int checks = 0;
    auto cancelled = [&] { return checks++ >= c.allowedChecks; };
    EXPECT_FALSE(writeExportWav(src, dst, o, 0, 96000, cancelled));
    EXPECT_GT(checks, c.allowedChecks);
    EXPECT_EQ(dst.loadFileAsString(), "previous");
    EXPECT_EQ(tmp.names(), (std::vector<std::string>{"out.wav", "raw.wav"}));
  }
}

}  // namespace
}  // namespace velk::engine
