#include "velk/engine/render/render.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string_view>

#include "velk/base/sat_cast.hpp"
#include "velk/engine/core/play_head.hpp"

namespace velk::engine {

namespace {

constexpr std::string_view kPrefix = ".velk-render-";
constexpr std::string_view kJuceTemp = "_temp";

constexpr int kBlock = 65536;
constexpr int kStreamBuffer = 32768;

std::unique_ptr<juce::AudioFormatReader> openWav(const juce::File& file) {
  auto stream = file.createInputStream();
  if (stream == nullptr) return nullptr;
  juce::WavAudioFormat wav;
  return std::unique_ptr<juce::AudioFormatReader>(wav.createReaderFor(stream.release(), true));
}

bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The process id of a temporary render file's name, or none when the name
// is not one of ours.
std::optional<long long> renderOwner(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  const std::string_view pid = name.substr(0, dash);
  if (!std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      pid.size() > 18) {
    return std::nullopt;
  }
  std::string_view rest = name.substr(dash + 1);
  if (rest.size() < 16 || !isLowerHex(rest.substr(0, 16))) return std::nullopt;
  rest.remove_prefix(16);
  // The offline renderer writes through a JUCE temporary file of its own
  // beside ours ("_temp" and up to 8 hex digits before the extension); a
  // render that dies leaves that one behind too.
  if (rest.starts_with(kJuceTemp)) {
    rest.remove_prefix(kJuceTemp.size());
    const std::size_t digits = std::min(rest.find('.'), rest.size());
    if (digits == 0 || digits > 8 || !isLowerHex(rest.substr(0, digits))) return std::nullopt;
    rest.remove_prefix(digits);
  }
  if (!rest.empty() && (rest.front() != '.' || rest.find('.', 1) != std::string_view::npos)) {
    return std::nullopt;
  }
  return std::stoll(std::string(pid));
}

}  // namespace

void deleteStaleRenders(const juce::File& target) {
  const auto files = target.getParentDirectory().findChildFiles(juce::File::findFiles, false,
                                                                juce::String(kPrefix.data()) + "*",
                                                                juce::File::FollowSymlinks::no);
  for (const auto& file : files) {
    if (file == target) continue;
    const auto owner = renderOwner(file.getFileName().toStdString());
    if (!owner || *owner <= 0) continue;
    if (::kill(static_cast<pid_t>(*owner), 0) != 0 && errno == ESRCH) file.deleteFile();
  }
}

std::string namingCaller(std::string sentence, const juce::File& target, std::string_view path) {
  const std::string folder = target.getParentDirectory().getFullPathName().toStdString();
  const std::string start = (folder == "/" ? std::string() : folder) + "/" + std::string(kPrefix);
  auto nameChar = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '-' || c == '.';
  };
  for (auto at = sentence.find(start); at != std::string::npos;
       at = sentence.find(start, at + path.size())) {
    std::size_t end = at + start.size();
    while (end < sentence.size() && nameChar(sentence[end])) ++end;
    // A sentence's closing period is not part of the name.
    if (end > at && sentence[end - 1] == '.') --end;
    sentence.replace(at, end - at, path);
  }
  return sentence;
}

juce::File temporaryRender(const juce::File& target) {
  const auto random = static_cast<std::uint64_t>(juce::Random::getSystemRandom().nextInt64());
  juce::String hex = juce::String::toHexString(static_cast<juce::int64>(random));
  hex = juce::String::repeatedString("0", 16 - hex.length()) + hex;
  return target.getSiblingFile(juce::String(kPrefix.data()) +
                               juce::String(static_cast<int>(::getpid())) + "-" + hex +
                               target.getFileExtension());
}

std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> rowMasks(
    const std::vector<protocol::MutedRowsTrack>& tracks) {
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& t : tracks) {
    std::pair<std::uint64_t, std::uint64_t> masks{0, 0};
    for (const std::int64_t row : t.muted) {
      if (row >= 0 && row < 64) masks.first |= std::uint64_t{1} << row;
      if (row >= 64 && row < 128) masks.second |= std::uint64_t{1} << (row - 64);
    }
    if (masks.first == 0 && masks.second == 0) continue;
    auto& entry = out[t.track];
    entry.first |= masks.first;
    entry.second |= masks.second;
  }
  return out;
}

std::optional<Levels> levelsOf(const juce::File& file, base::FunctionRef<bool()> cancelled) {
  auto reader = openWav(file);
  if (reader == nullptr) return std::nullopt;
  const int channels = static_cast<int>(reader->numChannels);
  const std::int64_t length = reader->lengthInSamples;
  juce::AudioBuffer<float> block(std::max(channels, 1), kBlock);
  Levels levels;
  double squares = 0;
  for (std::int64_t at = 0; at < length; at += kBlock) {
    if (cancelled()) return std::nullopt;
    const int n = static_cast<int>(std::min<std::int64_t>(kBlock, length - at));
    if (!reader->read(&block, 0, n, at, true, true)) return std::nullopt;
    for (int ch = 0; ch < channels; ++ch) {
      const float* s = block.getReadPointer(ch);
      for (int i = 0; i < n; ++i) {
        const double v = s[i];
        if (!std::isfinite(v)) return std::nullopt;
        const double m = std::abs(v);
        if (m >= 1.0) ++levels.clipped;
        squares += v * v;
        levels.peak = std::max(levels.peak, m);
      }
    }
  }
  if (channels > 0 && length > 0) {
    levels.rms = std::sqrt(squares / (static_cast<double>(channels) * static_cast<double>(length)));
  }
  return levels;
}

