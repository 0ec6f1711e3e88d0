#pragma once
// The engine graph as it travels in "graph.load", "graph.update" and
// "audio.preview": the song, tracks, clips and devices, and the change sets of
// graph updates.
//
// Reading tests presence and JSON kinds only; value ranges and the references
// between nodes (a clip's track, a chain's devices) are checked after reading
// by the graph check. Each record's `fields` lists its keys in wire order.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velk/engine/protocol/enums.hpp"
#include "velk/engine/protocol/fields.hpp"

namespace velk::engine::protocol {

// A file named by its content.
struct Blob {
  std::string hash;
  std::string path;
  static void fields(auto& v, auto& x) {
    v("hash", x.hash);
    v("path", x.path);
  }
  friend bool operator==(const Blob&, const Blob&) = default;
};

// One envelope point.
struct VolumePoint {
  double beat = 0;
  double value = 0;
  static void fields(auto& v, auto& x) {
    v("beat", x.beat);
    v("value", x.value);
  }
  friend bool operator==(const VolumePoint&, const VolumePoint&) = default;
};

struct Song {
  double tempo = 0;
  std::int64_t numerator = 0;
  std::int64_t denominator = 0;
  std::optional<double> swing;
  static void fields(auto& v, auto& x) {
    v("tempo", x.tempo);
    v("numerator", x.numerator);
    v("denominator", x.denominator);
    v("swing", x.swing);
  }
  friend bool operator==(const Song&, const Song&) = default;
};

struct MidiOut {
  std::string port;
  std::int64_t channel = 0;
  static void fields(auto& v, auto& x) {
    v("port", x.port);
    v("channel", x.channel);
  }
  friend bool operator==(const MidiOut&, const MidiOut&) = default;
};

struct StereoPan {
  double left = -1.0;
  double right = 1.0;
  static void fields(auto& v, auto& x) {
    v("left", x.left);
    v("right", x.right);
  }
  friend bool operator==(const StereoPan&, const StereoPan&) = default;
};

struct Send {
  std::string to;  // id of the receiving track
  double gain = 1.0;
  std::vector<VolumePoint> envelope;
  static void fields(auto& v, auto& x) {
    v("to", x.to);
    v("gain", x.gain);
    v.optional("envelope", x.envelope);
  }
  friend bool operator==(const Send&, const Send&) = default;
};

struct KeyRange {
  std::int64_t low = 0;
  std::int64_t high = 0;
  static void fields(auto& v, auto& x) {
    v("low", x.low);
    v("high", x.high);
  }
  friend bool operator==(const KeyRange&, const KeyRange&) = default;
};

struct RackChain {
  std::string id;
  std::vector<std::string> devices;
  std::optional<KeyRange> key;
  std::optional<std::int64_t> plays;
  std::optional<std::int64_t> choke;
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("devices", x.devices);
    v.optional("key", x.key);
    v.optional("plays", x.plays);
    v.optional("choke", x.choke);
  }
  friend bool operator==(const RackChain&, const RackChain&) = default;
};

struct RackNode {
  std::string id;
  std::vector<RackChain> chains;
  bool allNotes = false;
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("chains", x.chains);
    v.optional("allNotes", x.allNotes);
  }
  friend bool operator==(const RackNode&, const RackNode&) = default;
};

