#include "velk/engine/core/graph_builder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "velk/base/sat_cast.hpp"
#include "velk/engine/core/aux_plugins.hpp"
#include "velk/engine/core/edit.hpp"

namespace velk::engine::core {

Graph::~Graph() {
  // Nodes first: they may call their plug-ins while they go.
  root.reset();
  nodes.clear();
  for (auto& p : plugins) p->baseClassDeinitialise();
  plugins.clear();
}

namespace {

enum class Kind : std::uint8_t { plugin, trackInput, bus, master };
enum class Role : std::uint8_t { chain, bus, sum };

struct Edge {
  int from = -1;
  Role role = Role::sum;
  bool silent = false;
};

struct Draft {
  Kind kind = Kind::plugin;
  int track = -1;  // track index, or the bus number for a bus
  int slot = -1;   // plug-in index in its track's list
  Plugin* plugin = nullptr;
  int ownLatency = 0;
  std::vector<Edge> inputs;
  int latency = 0;
  graph::Node* built = nullptr;
};

Draft makeDraft(Kind kind, int track = -1) {
  Draft d;
  d.kind = kind;
  d.track = track;
  return d;
}

std::string describe(const Draft& d, const std::vector<AudioTrack*>& tracks) {
  switch (d.kind) {
    case Kind::plugin:
      return fmt::format("plug-in {} of track {} (\"{}\")", d.slot + 1, d.track + 1,
                         tracks[static_cast<std::size_t>(d.track)]->getName().toStdString());
    case Kind::trackInput:
      return fmt::format("the input of track {} (\"{}\")", d.track + 1,
                         tracks[static_cast<std::size_t>(d.track)]->getName().toStdString());
    case Kind::bus:
      return fmt::format("aux bus {}", d.track);
    case Kind::master:
      return "the master";
  }
  return {};
}

// Marks every edge that closes a loop as silent and returns the drafts in an
// order where inputs come first. Iterative, so deep graphs cannot overflow.
std::vector<int> orderAndBreakLoops(std::vector<Draft>& drafts, int master,
                                    std::vector<std::pair<int, int>>& broken) {
  enum : std::uint8_t { white, grey, black };
  std::vector<std::uint8_t> colour(drafts.size(), white);
  std::vector<int> order;
  order.reserve(drafts.size());
  std::vector<std::pair<int, std::size_t>> stack;
  auto visit = [&](int startNode) {
    if (colour[static_cast<std::size_t>(startNode)] != white) return;
    colour[static_cast<std::size_t>(startNode)] = grey;
    stack.emplace_back(startNode, 0);
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      auto& inputs = drafts[static_cast<std::size_t>(node)].inputs;
      if (next == inputs.size()) {
        colour[static_cast<std::size_t>(node)] = black;
        order.push_back(node);
        stack.pop_back();
        continue;
      }
      Edge& edge = inputs[next++];
      const auto from = static_cast<std::size_t>(edge.from);
      if (colour[from] == grey) {
        edge.silent = true;
        broken.emplace_back(edge.from, node);
      } else if (colour[from] == white) {
        colour[from] = grey;
        stack.emplace_back(edge.from, 0);
      }
    }
  };
  visit(master);
  for (std::size_t i = 0; i < drafts.size(); ++i) visit(static_cast<int>(i));
  return order;
}

}  // namespace

