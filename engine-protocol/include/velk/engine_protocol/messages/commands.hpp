#pragma once
// The commands the application sends to the engine: one JSON object each,
// "type" first, the body keys in their order, "id" last.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include <velk/base/wire.hpp>
#include <velk/engine_protocol/frame.hpp>
#include <velk/engine_protocol/json.hpp>
#include <velk/engine_protocol/messages/graph.hpp>
#include <velk/engine_protocol/messages/settings.hpp>
#include <velk/engine_protocol/messages/takes.hpp>

namespace velk::engine_protocol::messages {

// The protocol version the application speaks.
inline constexpr std::uint64_t kProtocolVersion = base::wire::kProtocolVersion;

// ---- Small records of the command bodies ----

struct MidiRecordInput {
  std::string port{};
  friend bool operator==(const MidiRecordInput&, const MidiRecordInput&) = default;
};
struct AudioRecordInput {
  std::vector<std::uint64_t> channels{};
  friend bool operator==(const AudioRecordInput&, const AudioRecordInput&) = default;
};
// One input to record from, tagged by "kind".
struct RecordInput {
  using Midi = MidiRecordInput;
  using Audio = AudioRecordInput;
  std::variant<Midi, Audio> v{};
  friend bool operator==(const RecordInput&, const RecordInput&) = default;
};

// When a recording begins.
enum class At : std::uint8_t { Now, NextBar };
std::string_view name(At a);

// Arrangement settings of "record.start".
struct ArrangementRecord {
  std::optional<double> marker{};
  bool play = false;
  friend bool operator==(const ArrangementRecord&, const ArrangementRecord&) = default;
};

struct ConvertParam {
  std::string id{};
  std::optional<double> value{};
  std::optional<std::string> text{};
  friend bool operator==(const ConvertParam&, const ConvertParam&) = default;
};

struct ClockOutput {
  std::string port{};
  double offset = 0.0;
  friend bool operator==(const ClockOutput&, const ClockOutput&) = default;
};

struct MonitoredTrack {
  std::string track{};
  std::string port{};
  friend bool operator==(const MonitoredTrack&, const MonitoredTrack&) = default;
};

struct AudioMonitorTrack {
  std::string track{};
  std::vector<std::uint64_t> channels{};
  friend bool operator==(const AudioMonitorTrack&, const AudioMonitorTrack&) = default;
};

struct PreviewOptions {
  bool sync = false;
  double offset = 0.0;
  double gain = 1.0;
  std::optional<double> bpm{};
  friend bool operator==(const PreviewOptions&, const PreviewOptions&) = default;
};

enum class RenderFormat : std::uint8_t { Wav, Flac };
std::string_view name(RenderFormat f);

// ---- The 36 command bodies, in declared order ----

namespace command {

struct Init {
  std::uint64_t protocol = kProtocolVersion;
  std::string outputDir{};
  std::string cacheDir{};
  std::uint64_t tickRate = 0;
};
struct HealthRead {
  std::uint64_t epoch = 0;
};
struct Ping {};
struct Shutdown {};
struct AudioConfigure {
  std::string driver{};
  std::optional<std::string> inputDevice{};
  std::optional<std::string> outputDevice{};
  double sampleRate = 0.0;
  std::uint64_t bufferSize = 0;
  double captureSeconds = 0.0;
  std::optional<std::uint64_t> latencySamples{};
  std::uint64_t mainOutput = 0;
};
struct AudioMeasureLatency {
  std::optional<std::uint64_t> output{};
  std::optional<std::uint64_t> input{};
};
struct GraphLoad {
  std::uint64_t revision = 0;
  Graph graph{};
  std::vector<PendingUpdate> pending{};
};
struct GraphUpdate {
  std::uint64_t revision = 0;
  std::optional<GraphChanges> now{};
  std::optional<GraphChanges> nextBar{};
};
struct TransportPlay {};
struct TransportPlayRange {
  double start = 0.0;
  double length = 0.0;
};
struct TransportStop {};
struct TransportSeek {
  double beat = 0.0;
};
struct ClickSet {
  bool enabled = false;
  ClickSettings settings{};
};
struct TransportSet {
  std::optional<Loop> loop{};
  bool metronome = false;
};
struct RecordStart {
  std::optional<ArrangementRecord> arrangement{};
  std::vector<RecordInput> inputs{};
  At at = At::Now;
  std::optional<Loop> loop{};
  std::optional<std::uint64_t> takes{};
};
struct RecordStop {
  std::uint64_t recording = 0;
};
struct RecordCapture {
  std::vector<RecordInput> inputs{};
  double seconds = 0.0;
};
struct PluginsScan {
  bool full = false;
};
struct EditorOpen {
  std::string device{};
  std::string title{};
};
struct EditorClose {
  std::string device{};
};
struct AppActive {
  bool active = false;
};
struct TransportFill {
  bool held = false;
};
struct MidiClock {
  std::vector<ClockOutput> outputs{};
};
struct MidiMonitor {
  std::vector<MonitoredTrack> tracks{};
};
struct MidiNote {
  std::uint64_t pitch = 0;
  std::uint64_t velocity = 0;
  bool on = false;
};
struct MidiAudition {
  std::string track{};
  std::vector<Note> notes{};
  bool silenceChords = false;
};
struct MidiRows {
  std::vector<MutedRowsTrack> tracks{};
};
struct AudioMonitor {
  std::vector<AudioMonitorTrack> tracks{};
};
struct AudioPreview {
  std::optional<std::string> path{};
  std::uint64_t preview = 0;
  std::optional<PreviewOptions> options{};
  std::optional<DeviceNode> device{};
};
struct DeviceSaveState {
  std::string device{};
  bool editorChangesOnly = false;
};
struct DeviceConvert {
  std::string device{};
  std::vector<ConvertParam> params{};
};
struct PeaksRead {
  std::string path{};
  std::uint64_t samplesPerPeak = 0;
};
struct Render {
  std::string path{};
  double start = 0.0;
  double length = 0.0;
  double sampleRate = 0.0;
  RenderFormat format = RenderFormat::Wav;
  std::optional<WavOptions> wav{};
  std::vector<MutedRowsTrack> mutedRows{};
};
struct SpectrumWatch {
  std::vector<std::string> devices{};
};
struct MidiPanic {};
struct MidiTestNote {
  std::string port{};
  std::uint64_t channel = 0;
};

}  // namespace command

// The typed command. The order of the alternatives is the protocol's.
struct CommandBody {
  std::variant<command::Init, command::HealthRead, command::Ping, command::Shutdown,
               command::AudioConfigure, command::AudioMeasureLatency, command::GraphLoad,
               command::GraphUpdate, command::TransportPlay, command::TransportPlayRange,
               command::TransportStop, command::TransportSeek, command::ClickSet,
               command::TransportSet, command::RecordStart, command::RecordStop,
               command::RecordCapture, command::PluginsScan, command::EditorOpen,
               command::EditorClose, command::AppActive, command::TransportFill, command::MidiClock,
               command::MidiMonitor, command::MidiNote, command::MidiAudition, command::MidiRows,
               command::AudioMonitor, command::AudioPreview, command::DeviceSaveState,
               command::DeviceConvert, command::PeaksRead, command::Render, command::SpectrumWatch,
               command::MidiPanic, command::MidiTestNote>
      v;
};

// The "type" of a command.
std::string_view type_name(const CommandBody& c);

// Writes "type" and the body keys into an object the caller has opened.
void write_command_body(json::Writer& w, const CommandBody& c);

// The whole command text: "{", the body entries, "id", "}".
std::string encode_command(const CommandBody& c, std::uint64_t id);

// The command as one frame; a text longer than the frame limit is not sent.
std::expected<frame::Bytes, frame::FrameTooLong> frame_command(const CommandBody& c,
                                                               std::uint64_t id);

}  // namespace velk::engine_protocol::messages