struct TrackNode {
  std::string id;
  TrackKind kind = TrackKind::Audio;
  std::optional<MidiOut> midiOut;
  std::optional<std::string> output;  // id of the track that receives this one
  double gain = 1.0;
  double pan = 0;
  bool muted = false;
  std::vector<Send> sends;
  std::vector<std::string> chain;  // device ids in chain order, rack devices included
  std::optional<double> swing;
  std::vector<RackNode> racks;
  std::optional<StereoPan> splitPan;
  std::vector<VolumePoint> volumeEnvelope;
  std::vector<VolumePoint> panEnvelope;
  std::vector<VolumePoint> panLeftEnvelope;
  std::vector<VolumePoint> panRightEnvelope;
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("kind", x.kind);
    v("midiOut", x.midiOut);
    v("output", x.output);
    v("gain", x.gain);
    v("pan", x.pan);
    v("muted", x.muted);
    v("sends", x.sends);
    v("chain", x.chain);
    v("swing", x.swing);
    v.optional("racks", x.racks);
    v.optional("splitPan", x.splitPan);
    v.optional("volumeEnvelope", x.volumeEnvelope);
    v.optional("panEnvelope", x.panEnvelope);
    v.optional("panLeftEnvelope", x.panLeftEnvelope);
    v.optional("panRightEnvelope", x.panRightEnvelope);
  }
  friend bool operator==(const TrackNode&, const TrackNode&) = default;
};

struct ArrangementPlacement {
  static constexpr std::string_view kKind = "arrangement";
  double start = 0;
  static void fields(auto& v, auto& x) { v("start", x.start); }
  friend bool operator==(const ArrangementPlacement&, const ArrangementPlacement&) = default;
};

struct SessionPlacement {
  static constexpr std::string_view kKind = "session";
  std::string scene;
  static void fields(auto& v, auto& x) { v("scene", x.scene); }
  friend bool operator==(const SessionPlacement&, const SessionPlacement&) = default;
};

struct WarpPin {
  std::int64_t source = 0;
  double output = 0;
  static void fields(auto& v, auto& x) {
    v("source", x.source);
    v("output", x.output);
  }
  friend bool operator==(const WarpPin&, const WarpPin&) = default;
};

struct BeatsWarp {
  double stretch = 1.0;
  double beatFrames = 0;
  std::vector<std::int64_t> onsets;
  std::int64_t loopStart = 0;
  std::int64_t loopEnd = 0;
  std::vector<WarpPin> pins;
  StretchMode mode = StretchMode::Beats;
  static void fields(auto& v, auto& x) {
    v("stretch", x.stretch);
    v("beatFrames", x.beatFrames);
    v("onsets", x.onsets);
    v("loopStart", x.loopStart);
    v("loopEnd", x.loopEnd);
    v.optional("pins", x.pins);
    v.optional("mode", x.mode);
  }
  friend bool operator==(const BeatsWarp&, const BeatsWarp&) = default;
};

struct AudioFades {
  double inStart = 0, inEnd = 0, inSkew = 0, inSlope = 0;
  double outStart = 0, outEnd = 0, outSkew = 0, outSlope = 0;
  double lead = 0;
  static void fields(auto& v, auto& x) {
    v("inStart", x.inStart);
    v("inEnd", x.inEnd);
    v("inSkew", x.inSkew);
    v("inSlope", x.inSlope);
    v("outStart", x.outStart);
    v("outEnd", x.outEnd);
    v("outSkew", x.outSkew);
    v("outSlope", x.outSlope);
    v("lead", x.lead);
  }
  friend bool operator==(const AudioFades&, const AudioFades&) = default;
};

struct AudioContent {
  static constexpr std::string_view kKind = "audio";
  Blob file;
  std::int64_t offset = 0;  // the one signed integer of the graph
  double gain = 1.0;
  std::optional<BeatsWarp> warp;
  std::optional<AudioFades> fades;
  double pitch = 0;
  bool reversed = false;
  static void fields(auto& v, auto& x) {
    v("file", x.file);
    v.signedInteger("offset", x.offset);
    v("gain", x.gain);
    v.optional("warp", x.warp);
    v.optional("fades", x.fades);
    v.optional("pitch", x.pitch);
    v.optional("reversed", x.reversed);
  }
  friend bool operator==(const AudioContent&, const AudioContent&) = default;
};

struct NoteCondition {
  ConditionTest test = ConditionTest::Ratio;
  std::int64_t a = 0;
  std::int64_t b = 0;
  bool not_ = false;
  static void fields(auto& v, auto& x) {
    v("test", x.test);
    v("a", x.a);
    v("b", x.b);
    v("not", x.not_);
  }
  friend bool operator==(const NoteCondition&, const NoteCondition&) = default;
};