std::unique_ptr<Graph> buildGraph(Edit& edit, const CreateNodeParams& params,
                                  const LastStageCallback* lastStage) {
  auto result = std::make_unique<Graph>();
  Graph& g = *result;
  g.sampleRate = params.sampleRate;
  g.blockSize = params.blockSize;
  g.rendering = params.forRendering;

  const std::vector<AudioTrack*> tracks = edit.getAudioTracks();
  const PluginInitialisationInfo init{0.0, params.sampleRate, params.blockSize};

  // 1. Initialise the plug-ins this graph plays; 2. ask each its latency
  // once, in track then list order.
  std::vector<std::vector<Plugin::Ptr>> chains(tracks.size());
  if (params.includePlugins) {
    for (std::size_t t = 0; t < tracks.size(); ++t)
      chains[t] = tracks[t]->getPluginList().getPlugins();
  }
  for (auto& chain : chains) {
    for (auto& p : chain) {
      p->baseClassInitialise(init);
      g.plugins.push_back(p);
    }
  }
  std::map<const Plugin*, int> latencies;
  for (auto& chain : chains) {
    for (auto& p : chain) {
      const double seconds = p->getLatencySeconds();
      latencies[p.get()] = sat_cast<int>(std::round(seconds * params.sampleRate));
    }
  }

  // 3. Drafts: plug-in chains, track inputs, buses and the master.
  std::vector<Draft> drafts;
  const int master = 0;
  drafts.push_back(makeDraft(Kind::master));
  std::vector<int> trackInput(tracks.size(), -1);
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    if (AudioTrack* dest = tracks[t]->getOutput().getDestinationTrack()) {
      for (std::size_t d = 0; d < tracks.size(); ++d) {
        if (tracks[d] == dest && trackInput[d] < 0) {
          trackInput[d] = static_cast<int>(drafts.size());
          drafts.push_back(makeDraft(Kind::trackInput, static_cast<int>(d)));
        }
      }
    }
  }
  std::vector<int> trackEnd(tracks.size(), -1);
  std::map<int, std::vector<int>> sends;     // bus -> send drafts
  std::vector<std::pair<int, int>> returns;  // (draft, bus)
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    int previous = trackInput[t];
    for (std::size_t i = 0; i < chains[t].size(); ++i) {
      Plugin* p = chains[t][i].get();
      Draft d = makeDraft(Kind::plugin, static_cast<int>(t));
      d.slot = static_cast<int>(i);
      d.plugin = p;
      d.ownLatency = p->isEnabled() ? latencies[p] : 0;
      if (previous >= 0) d.inputs.push_back(Edge{previous, Role::chain});
      const int index = static_cast<int>(drafts.size());
      if (auto* send = dynamic_cast<AuxSendPlugin*>(p))
        sends[send->getBusNumber()].push_back(index);
      if (auto* ret = dynamic_cast<AuxReturnPlugin*>(p))
        returns.emplace_back(index, ret->getBusNumber());
      drafts.push_back(std::move(d));
      previous = index;
    }
    trackEnd[t] = previous;
  }
  std::map<int, int> busDraft;
  for (const auto& [bus, sendDrafts] : sends) {
    Draft d = makeDraft(Kind::bus, bus);
    for (int s : sendDrafts) d.inputs.push_back(Edge{s, Role::sum});
    busDraft[bus] = static_cast<int>(drafts.size());
    drafts.push_back(std::move(d));
  }
  for (const auto& [draft, bus] : returns) {
    const auto it = busDraft.find(bus);
    if (it != busDraft.end())
      drafts[static_cast<std::size_t>(draft)].inputs.push_back(Edge{it->second, Role::bus});
  }
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    if (trackEnd[t] < 0) continue;
    int to = master;
    if (AudioTrack* dest = tracks[t]->getOutput().getDestinationTrack()) {
      for (std::size_t d = 0; d < tracks.size(); ++d) {
        if (tracks[d] == dest) to = trackInput[d];
      }
    }
    drafts[static_cast<std::size_t>(to)].inputs.push_back(Edge{trackEnd[t], Role::sum});
  }

  // 4. Break loops.
  std::vector<std::pair<int, int>> broken;
  const std::vector<int> order = orderAndBreakLoops(drafts, master, broken);
  g.brokenConnections = static_cast<int>(broken.size());
  std::string report;
  for (const auto& [from, to] : broken) {
    if (!report.empty()) report += "; ";
    report += fmt::format("{} to {}", describe(drafts[static_cast<std::size_t>(from)], tracks),
                          describe(drafts[static_cast<std::size_t>(to)], tracks));
  }
  if (report != edit.lastCycleReport()) {
    edit.lastCycleReport() = report;
    if (!report.empty()) {
      edit.log(
          fmt::format("the routing forms a loop; its closing connection is silent: {}.", report));
    }
  }

  // 5. Latencies, then the real nodes with latency nodes at summing points.
  for (int index : order) {
    Draft& d = drafts[static_cast<std::size_t>(index)];
    bool any = false;
    int most = 0;
    for (const Edge& e : d.inputs) {
      if (e.silent) continue;
      const int l = drafts[static_cast<std::size_t>(e.from)].latency;
      most = any ? std::max(most, l) : l;
      any = true;
    }
    d.latency = most + d.ownLatency;
    std::vector<graph::Node*> inputs;
    std::vector<graph::BusNode::Send> busSends;
    graph::Node* chainInput = nullptr;
    graph::Node* busInput = nullptr;
    for (const Edge& e : d.inputs) {
      if (e.silent) continue;
      const Draft& from = drafts[static_cast<std::size_t>(e.from)];
      graph::Node* node = from.built;
      if (from.latency < most) {
        g.nodes.push_back(std::make_unique<graph::LatencyNode>(node, most - from.latency, most));
        node = g.nodes.back().get();
        ++g.latencyNodes;
      }
      switch (e.role) {
        case Role::chain:
          chainInput = node;
          break;
        case Role::bus:
          busInput = node;
          break;
        case Role::sum:
          inputs.push_back(node);
          if (d.kind == Kind::bus)
            busSends.push_back({node, dynamic_cast<AuxSendPlugin*>(from.plugin)});
          break;
      }
    }
    std::unique_ptr<graph::Node> node;
    switch (d.kind) {
      case Kind::plugin: {
        auto p = std::make_unique<graph::PluginNode>(Plugin::Ptr(d.plugin), chainInput,
                                                     d.ownLatency, busInput);
        p->setLatency(d.latency);
        node = std::move(p);
        break;
      }
      case Kind::trackInput:
        node =
            std::make_unique<graph::SumNode>(graph::SumNode::Kind::trackInput, inputs, d.latency);
        break;
      case Kind::bus:
        node = std::make_unique<graph::BusNode>(d.track, busSends, d.latency);
        break;
      case Kind::master:
        node = std::make_unique<graph::SumNode>(graph::SumNode::Kind::master, inputs, d.latency);
        break;
    }
    d.built = node.get();
    if (index == master) {
      g.root = std::move(node);
    } else {
      g.nodes.push_back(std::move(node));
    }
  }
  g.latencySamples = drafts[master].latency;

  // 6. The last stage wraps the master.
  if (lastStage != nullptr && *lastStage && !params.forRendering) {
    if (auto wrapped = (*lastStage)("default", params, std::move(g.root)))
      g.root = std::move(wrapped);
  }
  if (g.root == nullptr) {
    g.root = std::make_unique<graph::SumNode>(graph::SumNode::Kind::master,
                                              std::vector<graph::Node*>{}, 0);
  }

  // 7. Order every node (the last stage may have added its own), number
  // them, allocate and prepare.
  std::unordered_set<graph::Node*> seen;
  std::vector<std::pair<graph::Node*, std::size_t>> stack;
  auto walk = [&](graph::Node* start) {
    if (!seen.insert(start).second) return;
    stack.emplace_back(start, 0);
    std::vector<std::vector<graph::Node*>> inputsOf;
    inputsOf.push_back(start->getDirectInputNodes());
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next == inputsOf.back().size()) {
        g.order.push_back(node);
        stack.pop_back();
        inputsOf.pop_back();
        continue;
      }
      graph::Node* input = inputsOf.back()[next++];
      if (seen.insert(input).second) {
        stack.emplace_back(input, 0);
        inputsOf.push_back(input->getDirectInputNodes());
      }
    }
  };
  walk(g.root.get());
  for (auto& n : g.nodes) walk(n.get());
  // A plug-in whose chain input has no other reader works in that input's
  // buffer: no copy per node. The player reads the root.
  std::map<graph::Node*, int> readers;
  readers[g.root.get()] = 1;
  for (graph::Node* n : g.order) {
    for (graph::Node* input : n->getDirectInputNodes()) ++readers[input];
  }
  for (graph::Node* n : g.order) {
    graph::Node* input = n->inPlaceInput();
    if (input != nullptr && readers[input] == 1) n->processInPlaceOf(input);
  }
  // MIDI only flows down a chain from a plug-in that handles it (sums drop
  // it), so a node whose plug-in and chain input have none keeps no MIDI
  // list and does no MIDI work per block. Inputs come first in the order.
  for (graph::Node* n : g.order) {
    auto* p = dynamic_cast<graph::PluginNode*>(n);
    if (p == nullptr) continue;
    graph::Node* input = p->inPlaceInput();
    p->setCarriesMidi(p->getPlugin().handlesMidi() ||
                      (input != nullptr && input->getNodeProperties().hasMidi));
  }
  std::size_t id = 1;
  const graph::PlaybackInitialisationInfo info{params.sampleRate, params.blockSize};
  for (graph::Node* n : g.order) n->setNodeId(id++);
  for (graph::Node* n : g.order) n->initialise(info);
  return result;
}

}  // namespace velk::engine::core
