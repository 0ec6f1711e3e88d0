#pragma once
// The pieces of the offline render: temporary render files and the removal
// of those left by dead engines, muted-row masks, the levels of a rendered
// file, the 24-bit FLAC print, the seamless loop render and the progress
// reporter of "render.progress".

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "velk/base/function_ref.hpp"
#include "velk/engine/core/renderer.hpp"
#include "velk/engine/protocol/commands.hpp"
#include "velk/engine/protocol/failure.hpp"

namespace velk::engine {

// Removes the temporary render files next to `target` whose engine process
// no longer exists: ours, and those the offline renderer makes of them.
void deleteStaleRenders(const juce::File& target);

// `sentence` with every temporary render file next to `target` named in it
// replaced by `path`, the path the caller asked for: errors name what the
// caller knows.
std::string namingCaller(std::string sentence, const juce::File& target, std::string_view path);

// A new temporary file name next to `target`:
// ".velk-render-<pid>-<16 hex digits><target's extension>".
juce::File temporaryRender(const juce::File& target);

// Per track id, bit r of the first mask for rows 0 to 63 and bit r - 64 of
// the second for rows 64 to 127; other rows are ignored, and a track without
// any muted row has no entry.
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> rowMasks(
    const std::vector<protocol::MutedRowsTrack>& tracks);

struct Levels {
  double peak = 0;
  double rms = 0;
  std::int64_t clipped = 0;  // samples whose magnitude is 1 or more
  friend bool operator==(const Levels&, const Levels&) = default;
};

// The levels of a WAV file; none when it does not read, holds a sample that
// is not finite, or `cancelled` answers true.
std::optional<Levels> levelsOf(const juce::File& file, base::FunctionRef<bool()> cancelled);

// Writes the stereo WAV `source` as a 24-bit FLAC file, every sample scaled
// by `gain`. False when the source is not a stereo WAV, when the output
// cannot be written or when cancelled.
bool writeFlac(const juce::File& source, const juce::File& destination, double gain,
               base::FunctionRef<bool()> cancelled);

// Renders the range of `params` as a loop: twice its length, the second time
// round with the tails of the first wrapped in.
protocol::Result renderLoop(core::Renderer::Parameters params, std::function<bool()> cancelled,
                            const std::function<void(double)>& progress);

// Sends "render.progress" no more often than every 0.1 s and in steps of at
// least 0.01, clamped to 0 .. 0.99.
class RenderProgressReporter {
 public:
  using Send = std::function<void(double)>;
  RenderProgressReporter(Send send, std::function<bool()> cancelled)
      : send_(std::move(send)), cancelled_(std::move(cancelled)) {}
  void report(double value);

 private:
  Send send_;
  std::function<bool()> cancelled_;
  double last_ = 0;
  bool sentAny_ = false;
  std::chrono::steady_clock::time_point lastAt_{};
};

}  // namespace velk::engine