struct NoteRepeat {
  double every = 0;
  double fade = 0;
  static void fields(auto& v, auto& x) {
    v("every", x.every);
    v("fade", x.fade);
  }
  friend bool operator==(const NoteRepeat&, const NoteRepeat&) = default;
};

struct ParamLock {
  std::string device;
  std::string param;
  double value = 0;
  LockScope scope = LockScope::Track;
  std::optional<std::int64_t> plays;
  static void fields(auto& v, auto& x) {
    v("device", x.device);
    v("param", x.param);
    v("value", x.value);
    v.optional("scope", x.scope);
    v.optional("plays", x.plays);
  }
  friend bool operator==(const ParamLock&, const ParamLock&) = default;
};

struct NoteRow {
  std::int64_t cycle = 1;
  std::int64_t cycles = 1;
  std::int64_t step = 0;
  double cell = 0.25;
  bool odd = false;
  std::optional<double> swing;
  static void fields(auto& v, auto& x) {
    v("cycle", x.cycle);
    v("cycles", x.cycles);
    v("step", x.step);
    v("cell", x.cell);
    v("odd", x.odd);
    v("swing", x.swing);
  }
  friend bool operator==(const NoteRow&, const NoteRow&) = default;
};

struct ClipNote {
  std::string id;
  std::int64_t pitch = 0;
  std::int64_t velocity = 0;
  double start = 0;
  double length = 0;
  std::optional<double> chance;
  std::optional<NoteCondition> condition;
  std::optional<NoteRepeat> repeat;
  std::vector<ParamLock> locks;
  bool chord = false;
  bool lockTrig = false;
  std::optional<NoteRow> row;
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("pitch", x.pitch);
    v("velocity", x.velocity);
    v("start", x.start);
    v("length", x.length);
    v("chance", x.chance);
    v("condition", x.condition);
    v("repeat", x.repeat);
    v.optional("locks", x.locks);
    v.optional("chord", x.chord);
    v.optional("lockTrig", x.lockTrig);
    v("row", x.row);
  }
  friend bool operator==(const ClipNote&, const ClipNote&) = default;
};

struct ClipFillEvery {
  static constexpr std::string_view kKind = "every";
  std::int64_t n = 2;
  static void fields(auto& v, auto& x) { v("n", x.n); }
  friend bool operator==(const ClipFillEvery&, const ClipFillEvery&) = default;
};

struct ClipFillFrom {
  static constexpr std::string_view kKind = "from";
  double from = 0;
  static void fields(auto& v, auto& x) { v("from", x.from); }
  friend bool operator==(const ClipFillFrom&, const ClipFillFrom&) = default;
};

using ClipFill = std::variant<ClipFillEvery, ClipFillFrom>;

struct MidiLoop {
  double from = 0;
  double length = 0;
  static void fields(auto& v, auto& x) {
    v("from", x.from);
    v("length", x.length);
  }
  friend bool operator==(const MidiLoop&, const MidiLoop&) = default;
};

struct MidiContent {
  static constexpr std::string_view kKind = "midi";
  std::vector<ClipNote> notes;
  std::optional<ClipFill> fill;
  std::optional<MidiLoop> loop;
  double grid = 0;
  static void fields(auto& v, auto& x) {
    v("notes", x.notes);
    v("fill", x.fill);
    v.optional("loop", x.loop);
    v.optional("grid", x.grid);
  }
  friend bool operator==(const MidiContent&, const MidiContent&) = default;
};

using ClipPlacement = std::variant<ArrangementPlacement, SessionPlacement>;
using ClipContent = std::variant<AudioContent, MidiContent>;

struct ClipNode {
  std::string id;
  std::string track;  // id of the clip's track
  ClipPlacement placement;
  double length = 0;
  ClipContent content;
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("track", x.track);
    v("placement", x.placement);
    v("length", x.length);
    v("content", x.content);
  }
  friend bool operator==(const ClipNode&, const ClipNode&) = default;
};

