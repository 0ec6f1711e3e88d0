#pragma once
// Offline rendering of an Edit into a 32-bit float WAV file, faster than real
// time, on the message thread. The render builds its own graph in rendering
// mode (no last stage, no modifier timers, no idle gate) and its own play
// head, so the live playback is untouched apart from the plug-ins it shares
// (see Edit::ScopedRenderStatus).

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

#include "velk/engine/core/graph_builder.hpp"
#include "velk/engine/core/node_player.hpp"
#include "velk/engine/core/play_head.hpp"

namespace velk::engine::core {

class Edit;

class Renderer {
 public:
  struct Parameters {
    explicit Parameters(Edit& e) : edit(&e) {}
    Edit* edit;
    juce::File destFile;
    juce::AudioFormat* audioFormat = nullptr;  // null: WAV
    int bitDepth = 32;
    double sampleRateForAudio = 44100.0;
    juce::Range<double> time;  // seconds
    int blockSizeForAudio = 512;
    bool mustRenderInMono = false;
    bool checkNodesForAudio = false;
    bool usePlugins = true;
    bool useMasterPlugins = false;
  };

  // A render graph with its own play head, playing from the range start.
  struct GraphAndPlayHead {
    std::unique_ptr<Graph> graph;
    std::unique_ptr<PlayHead> playHead;
    double sampleRate = 0.0;
    int blockSize = 0;
  };
  static GraphAndPlayHead createNodeForEdit(Edit& edit, double sampleRate, int blockSize,
                                            bool usePlugins, bool useMasterPlugins);

  class RenderTask {
   public:
    enum class JobStatus { jobHasFinished, jobNeedsRunningAgain };
    using CancelCheck = std::function<bool()>;

    // Renders params.time of params.edit with a graph of its own.
    RenderTask(const juce::String& name, const Parameters& params, CancelCheck shouldCancel);
    // Renders with a graph from createNodeForEdit; the caller keeps the play
    // head and may change its loop between calls to runJob.
    RenderTask(const juce::String& name, const Parameters& params, std::unique_ptr<Graph> graph,
               PlayHead& playHead, CancelCheck shouldCancel);
    ~RenderTask();

    // Renders about 0.1 s; the file is complete when the render has finished
    // without an error message. The graph's latency is played past the range
    // end and dropped from its start, so the file is aligned to the range.
    JobStatus runJob();
    float getProgress() const noexcept { return progress_; }
    const juce::String& getErrorMessage() const noexcept { return errorMessage_; }
    const juce::String& getName() const noexcept { return name_; }

   private:
    bool start();
    void fail(const juce::String& message);

    juce::String name_;
    Parameters params_;
    CancelCheck shouldCancel_;
    std::unique_ptr<Graph> graph_;
    std::unique_ptr<PlayHead> ownPlayHead_;
    PlayHead* playHead_ = nullptr;
    NodePlayer player_;
    std::unique_ptr<juce::TemporaryFile> temp_;
    std::unique_ptr<juce::AudioFormatWriter> writer_;
    juce::AudioBuffer<float> block_;
    std::int64_t total_ = 0;
    std::int64_t latency_ = 0;  // leading samples of the graph's output that are dropped
    std::int64_t done_ = 0;
    bool started_ = false;
    bool finished_ = false;
    float progress_ = 0.0f;
    juce::String errorMessage_;
  };
};

}  // namespace velk::engine::core
