// The session's "render": the held song rendered offline into a WAV or FLAC
// file, with progress, levels and failure reports.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

#include "velk/base/sat_cast.hpp"
#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/renderer.hpp"
#include "velk/engine/media/wav_export.hpp"
#include "velk/engine/projection/projection.hpp"
#include "velk/engine/render/render.hpp"
#include "velk/engine/schedule/graph_limits.hpp"
#include "velk/engine/session/session.hpp"

namespace velk::engine {

namespace {

using Clock = std::chrono::steady_clock;

// The sample rates a render writes: those of the WAV export settings.
constexpr double kMinRenderRate = 8000;
constexpr double kMaxRenderRate = 384000;

std::unexpected<protocol::Failure> failed(std::string sentence) {
  return protocol::refusal("render-failed", std::move(sentence));
}

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

std::int64_t roundAway(double x) { return base::sat_cast<std::int64_t>(std::round(x)); }

// Runs the projection pass once more without muted rows when it goes.
class RowsGuard {
 public:
  explicit RowsGuard(std::function<void()> undo) : undo_(std::move(undo)) {}
  ~RowsGuard() {
    if (undo_) undo_();
  }
  RowsGuard(const RowsGuard&) = delete;
  RowsGuard& operator=(const RowsGuard&) = delete;

 private:
  std::function<void()> undo_;
};

// The render's numbers become seconds at the song tempo and then sample
// positions and counts: refuses those that leave the timeline, the sample
// rates no WAV file holds, and ranges shorter than one sample.
protocol::Result renderRange(const protocol::Render& command, double tempo) {
  using protocol::failure;
  if (!(command.sampleRate >= kMinRenderRate && command.sampleRate <= kMaxRenderRate)) {
    return failure(fmt::format("The render sample rate must lie from {} to {} Hz.",
                               static_cast<int>(kMinRenderRate), static_cast<int>(kMaxRenderRate)));
  }
  const double end = command.start + command.length;
  if (!(std::abs(command.start) <= limits::kMaxBeats && std::abs(end) <= limits::kMaxBeats)) {
    return failure(fmt::format("The render range must lie within {} beats of the song start.",
                               static_cast<std::int64_t>(limits::kMaxBeats)));
  }
  if (!(command.length * 60.0 / tempo * command.sampleRate >= 1.0)) {
    return failure("The render range is shorter than one sample.");
  }
  return {};
}

}  // namespace

protocol::Result Session::run(const protocol::Render& command) {
  if (transportPlays()) return protocol::refusal("busy", "The transport plays. Stop it to render.");
  if (!std::filesystem::path(command.path).is_absolute() || !(command.length > 0) ||
      !(command.sampleRate > 0)) {
    return failed("render needs an absolute path, a length and a sample rate.");
  }
  if (const auto& wav = command.wav) {
    if (command.format != protocol::RenderFormat::Wav || wav->rate < 8000 || wav->rate > 384000 ||
        (wav->depth != 16 && wav->depth != 24 && wav->depth != 32)) {
      return failed("Invalid WAV settings.");
    }
  }
  if (auto range = renderRange(command, projection_->song().tempo); !range) {
    return failed(std::move(range.error().text));
  }
  // A path that ends in a separator names a folder, whatever JUCE makes of it.
  const juce::File target(juce::String::fromUTF8(command.path.c_str()));
  if (command.path.ends_with('/') || target.isDirectory() ||
      !target.getParentDirectory().createDirectory().wasOk()) {
    return failed("Cannot write " + command.path + ".");
  }
  deleteStaleRenders(target);
  projection_->clips().takeFailedReads();
  if (auto playable = projection_->playable(); !playable) {
    return failed(std::move(playable.error().text));
  }

  const auto masks = rowMasks(command.mutedRows);
  std::optional<RowsGuard> rowsGuard;
  if (!masks.empty()) {
    project(masks);
    rowsGuard.emplace([this] { project(); });
  }

  const std::function<bool()> cancelled = [this] { return control_.closed(); };
  const bool flac = command.format == protocol::RenderFormat::Flac;
  const juce::File renderFile = flac ? target.withFileExtension(".wav") : target;
  juce::TemporaryFile first(target, temporaryRender(renderFile));
  std::optional<juce::TemporaryFile> second;

  core::Edit::ScopedRenderStatus renderStatus(*edit_);
  core::Renderer::Parameters params(*edit_);
  params.destFile = first.getFile();
  params.bitDepth = 32;
  params.sampleRateForAudio = command.sampleRate;
  const double secondsPerBeat = 60.0 / projection_->song().tempo;
  params.time = {command.start * secondsPerBeat, (command.start + command.length) * secondsPerBeat};
  params.mustRenderInMono = false;
  params.checkNodesForAudio = false;