bool writeFlac(const juce::File& source, const juce::File& destination, double gain,
               base::FunctionRef<bool()> cancelled) {
  auto reader = openWav(source);
  if (reader == nullptr || reader->numChannels != 2) return false;
  auto stream = std::make_unique<juce::FileOutputStream>(destination, kStreamBuffer);
  if (stream->failedToOpen() || !stream->setPosition(0) || !stream->truncate().wasOk()) {
    return false;
  }
  juce::FlacAudioFormat flac;
  std::unique_ptr<juce::AudioFormatWriter> writer(
      flac.createWriterFor(stream.get(), reader->sampleRate, 2, 24, {}, 5));
  if (writer == nullptr) return false;
  stream.release();  // the writer owns it now
  juce::AudioBuffer<float> block(2, kBlock);
  std::vector<int> left(kBlock + 1), right(kBlock + 1);
  const std::int64_t length = reader->lengthInSamples;
  for (std::int64_t at = 0; at < length; at += kBlock) {
    if (cancelled()) return false;
    const int n = static_cast<int>(std::min<std::int64_t>(kBlock, length - at));
    if (!reader->read(&block, 0, n, at, true, true)) return false;
    for (int ch = 0; ch < 2; ++ch) {
      int* out = ch == 0 ? left.data() : right.data();
      const float* in = block.getReadPointer(ch);
      for (int i = 0; i < n; ++i) {
        const auto code = std::clamp<std::int64_t>(
            base::sat_cast<std::int64_t>(std::round(gain * in[i] * 8388608.0)), -8388608, 8388607);
        out[i] = static_cast<int>(static_cast<std::uint32_t>(code) << 8);
      }
    }
    left[static_cast<std::size_t>(n)] = 0;
    right[static_cast<std::size_t>(n)] = 0;
    const int* channels[] = {left.data(), right.data(), nullptr};
    if (!writer->write(channels, n)) return false;
  }
  writer.reset();  // flushes and closes the file
  return true;
}

protocol::Result renderLoop(core::Renderer::Parameters params, std::function<bool()> cancelled,
                            const std::function<void(double)>& progress) {
  const double rate = params.sampleRateForAudio;
  const std::int64_t l0 = base::sat_cast<std::int64_t>(std::round(params.time.getStart() * rate));
  const std::int64_t l1 = base::sat_cast<std::int64_t>(std::round(params.time.getEnd() * rate));
  if (l0 >= l1) return protocol::failure("The loop is shorter than one sample.");
  params.blockSizeForAudio =
      static_cast<int>(std::min<std::int64_t>(params.blockSizeForAudio, l1 - l0));
  params.time = {static_cast<double>(l0) / rate, static_cast<double>(2 * l1 - l0) / rate};
  auto made = core::Renderer::createNodeForEdit(*params.edit, rate, params.blockSizeForAudio,
                                                params.usePlugins, params.useMasterPlugins);
  if (made.graph == nullptr || made.playHead == nullptr) {
    return protocol::failure("Cannot build the loop render graph.");
  }
  core::PlayHead& head = *made.playHead;
  // Loop from the first block on: a loop shorter than one render slice would
  // otherwise be passed before the first slice returns, and never wrap.
  head.update([&](core::PlayHead::State& s) {
    s.looping = true;
    s.loopRange = {l0, l1};
  });
  core::Renderer::RenderTask task("render loop", params, std::move(made.graph), head,
                                  std::move(cancelled));
  while (true) {
    const auto status = task.runJob();
    if (head.isPlaying() && !head.isLooping()) {
      // Past the first pass the play head wraps at the loop end, so the
      // second pass carries the tails of the first into its start.
      head.update([&](core::PlayHead::State& s) {
        s.looping = true;
        s.loopRange = {l0, l1};
      });
    }
    progress(task.getProgress());
    if (status != core::Renderer::RenderTask::JobStatus::jobNeedsRunningAgain) break;
  }
  if (task.getErrorMessage().isEmpty()) return {};
  return protocol::failure(task.getErrorMessage().toStdString());
}

void RenderProgressReporter::report(double value) {
  if (!std::isfinite(value) || (cancelled_ && cancelled_())) return;
  value = std::clamp(value, 0.0, 0.99);
  if (value < last_ + 0.01) return;
  const auto now = std::chrono::steady_clock::now();
  if (sentAny_ && now - lastAt_ <= std::chrono::nanoseconds(99'999'999)) return;
  sentAny_ = true;
  lastAt_ = now;
  last_ = value;
  send_(value);
}

}  // namespace velk::engine
