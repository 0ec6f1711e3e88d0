#pragma once
// The 26 messages that the engine sends to the app.
//
// Each message is one JSON object in one control frame: "type" first, then
// its keys in the order listed by its `fields`. Only "reply" carries the "id"
// of the command it answers. `encode` writes a message compactly; `decode`
// reads one back strictly (the plug-in scanner reads a scan child's crash
// report with it).

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/engine/protocol/commands.hpp"
#include "velk/engine/protocol/enums.hpp"
#include "velk/engine/protocol/failure.hpp"
#include "velk/engine/protocol/fields.hpp"
#include "velk/engine/protocol/graph.hpp"

namespace velk::engine::protocol {

// A failed command: a kebab-case code ("bad-message", "not-ready", ...) and
// one English sentence for people.
struct Error {
  std::string code;
  std::string message;
  static void fields(auto& v, auto& x) {
    v("code", x.code);
    v("message", x.message);
  }
  friend bool operator==(const Error&, const Error&) = default;
};

struct Reply {
  static constexpr std::string_view kType = "reply";
  std::int64_t id = 0;         // the command answered
  std::optional<Error> error;  // none on success
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("error", x.error);
  }
  friend bool operator==(const Reply&, const Reply&) = default;
};

struct Hello {
  static constexpr std::string_view kType = "hello";
  std::int64_t protocol = 0;
  std::string engineVersion;
  static void fields(auto& v, auto& x) {
    v("protocol", x.protocol);
    v("engineVersion", x.engineVersion);
  }
  friend bool operator==(const Hello&, const Hello&) = default;
};

struct AudioHealth {
  static constexpr std::string_view kType = "audio.health";
  std::int64_t epoch = 0;
  std::vector<std::int64_t> callbacks;  // 11 counts of callbacks by load
  std::optional<std::int64_t> xruns;
  std::int64_t observedMs = 0;
  std::int64_t clearedSpans = 0;
  std::int64_t mediaMisses = 0;
  bool running = false;
  std::int64_t longestGapMs = 0;
  std::int64_t sinceCallbackMs = 0;
  std::int64_t deviceCycles = 0;
  std::int64_t missedCycles = 0;
  static void fields(auto& v, auto& x) {
    v("epoch", x.epoch);
    v("callbacks", x.callbacks);
    v("xruns", x.xruns);
    v("observedMs", x.observedMs);
    v("clearedSpans", x.clearedSpans);
    v("mediaMisses", x.mediaMisses);
    v("running", x.running);
    v("longestGapMs", x.longestGapMs);
    v("sinceCallbackMs", x.sinceCallbackMs);
    v("deviceCycles", x.deviceCycles);
    v("missedCycles", x.missedCycles);
  }
  friend bool operator==(const AudioHealth&, const AudioHealth&) = default;
};

struct AudioDevice {
  std::string driver;
  std::string name;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  bool defaultInput = false;
  std::vector<double> sampleRates;
  std::vector<std::int64_t> bufferSizes;
  std::vector<double> inputSampleRates;
  std::vector<std::int64_t> inputBufferSizes;
  static void fields(auto& v, auto& x) {
    v("driver", x.driver);
    v("name", x.name);
    v("inputs", x.inputs);
    v("outputs", x.outputs);
    v("defaultInput", x.defaultInput);
    v("sampleRates", x.sampleRates);
    v("bufferSizes", x.bufferSizes);
    v("inputSampleRates", x.inputSampleRates);
    v("inputBufferSizes", x.inputBufferSizes);
  }
  friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

struct MidiPort {
  std::string id;  // the id that commands use to name the port
  std::string name;
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("name", x.name);
  }
  friend bool operator==(const MidiPort&, const MidiPort&) = default;
};

struct AudioDevices {
  static constexpr std::string_view kType = "audio.devices";
  std::vector<AudioDevice> audio;
  std::vector<MidiPort> midiInputs;
  std::vector<MidiPort> midiOutputs;
  static void fields(auto& v, auto& x) {
    v("audio", x.audio);
    v("midiInputs", x.midiInputs);
    v("midiOutputs", x.midiOutputs);
  }
  friend bool operator==(const AudioDevices&, const AudioDevices&) = default;
};

