#pragma once
// Compiles an Edit into a playback graph on the message thread.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

#include "velk/engine/core/graph.hpp"

namespace velk::engine::core {

class Edit;

struct CreateNodeParams {
  double sampleRate = 44100.0;
  int blockSize = 512;
  bool includePlugins = true;
  bool includeMasterPlugins = false;
  bool forRendering = false;
};

// Wraps the graph's last node before the output device (one call per build).
using LastStageCallback = std::function<std::unique_ptr<graph::Node>(
    const juce::String& deviceName, const CreateNodeParams& params,
    std::unique_ptr<graph::Node> lastNode)>;

// A compiled, prepared graph. The audio thread only reads it; it is destroyed
// on the message thread, which deinitialises the plug-ins it initialised.
class Graph {
 public:
  Graph() = default;
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  std::vector<std::unique_ptr<graph::Node>> nodes;  // everything below the root
  std::unique_ptr<graph::Node> root;
  std::vector<graph::Node*> order;  // inputs before the nodes that read them
  std::vector<Plugin::Ptr> plugins;
  double sampleRate = 0.0;
  int blockSize = 0;
  int latencySamples = 0;  // of the master, before the last stage
  int latencyNodes = 0;
  int brokenConnections = 0;
  bool rendering = false;
};

// Builds and prepares the graph of `edit`: initialises its plug-ins, asks
// their latencies once each in track then list order, breaks routing loops
// (the closing connection is silent, reported once per distinct loop), pads
// summing points with latency nodes and runs the last-stage callback.
std::unique_ptr<Graph> buildGraph(Edit& edit, const CreateNodeParams& params,
                                  const LastStageCallback* lastStage = nullptr);

}  // namespace velk::engine::core
