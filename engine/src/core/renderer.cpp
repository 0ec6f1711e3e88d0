#include "velk/engine/core/renderer.hpp"

#include <algorithm>
#include <cmath>

#include "velk/base/sat_cast.hpp"
#include "velk/engine/core/edit.hpp"

namespace velk::engine::core {

namespace {
std::int64_t toSamples(double seconds, double rate) {
  return sat_cast<std::int64_t>(std::round(seconds * rate));
}
}  // namespace

Renderer::GraphAndPlayHead Renderer::createNodeForEdit(Edit& edit, double sampleRate, int blockSize,
                                                       bool usePlugins, bool useMasterPlugins) {
  GraphAndPlayHead result;
  result.sampleRate = sampleRate;
  result.blockSize = blockSize;
  if (sampleRate <= 0.0 || blockSize <= 0) return result;
  result.graph =
      buildGraph(edit, CreateNodeParams{sampleRate, blockSize, usePlugins, useMasterPlugins, true});
  result.playHead = std::make_unique<PlayHead>();
  return result;
}

Renderer::RenderTask::RenderTask(const juce::String& name, const Parameters& params,
                                 CancelCheck shouldCancel)
    : name_(name), params_(params), shouldCancel_(std::move(shouldCancel)) {}

Renderer::RenderTask::RenderTask(const juce::String& name, const Parameters& params,
                                 std::unique_ptr<Graph> graph, PlayHead& playHead,
                                 CancelCheck shouldCancel)
    : name_(name),
      params_(params),
      shouldCancel_(std::move(shouldCancel)),
      graph_(std::move(graph)),
      playHead_(&playHead) {}

Renderer::RenderTask::~RenderTask() {
  writer_.reset();
  // An unfinished render leaves the destination as it was; the temporary
  // file goes with temp_.
  graph_.reset();
}

void Renderer::RenderTask::fail(const juce::String& message) {
  errorMessage_ = message;
  finished_ = true;
  writer_.reset();
  temp_.reset();
}

bool Renderer::RenderTask::start() {
  started_ = true;
  const double rate = params_.sampleRateForAudio;
  if (params_.edit == nullptr || rate <= 0.0 || params_.blockSizeForAudio <= 0) {
    fail("The render needs an Edit, a sample rate and a block size.");
    return false;
  }
  if (params_.mustRenderInMono) {
    fail("This renderer writes stereo files only.");
    return false;
  }
  const std::int64_t first = toSamples(params_.time.getStart(), rate);
  total_ = std::max<std::int64_t>(0, toSamples(params_.time.getEnd(), rate) - first);
  if (graph_ == nullptr) {
    auto made = createNodeForEdit(*params_.edit, rate, params_.blockSizeForAudio,
                                  params_.usePlugins, params_.useMasterPlugins);
    graph_ = std::move(made.graph);
    ownPlayHead_ = std::move(made.playHead);
    playHead_ = ownPlayHead_.get();
  }
  if (graph_ == nullptr || playHead_ == nullptr) {
    fail("Cannot build the render graph.");
    return false;
  }
  if (graph_->sampleRate != rate) {
    fail("The render graph was built for another sample rate.");
    return false;
  }
  // The graph's output lags the play head by its latency: play that much
  // longer and drop as much from the start, so the file starts at the range
  // start and holds the whole range.
  latency_ = std::max(0, graph_->latencySamples);
  playHead_->overridePosition(first);
  playHead_->play();
  block_.setSize(2, graph_->blockSize);

  const juce::File dest = params_.destFile;
  if (!dest.getParentDirectory().createDirectory()) {
    fail("Cannot create the folder " + dest.getParentDirectory().getFullPathName() + ".");
    return false;
  }
  temp_ = std::make_unique<juce::TemporaryFile>(dest);
  std::unique_ptr<juce::OutputStream> stream = temp_->getFile().createOutputStream();
  if (stream == nullptr) {
    fail("Cannot write " + temp_->getFile().getFullPathName() + ".");
    return false;
  }
  juce::WavAudioFormat wav;
  juce::AudioFormat* format = params_.audioFormat != nullptr ? params_.audioFormat : &wav;
  writer_.reset(format->createWriterFor(stream.get(), rate, 2, params_.bitDepth, {}, 0));
  if (writer_ == nullptr) {
    fail("The audio format cannot write " + juce::String(params_.bitDepth) + "-bit stereo at " +
         juce::String(rate) + " Hz.");
    return false;
  }
  stream.release();  // the writer owns it now
  return true;
}

Renderer::RenderTask::JobStatus Renderer::RenderTask::runJob() {
  if (finished_) return JobStatus::jobHasFinished;
  if (!started_ && !start()) return JobStatus::jobHasFinished;
  if (shouldCancel_ && shouldCancel_()) {
    fail("The render was cancelled.");
    return JobStatus::jobHasFinished;
  }
  const double rate = params_.sampleRateForAudio;
  const auto slice = static_cast<std::int64_t>(std::ceil(rate * 0.1));
  std::int64_t sliceDone = 0;
  const std::int64_t all = total_ + latency_;
  while (done_ < all && sliceDone < slice) {
    const int n = static_cast<int>(std::min<std::int64_t>(block_.getNumSamples(), all - done_));
    player_.process(graph_.get(), *playHead_, block_, n, rate, true, nullptr);
    const int skip = static_cast<int>(std::clamp<std::int64_t>(latency_ - done_, 0, n));
    if (n > skip && !writer_->writeFromAudioSampleBuffer(block_, skip, n - skip)) {
      fail("Cannot write " + params_.destFile.getFullPathName() + ".");
      return JobStatus::jobHasFinished;
    }
    done_ += n;
    sliceDone += n;
  }
  progress_ =
      total_ > 0 ? static_cast<float>(static_cast<double>(done_) / static_cast<double>(all)) : 1.0f;
  if (done_ < all) return JobStatus::jobNeedsRunningAgain;
  writer_.reset();  // flushes and closes the file
  if (!temp_->overwriteTargetFileWithTemporary()) {
    fail("Cannot write " + params_.destFile.getFullPathName() + ".");
    return JobStatus::jobHasFinished;
  }
  temp_.reset();
  finished_ = true;
  progress_ = 1.0f;
  return JobStatus::jobHasFinished;
}

}  // namespace velk::engine::core