struct AudioState {
  static constexpr std::string_view kType = "audio.state";
  std::optional<std::string> driver;
  std::optional<std::string> inputDevice;
  std::optional<std::string> outputDevice;
  double sampleRate = 0;
  std::int64_t bufferSize = 0;
  std::int64_t inputLatency = 0;
  std::int64_t outputLatency = 0;
  std::optional<std::int64_t> measuredLatency;
  bool running = false;
  std::vector<std::int64_t> inputSignal;
  std::vector<std::string> midiSignal;
  static void fields(auto& v, auto& x) {
    v("driver", x.driver);
    v("inputDevice", x.inputDevice);
    v("outputDevice", x.outputDevice);
    v("sampleRate", x.sampleRate);
    v("bufferSize", x.bufferSize);
    v("inputLatency", x.inputLatency);
    v("outputLatency", x.outputLatency);
    v("measuredLatency", x.measuredLatency);
    v("running", x.running);
    v("inputSignal", x.inputSignal);
    v("midiSignal", x.midiSignal);
  }
  friend bool operator==(const AudioState&, const AudioState&) = default;
};

struct AudioLatency {
  static constexpr std::string_view kType = "audio.latency";
  std::int64_t measurement = 0;
  std::optional<std::int64_t> latencySamples;
  std::int64_t reportedSamples = 0;
  std::optional<std::string> error;
  std::string driver;
  std::optional<std::string> inputDevice;
  std::optional<std::string> outputDevice;
  double sampleRate = 0;
  std::int64_t bufferSize = 0;
  std::optional<std::int64_t> output;
  std::optional<std::int64_t> input;
  static void fields(auto& v, auto& x) {
    v("measurement", x.measurement);
    v("latencySamples", x.latencySamples);
    v("reportedSamples", x.reportedSamples);
    v("error", x.error);
    v("driver", x.driver);
    v("inputDevice", x.inputDevice);
    v("outputDevice", x.outputDevice);
    v("sampleRate", x.sampleRate);
    v("bufferSize", x.bufferSize);
    v("output", x.output);
    v("input", x.input);
  }
  friend bool operator==(const AudioLatency&, const AudioLatency&) = default;
};

struct AudioCable {
  static constexpr std::string_view kType = "audio.cable";
  std::int64_t measurement = 0;
  std::int64_t output = 0;
  std::int64_t input = 0;
  static void fields(auto& v, auto& x) {
    v("measurement", x.measurement);
    v("output", x.output);
    v("input", x.input);
  }
  friend bool operator==(const AudioCable&, const AudioCable&) = default;
};

struct GraphApplied {
  static constexpr std::string_view kType = "graph.applied";
  std::int64_t revision = 0;
  std::optional<double> beat;  // none when no song position applies
  static void fields(auto& v, auto& x) {
    v("revision", x.revision);
    v("beat", x.beat);
  }
  friend bool operator==(const GraphApplied&, const GraphApplied&) = default;
};

struct TransportState {
  static constexpr std::string_view kType = "transport.state";
  bool playing = false;
  bool recording = false;
  double beat = 0;
  std::optional<Loop> loop;
  bool metronome = false;
  std::int64_t timeUs = 0;
  std::int64_t generation = 0;
  static void fields(auto& v, auto& x) {
    v("playing", x.playing);
    v("recording", x.recording);
    v("beat", x.beat);
    v("loop", x.loop);
    v("metronome", x.metronome);
    v("timeUs", x.timeUs);
    v("generation", x.generation);
  }
  friend bool operator==(const TransportState&, const TransportState&) = default;
};

struct TrackMeter {
  static constexpr std::string_view kKind = "track";
  std::string id;
  std::int64_t channels = 0;
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("channels", x.channels);
  }
  friend bool operator==(const TrackMeter&, const TrackMeter&) = default;
};

struct InputMeter {
  static constexpr std::string_view kKind = "input";
  std::int64_t channel = 0;
  static void fields(auto& v, auto& x) { v("channel", x.channel); }
  friend bool operator==(const InputMeter&, const InputMeter&) = default;
};

struct DeviceMeter {
  static constexpr std::string_view kKind = "device";
  std::string id;
  std::int64_t channels = 0;
  bool reduction = false;  // the slot carries gain reduction
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("channels", x.channels);
    v("reduction", x.reduction);
  }
  friend bool operator==(const DeviceMeter&, const DeviceMeter&) = default;
};

using MeterSlot = std::variant<TrackMeter, InputMeter, DeviceMeter>;

struct MetersLayout {
  static constexpr std::string_view kType = "meters.layout";
  std::int64_t layout = 0;
  std::vector<MeterSlot> slots;
  static void fields(auto& v, auto& x) {
    v("layout", x.layout);
    v("slots", x.slots);
  }
  friend bool operator==(const MetersLayout&, const MetersLayout&) = default;
};

