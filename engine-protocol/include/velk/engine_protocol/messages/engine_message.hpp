#pragma once
// The messages of the engine, read into typed records under strict rules,
// and `decode_engine_message`, which turns one frame or crash datagram into
// a message or one sentence that says what is wrong with it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include <velk/engine_protocol/json.hpp>
#include <velk/engine_protocol/messages/graph.hpp>
#include <velk/engine_protocol/messages/params.hpp>
#include <velk/engine_protocol/messages/takes.hpp>

namespace velk::engine_protocol::messages {

// ---- General, audio, transport and meters ----

struct ErrorBody {
  std::string code{};
  std::string message{};
  friend bool operator==(const ErrorBody&, const ErrorBody&) = default;
};

struct Reply {
  std::uint64_t id = 0;
  std::optional<ErrorBody> error{};
  friend bool operator==(const Reply&, const Reply&) = default;
};

struct Hello {
  std::uint64_t protocol = 0;
  std::string engineVersion{};
  friend bool operator==(const Hello&, const Hello&) = default;
};

struct AudioDevice {
  std::string driver{};
  std::string name{};
  bool defaultInput = false;
  std::vector<std::string> inputs{};
  std::vector<std::string> outputs{};
  std::vector<double> sampleRates{};
  std::vector<std::uint64_t> bufferSizes{};
  std::vector<double> inputSampleRates{};
  std::vector<std::uint64_t> inputBufferSizes{};
  friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

struct MidiPort {
  std::string id{};
  std::string name{};
  friend bool operator==(const MidiPort&, const MidiPort&) = default;
};

struct AudioDevices {
  std::vector<AudioDevice> audio{};
  std::vector<MidiPort> midiInputs{};
  std::vector<MidiPort> midiOutputs{};
  friend bool operator==(const AudioDevices&, const AudioDevices&) = default;
};

struct AudioState {
  std::optional<std::string> driver{};
  std::optional<std::string> inputDevice{};
  std::optional<std::string> outputDevice{};
  double sampleRate = 0.0;
  std::uint64_t bufferSize = 0;
  std::uint64_t inputLatency = 0;
  std::uint64_t outputLatency = 0;
  std::optional<std::uint64_t> measuredLatency{};
  bool running = false;
  std::vector<std::uint64_t> inputSignal{};
  std::vector<std::string> midiSignal{};
  friend bool operator==(const AudioState&, const AudioState&) = default;
};

struct AudioLatency {
  std::uint64_t measurement = 0;
  std::optional<std::uint64_t> latencySamples{};
  std::uint64_t reportedSamples = 0;
  std::optional<std::string> error{};
  std::string driver{};
  std::optional<std::string> inputDevice{};
  std::optional<std::string> outputDevice{};
  double sampleRate = 0.0;
  std::uint64_t bufferSize = 0;
  std::optional<std::uint64_t> output{};
  std::optional<std::uint64_t> input{};
  friend bool operator==(const AudioLatency&, const AudioLatency&) = default;
};

// The health counters of the audio callback; unknown keys are passed over.
struct AudioHealth {
  std::uint64_t epoch = 0;
  std::array<std::uint32_t, 11> callbacks{};
  std::optional<std::uint32_t> xruns{};
  std::uint32_t observedMs = 0;
  std::uint32_t clearedSpans = 0;
  std::uint32_t mediaMisses = 0;
  bool running = false;
  std::uint32_t longestGapMs = 0;
  std::uint32_t sinceCallbackMs = 0;
  std::uint32_t deviceCycles = 0;
  std::uint32_t missedCycles = 0;
  friend bool operator==(const AudioHealth&, const AudioHealth&) = default;
};

struct AudioCable {
  std::uint64_t measurement = 0;
  std::uint64_t output = 0;
  std::uint64_t input = 0;
  friend bool operator==(const AudioCable&, const AudioCable&) = default;
};

struct GraphApplied {
  std::uint64_t revision = 0;
  std::optional<double> beat{};
  friend bool operator==(const GraphApplied&, const GraphApplied&) = default;
};

struct TransportState {
  bool playing = false;
  bool recording = false;
  double beat = 0.0;
  std::optional<Loop> loop{};
  bool metronome = false;
  std::uint64_t timeUs = 0;
  std::uint64_t generation = 0;
  friend bool operator==(const TransportState&, const TransportState&) = default;
};

struct TrackMeterSlot {
  std::string id{};
  std::uint64_t channels = 0;
  friend bool operator==(const TrackMeterSlot&, const TrackMeterSlot&) = default;
};
struct InputMeterSlot {
  std::uint64_t channel = 0;
  friend bool operator==(const InputMeterSlot&, const InputMeterSlot&) = default;
};
struct DeviceMeterSlot {
  std::string id{};
  std::uint64_t channels = 0;
  bool reduction = false;
  friend bool operator==(const DeviceMeterSlot&, const DeviceMeterSlot&) = default;
};
// One meter of the layout, tagged by "kind".
struct MeterSlot {
  using Track = TrackMeterSlot;
  using Input = InputMeterSlot;
  using Device = DeviceMeterSlot;
  std::variant<Track, Input, Device> v{};
  friend bool operator==(const MeterSlot&, const MeterSlot&) = default;
};

struct MetersLayout {
  std::uint64_t layout = 0;
  std::vector<MeterSlot> slots{};
  friend bool operator==(const MetersLayout&, const MetersLayout&) = default;
};

// ---- Recording ----

struct RecordProgress {
  std::uint64_t recording = 0;
  double start = 0.0;
  double end = 0.0;
  std::vector<float> levels{};
  std::vector<std::vector<std::uint8_t>> pitches{};
  friend bool operator==(const RecordProgress&, const RecordProgress&) = default;
};

struct RecordStarted {
  std::uint64_t recording = 0;
  double beat = 0.0;
  std::uint64_t timeUs = 0;
  std::uint64_t generation = 0;
  friend bool operator==(const RecordStarted&, const RecordStarted&) = default;
};

struct AudioTakeResult {
  std::uint64_t input = 0;
  TakeFile file{};
  friend bool operator==(const AudioTakeResult&, const AudioTakeResult&) = default;
};
struct MidiTakeResult {
  std::uint64_t input = 0;
  std::string file{};
  std::vector<Note> notes{};
  friend bool operator==(const MidiTakeResult&, const MidiTakeResult&) = default;
};
// One recorded take of one input, tagged by "kind".
struct TakeResult {
  using Audio = AudioTakeResult;
  using Midi = MidiTakeResult;
  std::variant<Audio, Midi> v{};
  friend bool operator==(const TakeResult&, const TakeResult&) = default;
};

struct RecordTake {
  std::uint64_t recording = 0;
  std::uint64_t take = 0;
  std::optional<double> start{};
  std::optional<double> length{};
  std::vector<TakeResult> results{};
  friend bool operator==(const RecordTake&, const RecordTake&) = default;
};

struct RecordEnded {
  std::uint64_t recording = 0;
  std::uint64_t takes = 0;
  std::optional<std::string> error{};
  friend bool operator==(const RecordEnded&, const RecordEnded&) = default;
};

// ---- Crashes, plug-ins and devices ----

// The stack of an engine crash.
struct CrashStack {
  std::string module{};
  std::vector<std::uint32_t> offsets{};
  friend bool operator==(const CrashStack&, const CrashStack&) = default;
};

struct Crash {
  std::optional<std::string> generation{};
  std::optional<CrashStack> stack{};
  std::string signal{};
  std::optional<std::string> device{};
  std::optional<std::string> exception{};
  friend bool operator==(const Crash&, const Crash&) = default;
};

struct PluginsProgress {
  std::optional<Crash> scanCrash{};
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::optional<std::string> current{};
  std::optional<std::uint64_t> scanHangMs{};
  friend bool operator==(const PluginsProgress&, const PluginsProgress&) = default;
};

struct PluginInfo {
  PluginFormat format = PluginFormat::Vst3;
  std::string uid{};
  std::string name{};
  std::string vendor{};
  std::string version{};
  bool instrument = false;
  std::string file{};
  std::string category{};
  std::optional<std::uint64_t> inputs{};
  std::optional<std::uint64_t> outputs{};
  friend bool operator==(const PluginInfo&, const PluginInfo&) = default;
};

enum class FailureReason : std::uint8_t { LoadFailed, Crash, Hang };
std::string_view name(FailureReason r);

struct PluginFailure {
  PluginFormat format = PluginFormat::Vst3;
  std::string file{};
  std::string name{};
  FailureReason reason = FailureReason::LoadFailed;
  std::string message{};
  friend bool operator==(const PluginFailure&, const PluginFailure&) = default;
};

struct PluginsList {
  std::vector<PluginInfo> plugins{};
  std::vector<PluginFailure> failures{};
  friend bool operator==(const PluginsList&, const PluginsList&) = default;
};

enum class DeviceStatusKind : std::uint8_t { Loading, Ready, Failed, Missing };
std::string_view name(DeviceStatusKind k);

struct DeviceStatus {
  std::string device{};
  DeviceStatusKind status = DeviceStatusKind::Loading;
  std::uint64_t latency = 0;
  std::optional<std::string> error{};
  friend bool operator==(const DeviceStatus&, const DeviceStatus&) = default;
};

struct DeviceParams {
  std::string device{};
  std::vector<ParamInfo> params{};
  friend bool operator==(const DeviceParams&, const DeviceParams&) = default;
};

struct DeviceParam {
  std::string device{};
  json::ParamMap params{};
  friend bool operator==(const DeviceParam&, const DeviceParam&) = default;
};

struct ConvertedParam {
  std::string id{};
  double value = 0.0;
  std::string text{};
  friend bool operator==(const ConvertedParam&, const ConvertedParam&) = default;
};

struct DeviceConverted {
  std::string device{};
  std::vector<ConvertedParam> params{};
  friend bool operator==(const DeviceConverted&, const DeviceConverted&) = default;
};

struct DeviceState {
  std::string device{};
  Blob state{};
  std::optional<std::uint64_t> revision{};
  std::optional<std::string> baseState{};
  json::ParamMap baseParams{};
  json::ParamMap base{};
  friend bool operator==(const DeviceState&, const DeviceState&) = default;
};

struct EditorState {
  std::string device{};
  bool open = false;
  friend bool operator==(const EditorState&, const EditorState&) = default;
};

// ---- Errors and renders ----

enum class TargetKind : std::uint8_t { Track, Clip, Device };
std::string_view name(TargetKind k);

struct ErrorTarget {
  TargetKind kind = TargetKind::Track;
  std::string id{};
  friend bool operator==(const ErrorTarget&, const ErrorTarget&) = default;
};

struct EngineErrorEvent {
  std::string code{};
  std::string message{};
  std::optional<ErrorTarget> target{};
  friend bool operator==(const EngineErrorEvent&, const EngineErrorEvent&) = default;
};

struct RenderProgress {
  std::uint64_t render = 0;
  double done = 0.0;
  friend bool operator==(const RenderProgress&, const RenderProgress&) = default;
};

struct ReadFailures {
  std::string track{};
  std::uint64_t count = 0;
  friend bool operator==(const ReadFailures&, const ReadFailures&) = default;
};

struct RenderStages {
  double dspMs = 0.0;
  double levelsMs = 0.0;
  double encodeMs = 0.0;
  friend bool operator==(const RenderStages&, const RenderStages&) = default;
};

struct RenderDone {
  std::uint64_t render = 0;
  double peak = 0.0;
  double gain = 0.0;
  double rms = 0.0;
  std::uint64_t clipped = 0;
  std::vector<ReadFailures> readFailures{};
  std::vector<std::string> silentSamplers{};
  RenderStages stages{};
  friend bool operator==(const RenderDone&, const RenderDone&) = default;
};

// ---- The message ----

// The typed message. The order of the alternatives is the protocol's.
struct EngineMessage {
  std::variant<Reply, Hello, AudioDevices, AudioState, AudioLatency, AudioHealth, AudioCable,
               GraphApplied, TransportState, MetersLayout, RecordProgress, RecordStarted,
               RecordTake, RecordEnded, PluginsProgress, PluginsList, DeviceStatus, DeviceParams,
               DeviceParam, DeviceConverted, DeviceState, EditorState, EngineErrorEvent, Crash,
               RenderProgress, RenderDone>
      v;
  friend bool operator==(const EngineMessage&, const EngineMessage&) = default;
};

// The "type" of a message.
std::string_view type_name(const EngineMessage& m);

// One message from the text of one frame or crash datagram, or the sentence of
// the first rule it breaks. Pure: keeps nothing between calls.
json::Result<EngineMessage> decode_engine_message(std::string_view payload);
json::Result<EngineMessage> decode_engine_message(std::span<const std::uint8_t> payload);

// The body of a message of type `type` from its object; "type" itself is
// passed over. The bodies of the decoder, for tests and for callers that
// already hold a value tree.
json::Result<EngineMessage> read_message_body(std::size_t type_index,
                                              const boost::json::object& message);

// The crash record, when one datagram of the crash socket holds a "crash".
std::optional<Crash> crash_from_datagram(std::span<const std::uint8_t> datagram);

}  // namespace velk::engine_protocol::messages
