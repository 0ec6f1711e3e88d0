#pragma once
// The engine graph as the application writes it: song, tracks, devices, racks,
// clips, notes and the containers of whole graphs and change sets.
//
// Every record has one JSON form. `write_json` emits it into a json::Writer
// (compact text or a value tree, the same keys, order, omissions and nulls);
// the `read_*` functions read it back from a value tree.

#include <boost/json/value.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>
#include <velk/base/box.hpp>
#include <velk/engine_protocol/json.hpp>

namespace velk::engine_protocol::messages {

// ---- Song and tracks --------------------------------------------------------

struct Song {
  double tempo = 120.0;
  std::uint64_t numerator = 4;
  std::uint64_t denominator = 4;
  std::optional<double> swing{};
  friend bool operator==(const Song&, const Song&) = default;
};

enum class TrackKind : std::uint8_t { Audio, Midi, Hardware, Group, Return, Master };
std::string_view name(TrackKind k);

struct MidiOut {
  std::string port{};
  std::uint64_t channel = 1;
  friend bool operator==(const MidiOut&, const MidiOut&) = default;
};

struct StereoPan {
  double left = 0.0;
  double right = 0.0;
  friend bool operator==(const StereoPan&, const StereoPan&) = default;
};

struct VolumePoint {
  double beat = 0.0;
  double value = 0.0;
  friend bool operator==(const VolumePoint&, const VolumePoint&) = default;
};

struct TrackSend {
  std::string to{};
  double gain = 1.0;
  std::vector<VolumePoint> envelope{};
  friend bool operator==(const TrackSend&, const TrackSend&) = default;
};

struct ParamEnvelope {
  std::string param{};
  std::vector<VolumePoint> points{};
  friend bool operator==(const ParamEnvelope&, const ParamEnvelope&) = default;
};

// ---- Devices, racks and files ----------------------------------------------

// A file named by its content.
struct Blob {
  std::string hash{};
  std::string path{};
  friend bool operator==(const Blob&, const Blob&) = default;
};

enum class PluginFormat : std::uint8_t { Vst3, Au };
std::string_view name(PluginFormat f);

enum class BuiltinType : std::uint8_t {
  Eq,
  Compressor,
  Limiter,
  Utility,
  Saturator,
  Clipper,
  Delay,
  Reverb,
  Drums,
  Sampler,
  Synth,
  TransientShaper,
};
std::string_view name(BuiltinType t);

struct PluginProcessor {
  PluginFormat format = PluginFormat::Vst3;
  std::string uid{};
  friend bool operator==(const PluginProcessor&, const PluginProcessor&) = default;
};

struct BuiltinProcessor {
  BuiltinType type = BuiltinType::Eq;
  friend bool operator==(const BuiltinProcessor&, const BuiltinProcessor&) = default;
};

struct Processor {
  using Plugin = PluginProcessor;
  using Builtin = BuiltinProcessor;
  std::variant<Plugin, Builtin> v{};
  friend bool operator==(const Processor&, const Processor&) = default;
};

struct DeviceNode {
  std::string id{};
  Processor processor{};
  bool enabled = true;
  json::ParamMap params{};
  std::optional<Blob> state{};
  std::optional<Blob> sample{};
  std::uint64_t stateGeneration = 0;
  std::vector<ParamEnvelope> envelopes{};
  friend bool operator==(const DeviceNode&, const DeviceNode&) = default;
};

struct KeyRange {
  std::uint8_t low = 0;
  std::uint8_t high = 127;
  friend bool operator==(const KeyRange&, const KeyRange&) = default;
};

struct RackChain {
  std::string id{};
  std::vector<std::string> devices{};
  std::optional<KeyRange> key{};
  std::optional<std::uint8_t> plays{};
  std::optional<std::uint8_t> choke{};
  friend bool operator==(const RackChain&, const RackChain&) = default;
};

struct RackNode {
  std::string id{};
  bool allNotes = false;
  std::vector<RackChain> chains{};
  friend bool operator==(const RackNode&, const RackNode&) = default;
};

struct TrackNode {
  std::string id{};
  TrackKind kind = TrackKind::Audio;
  std::optional<MidiOut> midiOut{};
  std::optional<std::string> output{};
  double gain = 1.0;
  double pan = 0.0;
  std::optional<StereoPan> splitPan{};
  bool muted = false;
  std::optional<double> swing{};
  std::vector<VolumePoint> volumeEnvelope{};
  std::vector<VolumePoint> panEnvelope{};
  std::vector<VolumePoint> panLeftEnvelope{};
  std::vector<VolumePoint> panRightEnvelope{};
  std::vector<TrackSend> sends{};
  std::vector<std::string> chain{};
  std::vector<RackNode> racks{};
  friend bool operator==(const TrackNode&, const TrackNode&) = default;
};

// ---- Notes ------------------------------------------------------------------

enum class ConditionTest : std::uint8_t { Ratio, Fill, Pre, Nei, First };
std::string_view name(ConditionTest t);

struct NoteCondition {
  ConditionTest test = ConditionTest::Ratio;
  std::uint64_t a = 1;
  std::uint64_t b = 1;
  bool not_ = false;
  friend bool operator==(const NoteCondition&, const NoteCondition&) = default;
};

struct NoteRepeat {
  double every = 0.0;
  double fade = 0.0;
  friend bool operator==(const NoteRepeat&, const NoteRepeat&) = default;
};

struct NoteRow {
  std::uint64_t cycle = 0;
  std::uint64_t cycles = 0;
  std::uint64_t step = 0;
  double cell = 0.0;
  bool odd = false;
  std::optional<double> swing{};
  friend bool operator==(const NoteRow&, const NoteRow&) = default;
};

enum class LockScope : std::uint8_t { Track, Pitch };
std::string_view name(LockScope s);

struct ParamLock {
  std::string device{};
  std::string param{};
  double value = 0.0;
  LockScope scope = LockScope::Track;
  std::optional<std::uint8_t> plays{};
  friend bool operator==(const ParamLock&, const ParamLock&) = default;
};

struct ClipNote {
  std::string id{};
  std::uint64_t pitch = 60;
  std::uint64_t velocity = 100;
  double start = 0.0;
  double length = 1.0;
  std::optional<double> chance{};
  std::optional<NoteCondition> condition{};
  std::optional<NoteRepeat> repeat{};
  bool chord = false;
  std::vector<ParamLock> locks{};
  bool lockTrig = false;
  std::optional<NoteRow> row{};
  friend bool operator==(const ClipNote&, const ClipNote&) = default;
};

// ---- Clips ------------------------------------------------------------------

struct ArrangementPlacement {
  double start = 0.0;
  friend bool operator==(const ArrangementPlacement&, const ArrangementPlacement&) = default;
};

struct SessionPlacement {
  std::string scene{};
  friend bool operator==(const SessionPlacement&, const SessionPlacement&) = default;
};

struct Placement {
  using Arrangement = ArrangementPlacement;
  using Session = SessionPlacement;
  std::variant<Arrangement, Session> v{};
  friend bool operator==(const Placement&, const Placement&) = default;
};

struct AudioFades {
  double inStart = 0.0;
  double inEnd = 0.0;
  double inSkew = 0.0;
  double inSlope = 0.0;
  double outStart = 0.0;
  double outEnd = 0.0;
  double outSkew = 0.0;
  double outSlope = 0.0;
  double lead = 0.0;
  friend bool operator==(const AudioFades&, const AudioFades&) = default;
};

enum class StretchMode : std::uint8_t { Beats, Tones, Texture, Repitch, Complex, ComplexPro };
std::string_view name(StretchMode m);

struct WarpPin {
  std::uint64_t source = 0;
  double output = 0.0;
  friend bool operator==(const WarpPin&, const WarpPin&) = default;
};

struct BeatsWarp {
  double stretch = 1.0;
  double beatFrames = 0.0;
  std::vector<std::uint64_t> onsets{};
  std::uint64_t loopStart = 0;
  std::uint64_t loopEnd = 0;
  std::vector<WarpPin> pins{};
  StretchMode mode = StretchMode::Beats;
  friend bool operator==(const BeatsWarp&, const BeatsWarp&) = default;
};

struct EveryFill {
  std::uint64_t n = 1;
  friend bool operator==(const EveryFill&, const EveryFill&) = default;
};

struct FromFill {
  double from = 0.0;
  friend bool operator==(const FromFill&, const FromFill&) = default;
};

struct ClipFill {
  using Every = EveryFill;
  using From = FromFill;
  std::variant<Every, From> v{};
  friend bool operator==(const ClipFill&, const ClipFill&) = default;
};

struct MidiLoop {
  double from = 0.0;
  double length = 0.0;
  friend bool operator==(const MidiLoop&, const MidiLoop&) = default;
};

struct AudioContent {
  Blob file{};
  std::int64_t offset = 0;
  double gain = 1.0;
  base::Box<BeatsWarp> warp{};  // empty when the clip has no warp
  std::optional<AudioFades> fades{};
  double pitch = 0.0;
  bool reversed = false;
  friend bool operator==(const AudioContent&, const AudioContent&) = default;
};

struct MidiContent {
  std::vector<ClipNote> notes{};
  std::optional<ClipFill> fill{};
  std::optional<MidiLoop> loop{};
  double grid = 0.0;
  friend bool operator==(const MidiContent&, const MidiContent&) = default;
};

struct ClipContent {
  using Audio = AudioContent;
  using Midi = MidiContent;
  std::variant<Audio, Midi> v{};
  friend bool operator==(const ClipContent&, const ClipContent&) = default;
};

struct ClipNode {
  std::string id{};
  std::string track{};
  Placement placement{};
  double length = 0.0;
  ClipContent content{};
  friend bool operator==(const ClipNode&, const ClipNode&) = default;
};

// ---- Whole graphs and change sets ---------------------------------------------

struct Graph {
  Song song{};
  std::vector<TrackNode> tracks{};
  std::vector<ClipNode> clips{};
  std::vector<DeviceNode> devices{};
  friend bool operator==(const Graph&, const Graph&) = default;
};

struct Nodes {
  std::vector<TrackNode> tracks{};
  std::vector<ClipNode> clips{};
  std::vector<DeviceNode> devices{};
  friend bool operator==(const Nodes&, const Nodes&) = default;
};

struct Removals {
  std::vector<std::string> tracks{};
  std::vector<std::string> clips{};
  std::vector<std::string> devices{};
  friend bool operator==(const Removals&, const Removals&) = default;
};

struct GraphChanges {
  std::optional<Song> song{};
  Nodes put{};
  Removals remove{};
  std::optional<std::vector<std::string>> order{};
  // No song, no order and every list empty: a change set that changes nothing.
  bool empty() const;
  friend bool operator==(const GraphChanges&, const GraphChanges&) = default;
};

struct PendingUpdate {
  std::uint64_t revision = 0;
  std::optional<Song> song{};
  Nodes put{};
  Removals remove{};
  std::optional<std::vector<std::string>> order{};
  // A copy of the change set, without the revision.
  GraphChanges changes() const;
  friend bool operator==(const PendingUpdate&, const PendingUpdate&) = default;
};

struct MutedRowsTrack {
  std::string track{};
  std::vector<std::uint64_t> muted{};
  friend bool operator==(const MutedRowsTrack&, const MutedRowsTrack&) = default;
};

// ---- Writers ------------------------------------------------------------------

void write_json(json::Writer& w, const Song& x);
void write_json(json::Writer& w, const TrackNode& x);
void write_json(json::Writer& w, const VolumePoint& x);
void write_json(json::Writer& w, const TrackSend& x);
void write_json(json::Writer& w, const ParamEnvelope& x);
void write_json(json::Writer& w, const Blob& x);
void write_json(json::Writer& w, const Processor& x);
void write_json(json::Writer& w, const DeviceNode& x);
void write_json(json::Writer& w, const RackNode& x);
void write_json(json::Writer& w, const RackChain& x);
void write_json(json::Writer& w, const ClipNote& x);
void write_json(json::Writer& w, const ClipNode& x);
void write_json(json::Writer& w, const Placement& x);
void write_json(json::Writer& w, const ClipContent& x);
void write_json(json::Writer& w, const Graph& x);
void write_json(json::Writer& w, const GraphChanges& x);
void write_json(json::Writer& w, const PendingUpdate& x);
void write_json(json::Writer& w, const MutedRowsTrack& x);
// A list of notes as one JSON array.
void write_json(json::Writer& w, const std::vector<ClipNote>& notes);

// The key and null or the change set ("now", "nextBar" of "graph.update").
void write_changes_under(json::Writer& w, std::string_view key,
                         const std::optional<GraphChanges>& changes);
// The key and the array of muted rows ("tracks" of "midi.rows", "mutedRows").
void write_muted_rows_under(json::Writer& w, std::string_view key,
                            const std::vector<MutedRowsTrack>& rows);

// Compact text of one record.
template <class X>
std::string to_text(const X& x) {
  json::TextWriter w;
  write_json(w, x);
  return w.take();
}

// Value tree of one record.
template <class X>
boost::json::value to_value(const X& x) {
  json::TreeWriter w;
  write_json(w, x);
  return w.take();
}

// ---- Readers from value trees -------------------------------------------------

json::Result<Song> read_song(const boost::json::value& v);
json::Result<TrackNode> read_track(const boost::json::value& v);
json::Result<std::vector<VolumePoint>> read_volume_points(const boost::json::value& v);
json::Result<std::vector<TrackSend>> read_sends(const boost::json::value& v);
json::Result<std::vector<ParamEnvelope>> read_param_envelopes(const boost::json::value& v);
json::Result<Blob> read_blob(const boost::json::value& v);
json::Result<std::optional<Blob>> read_optional_blob(const boost::json::value& v);
json::Result<PluginFormat> read_plugin_format(const boost::json::value& v);
json::Result<Processor> read_processor(const boost::json::value& v);
json::Result<DeviceNode> read_device(const boost::json::value& v);
json::Result<std::vector<RackNode>> read_racks(const boost::json::value& v);
json::Result<std::vector<RackChain>> read_rack_chains(const boost::json::value& v);
json::Result<std::optional<KeyRange>> read_optional_key_range(const boost::json::value& v);
json::Result<std::vector<ClipNote>> read_notes(const boost::json::value& v);
json::Result<ClipNode> read_clip(const boost::json::value& v);
json::Result<Placement> read_placement(const boost::json::value& v);
json::Result<ClipContent> read_clip_content(const boost::json::value& v);

}  // namespace velk::engine_protocol::messages
