#include "velk/engine/media/wav_export.hpp"

#include <samplerate.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "velk/base/sat_cast.hpp"

namespace velk::engine {

namespace {

constexpr int kStreamBuffer = 32768;

// Rounds half away from zero and saturates; NaN gives 0.
std::int64_t roundAway(double x) { return base::sat_cast<std::int64_t>(std::round(x)); }

struct ConverterDeleter {
  void operator()(SRC_STATE* s) const noexcept { src_delete(s); }
};
using Converter = std::unique_ptr<SRC_STATE, ConverterDeleter>;

// A sibling of `target` that no other writer uses: the export is written there
// and renamed onto `target` only once it is complete.
juce::File temporarySibling(const juce::File& target) {
  // A generator of its own: JUCE's shared one is not safe to use from two threads.
  const auto random = static_cast<std::uint64_t>(juce::Random().nextInt64());
  return target.getSiblingFile(
      juce::String(".") + target.getFileName() + "." + juce::String(static_cast<int>(::getpid())) +
      "-" + juce::String::toHexString(static_cast<juce::int64>(random)) + ".partial");
}

struct Settings {
  std::int64_t first = 0;      // S
  std::int64_t count = 0;      // B
  std::int64_t outLength = 0;  // P
  double sourceRate = 0;       // M
  double rate = 0;             // N
  int channels = 2;            // written channels
  int depth = 32;
  protocol::Dither dither = protocol::Dither::None;
  bool loop = false;
};

// One pass over the stretch: produces P output frames block by block and
// hands each (already downmixed for mono) to `sink`. Returns false when
// cancelled, when a read fails or when the resampler fails.
class Pass {
 public:
  Pass(juce::AudioFormatReader& source, const Settings& s)
      : s_(s), feed_(source, s.first, s.count, s.loop) {}

  template <class Sink>
  bool run(base::FunctionRef<bool()> cancelled, Sink&& sink) {
    const bool resample = s_.sourceRate != s_.rate;
    if (resample && !startConverter(cancelled)) return false;
    std::int64_t done = 0;
    while (done < s_.outLength) {
      if (cancelled()) return false;
      const int n =
          static_cast<int>(std::min<std::int64_t>(SincInput::kFrames, s_.outLength - done));
      if (resample) {
        if (!pull(n, interleaved_.data())) return false;
        for (int i = 0; i < n; ++i) {
          left_[static_cast<std::size_t>(i)] = interleaved_[static_cast<std::size_t>(2 * i)];
          right_[static_cast<std::size_t>(i)] = interleaved_[static_cast<std::size_t>(2 * i + 1)];
        }
      } else {
        float* channels[] = {left_.data(), right_.data()};
        if (!feed_.reader.read(channels, 2, done, n)) return false;
      }
      if (s_.channels == 1) {
        for (int i = 0; i < n; ++i) {
          const auto k = static_cast<std::size_t>(i);
          left_[k] = (left_[k] + right_[k]) * 0.5f;
        }
      }
      if (!sink(left_.data(), right_.data(), n)) return false;
      done += n;
    }
    return true;
  }

 private:
  // Makes the converter and, for a loop, primes its history with the loop's
  // end so that the next output frame is the loop's first.
  bool startConverter(base::FunctionRef<bool()> cancelled) {
    int error = 0;
    converter_.reset(src_callback_new(&SincInput::read, SRC_SINC_BEST_QUALITY, 2, &error, &feed_));
    if (!converter_ || error != 0) return false;
    const double exact = static_cast<double>(s_.outLength) / static_cast<double>(s_.count);
    if (!s_.loop) {
      ratio_ = s_.rate / s_.sourceRate;
      return true;
    }
    const double warmOut = std::ceil(std::max(exact, 1.0) * 256.0);  // X
    const std::int64_t warmIn = roundAway(warmOut / exact);          // Y
    feed_.position = (s_.count - warmIn % s_.count) % s_.count;
    ratio_ = warmOut / static_cast<double>(warmIn);
    auto left = static_cast<std::int64_t>(warmOut);
    while (left > 0) {
      if (cancelled()) return false;
      const int n = static_cast<int>(std::min<std::int64_t>(SincInput::kFrames, left));
      if (!pull(n, interleaved_.data())) return false;
      left -= n;
    }
    ratio_ = exact;
    return src_set_ratio(converter_.get(), ratio_) == 0;
  }

  bool pull(int frames, float* out) {
    const long got = src_callback_read(converter_.get(), ratio_, frames, out);
    return got == frames && !feed_.error && src_error(converter_.get()) == 0;
  }

  const Settings& s_;
  SincInput feed_;
  Converter converter_;
  double ratio_ = 1;
  std::array<float, 2 * SincInput::kFrames> interleaved_{};
  std::array<float, SincInput::kFrames> left_{};
  std::array<float, SincInput::kFrames> right_{};
};

// Scales, dithers, rounds and left-aligns samples for an integer writer.
class IntegerCoder {
 public:
  explicit IntegerCoder(int depth)
      : scale_(static_cast<double>(std::int64_t{1} << (depth - 1))), shift_(32 - depth) {}

  int code(double sample, protocol::Dither dither, juce::Random& random) const {
    double v = scale_ * sample;
    switch (dither) {
      case protocol::Dither::None:
        break;
      case protocol::Dither::Rectangular:
        v += random.nextDouble() - 0.5;
        break;
      case protocol::Dither::Triangular: {
        const double r1 = random.nextDouble();
        v += r1 - random.nextDouble();
        break;
      }
    }
    v = std::clamp(v, -scale_, scale_ - 1);
    const auto rounded = base::sat_cast<std::int32_t>(std::round(v));
    return static_cast<int>(static_cast<std::uint32_t>(rounded) << shift_);
  }