struct RecordStarted {
  static constexpr std::string_view kType = "record.started";
  std::int64_t recording = 0;
  double beat = 0;
  std::int64_t timeUs = 0;
  std::int64_t generation = 0;
  static void fields(auto& v, auto& x) {
    v("recording", x.recording);
    v("beat", x.beat);
    v("timeUs", x.timeUs);
    v("generation", x.generation);
  }
  friend bool operator==(const RecordStarted&, const RecordStarted&) = default;
};

struct RecordProgress {
  static constexpr std::string_view kType = "record.progress";
  std::int64_t recording = 0;
  double start = 0;
  double end = 0;
  std::vector<double> levels;
  std::vector<std::vector<std::int64_t>> pitches;
  static void fields(auto& v, auto& x) {
    v("recording", x.recording);
    v("start", x.start);
    v("end", x.end);
    v("levels", x.levels);
    v("pitches", x.pitches);
  }
  friend bool operator==(const RecordProgress&, const RecordProgress&) = default;
};

struct AudioTake {
  static constexpr std::string_view kKind = "audio";
  std::int64_t input = 0;
  // The keys of the nested "file" object.
  std::string path;
  std::int64_t offset = 0;
  std::int64_t frames = 0;
  std::int64_t channels = 0;
  double sampleRate = 0;
  static void fields(auto& v, auto& x) {
    v("input", x.input);
    v.nested("file", [&](auto& file) {
      file("path", x.path);
      file("offset", x.offset);
      file("frames", x.frames);
      file("channels", x.channels);
      file("sampleRate", x.sampleRate);
    });
  }
  friend bool operator==(const AudioTake&, const AudioTake&) = default;
};

struct MidiTake {
  static constexpr std::string_view kKind = "midi";
  std::int64_t input = 0;
  std::string file;
  std::vector<Note> notes;
  static void fields(auto& v, auto& x) {
    v("input", x.input);
    v("file", x.file);
    v("notes", x.notes);
  }
  friend bool operator==(const MidiTake&, const MidiTake&) = default;
};

using TakeResult = std::variant<AudioTake, MidiTake>;

struct RecordTake {
  static constexpr std::string_view kType = "record.take";
  std::int64_t recording = 0;
  std::int64_t take = 0;
  std::optional<double> start;
  std::optional<double> length;
  std::vector<TakeResult> results;
  static void fields(auto& v, auto& x) {
    v("recording", x.recording);
    v("take", x.take);
    v("start", x.start);
    v("length", x.length);
    v("results", x.results);
  }
  friend bool operator==(const RecordTake&, const RecordTake&) = default;
};

struct RecordEnded {
  static constexpr std::string_view kType = "record.ended";
  std::int64_t recording = 0;
  std::int64_t takes = 0;
  std::optional<std::string> error;  // why the recording ended early
  static void fields(auto& v, auto& x) {
    v("recording", x.recording);
    v("takes", x.takes);
    v("error", x.error);
  }
  friend bool operator==(const RecordEnded&, const RecordEnded&) = default;
};

struct CrashStack {
  std::string module;  // 32 lowercase hexadecimal digits: the id of the code image
  std::vector<std::int64_t> offsets;
  static void fields(auto& v, auto& x) {
    v("module", x.module);
    v("offsets", x.offsets);
  }
  friend bool operator==(const CrashStack&, const CrashStack&) = default;
};

// The crash report of the engine or of a plug-in scan child; also the value
// of "scanCrash".
struct Crash {
  static constexpr std::string_view kType = "crash";
  std::string signal;  // "SIGSEGV" and the like, or "unknown"
  std::optional<std::string> device;
  std::optional<CrashStack> stack;
  std::optional<std::string> generation;
  std::optional<std::string> exception;
  static void fields(auto& v, auto& x) {
    v("signal", x.signal);
    v("device", x.device);
    v.optional("stack", x.stack);
    v.optional("generation", x.generation);
    v.optional("exception", x.exception);
  }
  friend bool operator==(const Crash&, const Crash&) = default;
};

struct PluginsProgress {
  static constexpr std::string_view kType = "plugins.progress";
  std::int64_t done = 0;
  std::int64_t total = 0;
  std::optional<std::string> current;
  std::optional<Crash> scanCrash;
  std::optional<std::int64_t> scanHangMs;
  static void fields(auto& v, auto& x) {
    v("done", x.done);
    v("total", x.total);
    v("current", x.current);
    v.optional("scanCrash", x.scanCrash);
    v.optional("scanHangMs", x.scanHangMs);
  }
  friend bool operator==(const PluginsProgress&, const PluginsProgress&) = default;
};