  const auto& wav = command.wav;
  const bool exportStep = wav && (wav->asLoop || wav->mono || wav->normalize || wav->depth != 32 ||
                                  static_cast<double>(wav->rate) != command.sampleRate);
  const double scale = flac || exportStep ? 0.9 : 0.95;
  RenderProgressReporter progress(
      [this](double done) {
        send(protocol::RenderProgress{.render = currentCommandId_, .done = done});
      },
      cancelled);

  const auto started = Clock::now();
  std::string error;
  if (wav && wav->asLoop) {
    auto looped = renderLoop(params, cancelled,
                             [&](double p) { progress.report(std::clamp(p, 0.0, 1.0) * scale); });
    if (!looped) error = std::move(looped.error().text);
  } else {
    core::Renderer::RenderTask task("render", params, cancelled);
    while (task.runJob() == core::Renderer::RenderTask::JobStatus::jobNeedsRunningAgain) {
      const double p = task.getProgress();
      if (std::isfinite(p)) progress.report(std::clamp(p, 0.0, 1.0) * scale);
    }
    error = task.getErrorMessage().toStdString();
  }
  // The caller knows the path it asked for, not the temporary files beside it.
  error = namingCaller(std::move(error), target, command.path);
  constexpr const char* kClosed = "The app closed the control channel.";
  if (cancelled()) return failed(kClosed);
  if (!error.empty() || !first.getFile().existsAsFile()) {
    return failed(error.empty() ? "The render wrote no file." : error);
  }

  const auto rendered = Clock::now();
  progress.report(scale);
  std::vector<protocol::ReadFailures> readFailures;
  for (const auto& [track, count] : projection_->clips().takeFailedReads()) {
    readFailures.push_back(
        protocol::ReadFailures{.track = track, .count = static_cast<std::int64_t>(count)});
  }
  const auto levelsStart = Clock::now();
  const auto levels = levelsOf(first.getFile(), cancelled);
  const auto levelsEnd = Clock::now();
  if (cancelled()) return failed(kClosed);
  if (!levels) return failed("The render does not read back, or has a sample that is not finite.");

  const double gain = flac && levels->peak > 1.0 ? levels->peak : 1.0;
  double peak = levels->peak;
  if (flac) {
    progress.report(0.95);
    second.emplace(target, temporaryRender(target));
    if (!writeFlac(first.getFile(), second->getFile(), 1.0 / gain, cancelled)) {
      return failed(cancelled() ? kClosed : "Cannot write " + command.path + ".");
    }
  } else if (exportStep) {
    progress.report(0.95);
    second.emplace(target, temporaryRender(target));
    const std::int64_t begin = roundAway(params.time.getStart() * command.sampleRate);
    const std::int64_t end = roundAway(params.time.getEnd() * command.sampleRate);
    std::int64_t firstSample = 0;
    std::int64_t count = roundAway(params.time.getLength() * command.sampleRate);
    if (wav->asLoop) {
      firstSample = std::max<std::int64_t>(0, end - begin);
      count = firstSample;
    }
    if (!writeExportWav(first.getFile(), second->getFile(), *wav, firstSample, count,
                        [&] { return cancelled(); })) {
      return failed(cancelled() ? kClosed : "Cannot encode " + command.path + ".");
    }
    progress.report(0.98);
    const auto exported = levelsOf(second->getFile(), cancelled);
    if (!exported) return failed(cancelled() ? kClosed : "Cannot read the exported WAV.");
    peak = exported->peak;
  }
  if (cancelled()) return failed(kClosed);

  const double encodeMs = second ? msBetween(levelsEnd, Clock::now()) : 0.0;
  juce::TemporaryFile& keep = second ? *second : first;
  if (!keep.overwriteTargetFileWithTemporary()) return failed("Cannot write " + command.path + ".");

  send(protocol::RenderDone{
      .render = currentCommandId_,
      .peak = peak,
      .gain = gain,
      .rms = levels->rms,
      .clipped = levels->clipped,
      .readFailures = readFailures,
      .silentSamplers = {},
      .stages = protocol::RenderStages{.dspMs = msBetween(started, rendered),
                                       .levelsMs = msBetween(levelsStart, levelsEnd),
                                       .encodeMs = encodeMs}});
  return {};
}

}  // namespace velk::engine
