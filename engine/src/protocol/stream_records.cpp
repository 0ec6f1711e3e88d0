#include "velk/engine/protocol/stream_records.hpp"

#include <bit>
#include <cmath>

namespace velk::engine::protocol {
namespace {

// Appends little-endian numbers to a growing record.
class RecordBytes {
 public:
  RecordBytes() { bytes_.ensureSize(256); }

  template <class T>
  void put(T value) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    const auto u = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      const auto byte = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
      stream_.writeByte(static_cast<char>(byte));
    }
  }
  void putF32(float value) { put(std::bit_cast<std::uint32_t>(value)); }
  void putF64(double value) { put(std::bit_cast<std::uint64_t>(value)); }
  void putBytes(const std::string& text) { stream_.write(text.data(), text.size()); }
  void header(RecordKind kind, std::uint16_t flags, std::uint32_t count) {
    put(static_cast<std::uint16_t>(kind));
    put(flags);
    put(count);
  }
  juce::MemoryBlock take() {
    stream_.flush();
    return juce::MemoryBlock(stream_.getData(), stream_.getDataSize());
  }

 private:
  juce::MemoryBlock bytes_;
  juce::MemoryOutputStream stream_{bytes_, false};
};

}  // namespace

juce::MemoryBlock encodeRecord(const Tick& tick) {
  RecordBytes out;
  const bool countIn = tick.countIn > 0;
  const auto flags = static_cast<std::uint16_t>((tick.playing ? 1 : 0) | (tick.recording ? 2 : 0) |
                                                (countIn ? 4 : 0));
  out.header(RecordKind::Tick, flags, static_cast<std::uint32_t>(tick.meters.size()));
  out.put(tick.layout);
  out.put(static_cast<std::int64_t>(tick.hostTime));
  out.putF64(tick.beat);
  out.putF64(tick.tempo);
  out.put(tick.generation);
  if (countIn) out.putF64(tick.countIn);
  for (const float value : tick.meters) out.putF32(value);
  return out.take();
}

juce::MemoryBlock encodeRecord(const Peaks& peaks) {
  RecordBytes out;
  const auto perPeak = static_cast<std::size_t>(2 * std::max<std::int64_t>(peaks.channels, 1));
  out.header(RecordKind::Peaks, peaks.last ? 1 : 0,
             static_cast<std::uint32_t>(peaks.values.size() / perPeak));
  out.put(peaks.request);
  out.put(std::int64_t{0});
  out.put(std::int64_t{0});
  out.put(peaks.channels);
  out.putF64(peaks.sampleRate);
  out.put(peaks.samplesPerPeak);
  out.put(peaks.length);
  out.put(peaks.first);
  for (const std::int16_t value : peaks.values) out.put(value);
  return out.take();
}

juce::MemoryBlock encodeRecord(const Spectrum& spectrum) {
  RecordBytes out;
  out.header(RecordKind::Spectrum, 0, static_cast<std::uint32_t>(spectrum.bands.size()));
  out.put(static_cast<std::int64_t>(spectrum.hostTime));
  out.putF64(kSpectrumLowHz);
  out.putF64(kSpectrumHighHz);
  out.put(static_cast<std::int64_t>(spectrum.device.size()));
  for (const float value : spectrum.bands) out.putF32(value);
  out.putBytes(spectrum.device);
  return out.take();
}

juce::MemoryBlock encodeRecord(const Preview& preview) {
  RecordBytes out;
  out.put(static_cast<std::uint16_t>(RecordKind::Preview));
  out.put(static_cast<std::uint16_t>(preview.playing ? 1 : 0));
  out.putF32(preview.position);
  out.put(preview.preview);
  return out.take();
}

std::int16_t peakValue(float sample) noexcept {
  if (std::isnan(sample)) return 0;
  const float clamped = std::clamp(sample, -1.0f, 1.0f);
  return static_cast<std::int16_t>(std::lround(clamped * 32767.0f));
}

}  // namespace velk::engine::protocol