struct PluginInfo {
  PluginFormat format = PluginFormat::Vst3;
  std::string uid;
  std::string name;
  std::string vendor;
  std::string version;
  bool instrument = false;
  std::string file;
  std::string category;
  std::optional<std::int64_t> inputs;
  std::optional<std::int64_t> outputs;
  static void fields(auto& v, auto& x) {
    v("format", x.format);
    v("uid", x.uid);
    v("name", x.name);
    v("vendor", x.vendor);
    v("version", x.version);
    v("instrument", x.instrument);
    v("file", x.file);
    v("category", x.category);
    v("inputs", x.inputs);
    v("outputs", x.outputs);
  }
  friend bool operator==(const PluginInfo&, const PluginInfo&) = default;
};

struct PluginFailure {
  PluginFormat format = PluginFormat::Vst3;
  std::string file;
  ScanFailure reason = ScanFailure::LoadFailed;
  std::string message;
  std::string name;
  static void fields(auto& v, auto& x) {
    v("format", x.format);
    v("file", x.file);
    v("name", x.name);
    v("reason", x.reason);
    v("message", x.message);
  }
  friend bool operator==(const PluginFailure&, const PluginFailure&) = default;
};

struct PluginsList {
  static constexpr std::string_view kType = "plugins.list";
  std::vector<PluginInfo> plugins;
  std::vector<PluginFailure> failures;
  static void fields(auto& v, auto& x) {
    v("plugins", x.plugins);
    v("failures", x.failures);
  }
  friend bool operator==(const PluginsList&, const PluginsList&) = default;
};

struct DeviceStatus {
  static constexpr std::string_view kType = "device.status";
  std::string device;
  DeviceLoad status = DeviceLoad::Loading;
  std::int64_t latency = 0;
  std::optional<std::string> error;
  static void fields(auto& v, auto& x) {
    v("device", x.device);
    v("status", x.status);
    v("latency", x.latency);
    v("error", x.error);
  }
  friend bool operator==(const DeviceStatus&, const DeviceStatus&) = default;
};

struct ParamRange {
  double min = 0;
  double max = 0;
  ParamCurve curve = ParamCurve::Linear;
  static void fields(auto& v, auto& x) {
    v("min", x.min);
    v("max", x.max);
    v("curve", x.curve);
  }
  friend bool operator==(const ParamRange&, const ParamRange&) = default;
};

struct ParamInfo {
  std::string id;
  std::string name;
  std::optional<std::string> label;
  double default_ = 0;  // a normalised position from 0 to 1
  std::optional<std::int64_t> steps;
  std::optional<std::string> text;
  std::optional<ParamRange> range;
  std::vector<std::string> stepNames;
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("name", x.name);
    v("label", x.label);
    v("default", x.default_);
    v("steps", x.steps);
    v("text", x.text);
    v("range", x.range);
    v("stepNames", x.stepNames);
  }
  friend bool operator==(const ParamInfo&, const ParamInfo&) = default;
};

struct DeviceParams {
  static constexpr std::string_view kType = "device.params";
  std::string device;
  std::vector<ParamInfo> params;
  static void fields(auto& v, auto& x) {
    v("device", x.device);
    v("params", x.params);
  }
  friend bool operator==(const DeviceParams&, const DeviceParams&) = default;
};

struct DeviceParam {
  static constexpr std::string_view kType = "device.param";
  std::string device;
  NumberMap params;
  static void fields(auto& v, auto& x) {
    v("device", x.device);
    v("params", x.params);
  }
  friend bool operator==(const DeviceParam&, const DeviceParam&) = default;
};

struct ConvertedParam {
  std::string id;
  double value = 0;
  std::string text;
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("value", x.value);
    v("text", x.text);
  }
  friend bool operator==(const ConvertedParam&, const ConvertedParam&) = default;
};

struct DeviceConverted {
  static constexpr std::string_view kType = "device.converted";
  std::string device;
  std::vector<ConvertedParam> params;
  static void fields(auto& v, auto& x) {
    v("device", x.device);
    v("params", x.params);
  }
  friend bool operator==(const DeviceConverted&, const DeviceConverted&) = default;
};