struct PluginProcessor {
  static constexpr std::string_view kKind = "plugin";
  PluginFormat format = PluginFormat::Vst3;
  std::string uid;
  static void fields(auto& v, auto& x) {
    v("format", x.format);
    v("uid", x.uid);
  }
  friend bool operator==(const PluginProcessor&, const PluginProcessor&) = default;
};

struct BuiltinProcessor {
  static constexpr std::string_view kKind = "builtin";
  BuiltinType type = BuiltinType::Eq;
  static void fields(auto& v, auto& x) { v("type", x.type); }
  friend bool operator==(const BuiltinProcessor&, const BuiltinProcessor&) = default;
};

using Processor = std::variant<PluginProcessor, BuiltinProcessor>;

struct ParamEnvelope {
  std::string param;
  std::vector<VolumePoint> points;
  static void fields(auto& v, auto& x) {
    v("param", x.param);
    v("points", x.points);
  }
  friend bool operator==(const ParamEnvelope&, const ParamEnvelope&) = default;
};

struct DeviceNode {
  std::string id;
  Processor processor;
  bool enabled = true;
  NumberMap params;  // parameter key to value
  std::optional<Blob> state;
  std::optional<Blob> sample;
  std::optional<std::int64_t> stateGeneration;
  std::vector<ParamEnvelope> envelopes;
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("processor", x.processor);
    v("enabled", x.enabled);
    v("params", x.params);
    v("state", x.state);
    v.optional("sample", x.sample);
    v.optional("stateGeneration", x.stateGeneration);
    v.optional("envelopes", x.envelopes);
  }
  friend bool operator==(const DeviceNode&, const DeviceNode&) = default;
};

struct Graph {
  Song song;
  std::vector<TrackNode> tracks;
  std::vector<ClipNode> clips;
  std::vector<DeviceNode> devices;
  static void fields(auto& v, auto& x) {
    v("song", x.song);
    v("tracks", x.tracks);
    v("clips", x.clips);
    v("devices", x.devices);
  }
  friend bool operator==(const Graph&, const Graph&) = default;
};

// Whole nodes, each new or replacing the node of the same id.
struct GraphNodes {
  std::vector<TrackNode> tracks;
  std::vector<ClipNode> clips;
  std::vector<DeviceNode> devices;
  static void fields(auto& v, auto& x) {
    v("tracks", x.tracks);
    v("clips", x.clips);
    v("devices", x.devices);
  }
  friend bool operator==(const GraphNodes&, const GraphNodes&) = default;
};

// Ids of the nodes to drop.
struct GraphIds {
  std::vector<std::string> tracks;
  std::vector<std::string> clips;
  std::vector<std::string> devices;
  static void fields(auto& v, auto& x) {
    v("tracks", x.tracks);
    v("clips", x.clips);
    v("devices", x.devices);
  }
  friend bool operator==(const GraphIds&, const GraphIds&) = default;
};

// One set of changes: none for "song" or "order" leaves that part unchanged.
struct GraphChanges {
  std::optional<Song> song;
  GraphNodes put;
  GraphIds remove;
  std::optional<std::vector<std::string>> order;
  static void fields(auto& v, auto& x) {
    v("song", x.song);
    v("put", x.put);
    v("remove", x.remove);
    v("order", x.order);
  }
  friend bool operator==(const GraphChanges&, const GraphChanges&) = default;
};

// An update still waiting for its bar line when a graph was built.
struct PendingUpdate {
  std::int64_t revision = 0;
  std::optional<Song> song;
  GraphNodes put;
  GraphIds remove;
  std::optional<std::vector<std::string>> order;
  static void fields(auto& v, auto& x) {
    v("revision", x.revision);
    v("song", x.song);
    v("put", x.put);
    v("remove", x.remove);
    v("order", x.order);
  }
  friend bool operator==(const PendingUpdate&, const PendingUpdate&) = default;
};

}  // namespace velk::engine::protocol