 private:
  double scale_;
  int shift_;
};

}  // namespace

SincInput::SincInput(juce::AudioFormatReader& source, std::int64_t first, std::int64_t count,
                     bool loop_)
    : reader(&source, first, count, false), loop(loop_) {}

long SincInput::read(void* feed, float** out) {
  auto& self = *static_cast<SincInput*>(feed);
  *out = self.block.data();
  return self.fill();
}

long SincInput::fill() {
  const std::int64_t length = reader.lengthInSamples;
  const std::int64_t wanted = loop ? std::min<std::int64_t>(kFrames, length) : kFrames;
  const std::int64_t start = position;
  std::int64_t filled = 0;
  while (filled < wanted && length > 0) {
    const std::int64_t available = length - position;
    if (available <= 0) break;  // not looping: the end was reached
    const int n = static_cast<int>(std::min(wanted - filled, available));
    float* channels[] = {left_.data() + filled, right_.data() + filled};
    if (!reader.read(channels, 2, position, n)) {
      error = true;
      return 0;
    }
    filled += n;
    position += n;
    if (loop) position %= length;
  }
  if (loop && filled > 0) {
    // A loop shorter than one block: repeat it until the block is full.
    while (filled < kFrames) {
      const std::int64_t n = std::min(filled, kFrames - filled);
      std::copy_n(left_.begin(), n, left_.begin() + filled);
      std::copy_n(right_.begin(), n, right_.begin() + filled);
      filled += n;
    }
    position = (start + kFrames) % length;
  }
  std::fill(left_.begin() + filled, left_.end(), 0.0f);
  std::fill(right_.begin() + filled, right_.end(), 0.0f);
  for (std::size_t i = 0; i < kFrames; ++i) {
    block[2 * i] = left_[i];
    block[2 * i + 1] = right_[i];
  }
  return kFrames;
}

bool writeExportWav(const juce::File& source, const juce::File& destination,
                    const protocol::WavOptions& options, std::int64_t first, std::int64_t count,
                    base::FunctionRef<bool()> cancelled) {
  if (!source.existsAsFile() || count <= 0 || first < 0) return false;
  if (options.depth != 16 && options.depth != 24 && options.depth != 32) return false;
  juce::WavAudioFormat wav;
  std::unique_ptr<juce::AudioFormatReader> reader(
      wav.createReaderFor(source.createInputStream().release(), true));
  if (!reader || reader->numChannels != 2 || reader->sampleRate <= 0) return false;
  if (first >= reader->lengthInSamples || count > reader->lengthInSamples - first) return false;

  Settings s{.first = first,
             .count = count,
             .sourceRate = reader->sampleRate,
             .rate = static_cast<double>(options.rate),
             .channels = options.mono ? 1 : 2,
             .depth = static_cast<int>(options.depth),
             .dither = options.dither,
             .loop = options.asLoop};
  s.outLength = roundAway(static_cast<double>(count) * s.rate / s.sourceRate);
  if (s.outLength < 1) return false;

  const juce::File temporary = temporarySibling(destination);
  struct Cleanup {
    const juce::File& file;
    ~Cleanup() { file.deleteFile(); }
  } cleanup{temporary};

  auto stream = std::make_unique<juce::FileOutputStream>(temporary, kStreamBuffer);
  if (!stream->openedOk()) return false;
  std::unique_ptr<juce::AudioFormatWriter> writer(
      wav.createWriterFor(stream.get(), s.rate, static_cast<unsigned>(s.channels), s.depth, {}, 0));
  if (!writer) return false;
  juce::FileOutputStream& out = *stream.release();  // the writer owns it now

  float gain = 1;
  if (options.normalize) {
    float peak = 0;
    Pass measure(*reader, s);
    const bool ok = measure.run(cancelled, [&](const float* l, const float* r, int n) {
      for (int i = 0; i < n; ++i) {
        peak = std::max(peak, std::abs(l[i]));
        if (s.channels == 2) peak = std::max(peak, std::abs(r[i]));
      }
      return true;
    });
    if (!ok) return false;
    if (peak > 0) gain = 1.0f / peak;
  }

  juce::Random random;
  const std::optional<IntegerCoder> coder =
      s.depth == 32 ? std::nullopt : std::optional<IntegerCoder>(IntegerCoder(s.depth));
  std::vector<float> floats(static_cast<std::size_t>(2 * SincInput::kFrames));
  std::vector<int> ints(static_cast<std::size_t>(2 * SincInput::kFrames));
  Pass write(*reader, s);
  const bool ok = write.run(cancelled, [&](const float* l, const float* r, int n) {
    const float* in[] = {l, r};
    for (int c = 0; c < s.channels; ++c) {
      for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(c * SincInput::kFrames + i);
        const float v = in[c][i] * gain;
        if (coder) {
          ints[k] = coder->code(v, s.dither, random);
        } else {
          floats[k] = v;
        }
      }
    }
    if (coder) {
      const int* channels[] = {ints.data(), ints.data() + SincInput::kFrames, nullptr};
      if (s.channels == 1) channels[1] = nullptr;
      return writer->write(channels, n);
    }
    const float* channels[] = {floats.data(), floats.data() + SincInput::kFrames, nullptr};
    if (s.channels == 1) channels[1] = nullptr;
    return writer->writeFromFloatArrays(channels, s.channels, n);
  });
  if (!ok || !writer->flush()) return false;
  out.flush();
  if (!out.getStatus().wasOk()) return false;
  writer.reset();  // rewrites the header and closes the file

  std::error_code error;
  std::filesystem::rename(temporary.getFullPathName().toStdString(),
                          destination.getFullPathName().toStdString(), error);
  return !error;
}

}  // namespace velk::engine