struct DeviceState {
  static constexpr std::string_view kType = "device.state";
  std::string device;
  Blob state;
  std::optional<std::int64_t> revision;
  std::optional<std::string> baseState;  // hash of the state this one replaces
  NumberMap baseParams;
  NumberMap base;  // parameter values captured with the state
  static void fields(auto& v, auto& x) {
    v("device", x.device);
    v("state", x.state);
    v.optional("revision", x.revision);
    v.optional("baseState", x.baseState);
    v.optional("baseParams", x.baseParams);
    v.optional("base", x.base);
  }
  friend bool operator==(const DeviceState&, const DeviceState&) = default;
};

struct EditorState {
  static constexpr std::string_view kType = "editor.state";
  std::string device;
  bool open = false;
  static void fields(auto& v, auto& x) {
    v("device", x.device);
    v("open", x.open);
  }
  friend bool operator==(const EditorState&, const EditorState&) = default;
};

// The graph node an error concerns. "kind" is a plain enumeration here.
struct ErrorTarget {
  TargetKind kind = TargetKind::Track;
  std::string id;
  static void fields(auto& v, auto& x) {
    v("kind", x.kind);
    v("id", x.id);
  }
  friend bool operator==(const ErrorTarget&, const ErrorTarget&) = default;
};

// An error not tied to a command reply.
struct ErrorEvent {
  static constexpr std::string_view kType = "error";
  std::string code;
  std::string message;
  std::optional<ErrorTarget> target;
  static void fields(auto& v, auto& x) {
    v("code", x.code);
    v("message", x.message);
    v("target", x.target);
  }
  friend bool operator==(const ErrorEvent&, const ErrorEvent&) = default;
};

struct RenderProgress {
  static constexpr std::string_view kType = "render.progress";
  std::int64_t render = 0;
  double done = 0;  // 0 to 0.99
  static void fields(auto& v, auto& x) {
    v("render", x.render);
    v("done", x.done);
  }
  friend bool operator==(const RenderProgress&, const RenderProgress&) = default;
};

struct ReadFailures {
  std::string track;
  std::int64_t count = 0;
  static void fields(auto& v, auto& x) {
    v("track", x.track);
    v("count", x.count);
  }
  friend bool operator==(const ReadFailures&, const ReadFailures&) = default;
};

struct RenderStages {
  double dspMs = 0;
  double levelsMs = 0;
  double encodeMs = 0;
  static void fields(auto& v, auto& x) {
    v("dspMs", x.dspMs);
    v("levelsMs", x.levelsMs);
    v("encodeMs", x.encodeMs);
  }
  friend bool operator==(const RenderStages&, const RenderStages&) = default;
};

struct RenderDone {
  static constexpr std::string_view kType = "render.done";
  std::int64_t render = 0;
  double peak = 0;
  double gain = 1.0;
  double rms = 0;
  std::int64_t clipped = 0;
  std::vector<ReadFailures> readFailures;
  std::vector<std::string> silentSamplers;
  RenderStages stages;
  static void fields(auto& v, auto& x) {
    v("render", x.render);
    v("peak", x.peak);
    v("gain", x.gain);
    v("rms", x.rms);
    v("clipped", x.clipped);
    v("readFailures", x.readFailures);
    v("silentSamplers", x.silentSamplers);
    v("stages", x.stages);
  }
  friend bool operator==(const RenderDone&, const RenderDone&) = default;
};

// The alternatives in their fixed order.
using Message = std::variant<Reply, Hello, AudioHealth, AudioDevices, AudioState, AudioLatency,
                             AudioCable, GraphApplied, TransportState, MetersLayout, RecordStarted,
                             RecordProgress, RecordTake, RecordEnded, PluginsProgress, PluginsList,
                             DeviceStatus, DeviceParams, DeviceParam, DeviceConverted, DeviceState,
                             EditorState, ErrorEvent, Crash, RenderProgress, RenderDone>;
static_assert(std::variant_size_v<Message> == 26);
static_assert(std::is_same_v<std::variant_alternative_t<9, Message>, MetersLayout>);
static_assert(std::is_same_v<std::variant_alternative_t<23, Message>, Crash>);

// The message's compact JSON text (not framed). Cannot fail: a double that is
// not finite is written as null.
std::string encode(const Message& message);

// Reads one frame payload into a message. On failure `message` is left as it
// was and the result carries the text.
Result decode(const juce::MemoryBlock& payload, Message& message);
Result decode(std::string_view payload, Message& message);

}  // namespace velk::engine::protocol
