#pragma once
// The binary records of the stream channel (descriptor 4 in the engine).
//
// Each record travels in one frame (see frame.hpp). All numbers are
// little-endian; every record starts with an 8-byte header: u16 kind, u16
// flags, u32 count. The app's stream reader must agree with every byte here.
//
// Tick (kind 1), 48 + 4N bytes, or 56 + 4N with the count-in field:
//   0 u16 1 | 2 u16 flags: bit 0 playing, bit 1 recording, bit 2 count-in
//   present | 4 u32 N meter values | 8 i64 layout number | 16 i64 host time ns
//   | 24 f64 beat | 32 f64 tempo | 40 i64 transport generation | [48 f64
//   count-in beats] | N x f32 meter values
// Peaks (kind 2), 72 + 4PC bytes:
//   0 u16 2 | 2 u16 flags: 1 on the last record of a read | 4 u32 P peaks |
//   8 i64 request id | 16 i64 0 | 24 i64 0 | 32 i64 channels C | 40 f64 sample
//   rate | 48 i64 samples per peak | 56 i64 file length in samples | 64 i64
//   first peak index | P x C x (i16 min, i16 max)
// Spectrum (kind 3), 40 + 4N + L bytes:
//   0 u16 3 | 2 u16 0 | 4 u32 N bands | 8 i64 host time ns | 16 f64 20.0 |
//   24 f64 20000.0 | 32 i64 L | N x f32 band values | L bytes device id
// Preview (kind 4), 16 bytes:
//   0 u16 4 | 2 u16 state: 1 playing, 0 stopped | 4 f32 position | 8 i64
//   preview id

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velk::engine::protocol {

enum class RecordKind : std::uint16_t { Tick = 1, Peaks = 2, Spectrum = 3, Preview = 4 };

struct Tick {
  bool playing = false;
  bool recording = false;
  std::int64_t layout = 0;      // the "meters.layout" whose cells the values follow
  std::uint64_t hostTime = 0;   // nanoseconds, `hostTime`
  double beat = 0;              // heard at the output at that host time
  double tempo = 0;             // beats per minute
  std::int64_t generation = 0;  // as "generation" in "transport.state"
  double countIn = 0;           // written only when above 0
  std::vector<float> meters;    // cell after cell, in layout order
};

struct Peaks {
  bool last = false;         // the last record of a read
  std::int64_t request = 0;  // the "id" of the "peaks.read" command
  std::int64_t channels = 0;
  double sampleRate = 0;
  std::int64_t samplesPerPeak = 0;
  std::int64_t length = 0;           // of the file, in samples
  std::int64_t first = 0;            // index of the first peak in this record
  std::vector<std::int16_t> values;  // per peak, per channel: minimum, maximum
};

struct Spectrum {
  std::uint64_t hostTime = 0;
  std::vector<float> bands;
  std::string device;
};

struct Preview {
  bool playing = false;
  float position = 0;        // fraction played, 0 to 1; 0 when stopped
  std::int64_t preview = 0;  // the "preview" of "audio.preview"
};

// The lowest and highest band frequencies of every spectrum record.
inline constexpr double kSpectrumLowHz = 20.0;
inline constexpr double kSpectrumHighHz = 20000.0;

// The record's bytes, not framed.
juce::MemoryBlock encodeRecord(const Tick& tick);
juce::MemoryBlock encodeRecord(const Peaks& peaks);
juce::MemoryBlock encodeRecord(const Spectrum& spectrum);
juce::MemoryBlock encodeRecord(const Preview& preview);

// A sample as a peak value: clamped to -1..1, times 32767, rounded. NaN is 0.
std::int16_t peakValue(float sample) noexcept;

}  // namespace velk::engine::protocol
