#pragma once
// Small graphs for projection tests, and a built-in instrument that plays a
// constant level on both channels, so that every gain on the way to the
// output shows in the samples.

#include <string>
#include <utility>
#include <vector>

#include "velk/engine/core/plugin.hpp"
#include "velk/engine/protocol/graph.hpp"
#include "velk/engine/schedule/schedule.hpp"

namespace velk::engine::testing {

class ConstantSource final : public core::Plugin {
 public:
  static inline const char* const xmlTypeName = "velkSynth";
  explicit ConstantSource(const core::PluginCreationInfo& info) : Plugin(info) {}
  juce::String getName() const override { return "Constant"; }
  juce::String getPluginType() override { return xmlTypeName; }
  void initialise(const core::PluginInitialisationInfo&) override {}
  void deinitialise() override {}
  bool producesAudioWhenNoAudioInput() override { return true; }
  void applyToBuffer(const core::PluginRenderContext& c) override {
    for (int ch = 0; ch < 2; ++ch) {
      float* d = c.destBuffer->getWritePointer(ch, c.bufferStartSample);
      for (int i = 0; i < c.bufferNumSamples; ++i) d[i] = 0.5f;
    }
  }
};

inline protocol::TrackNode track(std::string id,
                                 protocol::TrackKind kind = protocol::TrackKind::Audio) {
  protocol::TrackNode t;
  t.id = std::move(id);
  t.kind = kind;
  return t;
}

inline protocol::DeviceNode builtin(std::string id, protocol::BuiltinType type) {
  protocol::DeviceNode d;
  d.id = std::move(id);
  d.processor = protocol::BuiltinProcessor{.type = type};
  return d;
}

// A song at 120 BPM in 4/4.
inline protocol::Graph graphOf(std::vector<protocol::TrackNode> tracks,
                               std::vector<protocol::DeviceNode> devices = {}) {
  protocol::Graph g;
  g.song = protocol::Song{.tempo = 120, .numerator = 4, .denominator = 4, .swing = std::nullopt};
  g.tracks = std::move(tracks);
  g.devices = std::move(devices);
  return g;
}

// Track "a" at gain 0.5 playing built-in synth "s", with one waiting update
// (revision 2) that brings the track to 0.25.
inline GraphState quieterAtTheNextBar() {
  auto a = track("a");
  a.gain = 0.5;
  a.chain = {"s"};
  GraphState state;
  state.graph = graphOf({a}, {builtin("s", protocol::BuiltinType::Synth)});
  auto quieter = a;
  quieter.gain = 0.25;
  state.pending.push_back(
      protocol::PendingUpdate{.revision = 2,
                              .song = std::nullopt,
                              .put = {.tracks = {quieter}, .clips = {}, .devices = {}},
                              .remove = {},
                              .order = std::nullopt});
  return state;
}

}  // namespace velk::engine::testing
