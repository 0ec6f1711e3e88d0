#pragma once
// The WAV export: turns a stretch of a raw stereo render into the WAV file the
// user asked for (sample rate, bit depth, dither, mono, normalisation), and
// resamples loops so that the file's end leads into its start without a step.

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cstdint>
#include <memory>

#include "velk/base/function_ref.hpp"
#include "velk/engine/protocol/commands.hpp"

namespace velk::engine {

// The resampler's input feed: the source limited to the exported stretch,
// handed over in interleaved stereo blocks of `kFrames` frames. Past the end
// it pads with silence; as a loop it wraps round to the stretch's start.
struct SincInput {
  static constexpr int kFrames = 4096;

  // `source` is the whole file's reader; the feed reads [first, first + count)
  // of it and does not own it.
  SincInput(juce::AudioFormatReader& source, std::int64_t first, std::int64_t count, bool loop);

  // The converter's input callback: points `block` at the next block and
  // returns its frame count (0 after a failed read, which sets `error`).
  static long read(void* feed, float** block);

  juce::AudioSubsectionReader reader;
  bool loop;
  std::int64_t position = 0;
  std::array<float, 2 * kFrames> block{};
  bool error = false;

 private:
  long fill();
  std::array<float, kFrames> left_{};
  std::array<float, kFrames> right_{};
};

// Writes frames [first, first + count) of the stereo WAV file `source` to
// `destination` as `options` say. Returns false when the source is missing,
// not stereo or too short, when the output cannot be written, when the
// resampler fails, or when `cancelled` answers true; `destination` is then
// left as it was. The file is written beside `destination` under a temporary
// name and renamed onto it once complete.
bool writeExportWav(const juce::File& source, const juce::File& destination,
                    const protocol::WavOptions& options, std::int64_t first, std::int64_t count,
                    base::FunctionRef<bool()> cancelled);

}  // namespace velk::engine
