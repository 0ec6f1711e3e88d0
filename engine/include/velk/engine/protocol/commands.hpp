#pragma once
// The 36 commands that the app sends to the engine, as the engine reads them.
//
// Each command is one JSON object in one control frame with "type" (its name)
// and "id" (the app's request number, echoed by the "reply"). `decode` reads
// a frame strictly into a `Command` or fails with one message that names the
// place ("pending[2].put: expected an object"); `encode` writes a command in
// the form `decode` accepts. The decoder checks kinds and presence only;
// ranges and meanings are the business of the command handlers.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/engine/protocol/enums.hpp"
#include "velk/engine/protocol/failure.hpp"
#include "velk/engine/protocol/fields.hpp"
#include "velk/engine/protocol/graph.hpp"

namespace velk::engine::protocol {

struct Loop {
  double start = 0;
  double length = 0;
  static void fields(auto& v, auto& x) {
    v("start", x.start);
    v("length", x.length);
  }
  friend bool operator==(const Loop&, const Loop&) = default;
};

struct Note {
  std::int64_t pitch = 0;
  std::int64_t velocity = 0;
  double start = 0;
  double length = 0;
  static void fields(auto& v, auto& x) {
    v("pitch", x.pitch);
    v("velocity", x.velocity);
    v("start", x.start);
    v("length", x.length);
  }
  friend bool operator==(const Note&, const Note&) = default;
};

struct MutedRowsTrack {
  std::string track;
  std::vector<std::int64_t> muted;
  static void fields(auto& v, auto& x) {
    v("track", x.track);
    v("muted", x.muted);
  }
  friend bool operator==(const MutedRowsTrack&, const MutedRowsTrack&) = default;
};

struct AudioInput {
  static constexpr std::string_view kKind = "audio";
  std::vector<std::int64_t> channels;
  static void fields(auto& v, auto& x) { v("channels", x.channels); }
  friend bool operator==(const AudioInput&, const AudioInput&) = default;
};

struct MidiInput {
  static constexpr std::string_view kKind = "midi";
  std::string port;
  static void fields(auto& v, auto& x) { v("port", x.port); }
  friend bool operator==(const MidiInput&, const MidiInput&) = default;
};

using RecordInput = std::variant<AudioInput, MidiInput>;

struct ConvertInput {
  std::string id;
  std::optional<double> value;
  std::optional<std::string> text;
  static void fields(auto& v, auto& x) {
    v("id", x.id);
    v("value", x.value);
    v("text", x.text);
  }
  friend bool operator==(const ConvertInput&, const ConvertInput&) = default;
};

struct ClockOutput {
  std::string port;
  double offset = 0;
  static void fields(auto& v, auto& x) {
    v("port", x.port);
    v("offset", x.offset);
  }
  friend bool operator==(const ClockOutput&, const ClockOutput&) = default;
};

struct MonitoredTrack {
  std::string track;
  std::string port;
  static void fields(auto& v, auto& x) {
    v("track", x.track);
    v("port", x.port);
  }
  friend bool operator==(const MonitoredTrack&, const MonitoredTrack&) = default;
};

struct MonitoredInput {
  std::string track;
  std::vector<std::int64_t> channels;
  static void fields(auto& v, auto& x) {
    v("track", x.track);
    v("channels", x.channels);
  }
  friend bool operator==(const MonitoredInput&, const MonitoredInput&) = default;
};

struct ClickSettings {
  ClickSound sound = ClickSound::Classic;
  std::int64_t division = 0;
  std::int64_t countIn = 0;
  bool recordOnly = false;
  std::int64_t volume = 0;
  std::optional<std::int64_t> cueOutput;
  static void fields(auto& v, auto& x) {
    v("sound", x.sound);
    v("division", x.division);
    v("countIn", x.countIn);
    v("recordOnly", x.recordOnly);
    v("volume", x.volume);
    v.optional("cueOutput", x.cueOutput);
  }
  friend bool operator==(const ClickSettings&, const ClickSettings&) = default;
};

struct RecordArrangement {
  std::optional<double> marker;
  bool play = false;
  static void fields(auto& v, auto& x) {
    v("marker", x.marker);
    v("play", x.play);
  }
  friend bool operator==(const RecordArrangement&, const RecordArrangement&) = default;
};

struct PreviewOptions {
  bool sync = false;
  double offset = 0;
  double gain = 0;
  std::optional<double> bpm;
  static void fields(auto& v, auto& x) {
    v("sync", x.sync);
    v("offset", x.offset);
    v("gain", x.gain);
    v.optional("bpm", x.bpm);
  }
  friend bool operator==(const PreviewOptions&, const PreviewOptions&) = default;
};

struct WavOptions {
  std::int64_t rate = 0;
  std::int64_t depth = 0;
  Dither dither = Dither::None;
  bool mono = false;
  bool normalize = false;
  bool asLoop = false;
  static void fields(auto& v, auto& x) {
    v("rate", x.rate);
    v("depth", x.depth);
    v("dither", x.dither);
    v("mono", x.mono);
    v("normalize", x.normalize);
    v("asLoop", x.asLoop);
  }
  friend bool operator==(const WavOptions&, const WavOptions&) = default;
};

// A command without keys besides "type" and "id".
#define VELK_PROTOCOL_EMPTY_COMMAND(Name, Type)                 \
  struct Name {                                                 \
    static constexpr std::string_view kType = Type;             \
    static void fields(auto&, auto&) {}                         \
    friend bool operator==(const Name&, const Name&) = default; \
  }

struct Init {
  static constexpr std::string_view kType = "init";
  std::int64_t protocol = 0;
  std::string outputDir;
  std::string cacheDir;
  std::int64_t tickRate = 0;
  static void fields(auto& v, auto& x) {
    v("protocol", x.protocol);
    v("outputDir", x.outputDir);
    v("cacheDir", x.cacheDir);
    v("tickRate", x.tickRate);
  }
  friend bool operator==(const Init&, const Init&) = default;
};

VELK_PROTOCOL_EMPTY_COMMAND(Ping, "ping");

struct HealthRead {
  static constexpr std::string_view kType = "health.read";
  std::int64_t epoch = 0;
  static void fields(auto& v, auto& x) { v("epoch", x.epoch); }
  friend bool operator==(const HealthRead&, const HealthRead&) = default;
};

VELK_PROTOCOL_EMPTY_COMMAND(Shutdown, "shutdown");

struct AudioConfigure {
  static constexpr std::string_view kType = "audio.configure";
  std::string driver;
  std::optional<std::string> inputDevice;
  std::optional<std::string> outputDevice;
  double sampleRate = 0;
  std::int64_t bufferSize = 0;
  double captureSeconds = 0;
  std::optional<std::int64_t> latencySamples;
  std::int64_t mainOutput = 0;
  static void fields(auto& v, auto& x) {
    v("driver", x.driver);
    v("inputDevice", x.inputDevice);
    v("outputDevice", x.outputDevice);
    v("sampleRate", x.sampleRate);
    v("bufferSize", x.bufferSize);
    v("captureSeconds", x.captureSeconds);
    v("latencySamples", x.latencySamples);
    v("mainOutput", x.mainOutput);
  }
  friend bool operator==(const AudioConfigure&, const AudioConfigure&) = default;
};

struct AudioMeasureLatency {
  static constexpr std::string_view kType = "audio.measureLatency";
  std::optional<std::int64_t> output;
  std::optional<std::int64_t> input;
  static void fields(auto& v, auto& x) {
    v("output", x.output);
    v("input", x.input);
  }
  friend bool operator==(const AudioMeasureLatency&, const AudioMeasureLatency&) = default;
};

struct GraphLoad {
  static constexpr std::string_view kType = "graph.load";
  std::int64_t revision = 0;
  Graph graph;
  std::vector<PendingUpdate> pending;
  static void fields(auto& v, auto& x) {
    v("revision", x.revision);
    v("graph", x.graph);
    v("pending", x.pending);
  }
  friend bool operator==(const GraphLoad&, const GraphLoad&) = default;
};

struct GraphUpdate {
  static constexpr std::string_view kType = "graph.update";
  std::int64_t revision = 0;
  std::optional<GraphChanges> now;
  std::optional<GraphChanges> nextBar;
  static void fields(auto& v, auto& x) {
    v("revision", x.revision);
    v("now", x.now);
    v("nextBar", x.nextBar);
  }
  friend bool operator==(const GraphUpdate&, const GraphUpdate&) = default;
};

VELK_PROTOCOL_EMPTY_COMMAND(TransportPlay, "transport.play");

struct TransportPlayRange {
  static constexpr std::string_view kType = "transport.playRange";
  double start = 0;
  double length = 0;
  static void fields(auto& v, auto& x) {
    v("start", x.start);
    v("length", x.length);
  }
  friend bool operator==(const TransportPlayRange&, const TransportPlayRange&) = default;
};

VELK_PROTOCOL_EMPTY_COMMAND(TransportStop, "transport.stop");

struct TransportSeek {
  static constexpr std::string_view kType = "transport.seek";
  double beat = 0;
  static void fields(auto& v, auto& x) { v("beat", x.beat); }
  friend bool operator==(const TransportSeek&, const TransportSeek&) = default;
};

struct TransportSet {
  static constexpr std::string_view kType = "transport.set";
  std::optional<Loop> loop;
  bool metronome = false;
  static void fields(auto& v, auto& x) {
    v("loop", x.loop);
    v("metronome", x.metronome);
  }
  friend bool operator==(const TransportSet&, const TransportSet&) = default;
};

struct ClickSet {
  static constexpr std::string_view kType = "metronome.set";
  bool enabled = false;
  ClickSettings settings;
  static void fields(auto& v, auto& x) {
    v("enabled", x.enabled);
    v("settings", x.settings);
  }
  friend bool operator==(const ClickSet&, const ClickSet&) = default;
};

struct RecordStart {
  static constexpr std::string_view kType = "record.start";
  std::vector<RecordInput> inputs;
  At at = At::Now;
  std::optional<Loop> loop;
  std::optional<std::int64_t> takes;
  std::optional<RecordArrangement> arrangement;
  static void fields(auto& v, auto& x) {
    v("inputs", x.inputs);
    v("at", x.at);
    v("loop", x.loop);
    v("takes", x.takes);
    v.optional("arrangement", x.arrangement);
  }
  friend bool operator==(const RecordStart&, const RecordStart&) = default;
};

struct RecordStop {
  static constexpr std::string_view kType = "record.stop";
  std::int64_t recording = 0;
  static void fields(auto& v, auto& x) { v("recording", x.recording); }
  friend bool operator==(const RecordStop&, const RecordStop&) = default;
};

struct RecordCapture {
  static constexpr std::string_view kType = "record.capture";
  std::vector<RecordInput> inputs;
  double seconds = 0;
  static void fields(auto& v, auto& x) {
    v("inputs", x.inputs);
    v("seconds", x.seconds);
  }
  friend bool operator==(const RecordCapture&, const RecordCapture&) = default;
};

struct PluginsScan {
  static constexpr std::string_view kType = "plugins.scan";
  bool full = false;
  static void fields(auto& v, auto& x) { v("full", x.full); }
  friend bool operator==(const PluginsScan&, const PluginsScan&) = default;
};

struct EditorOpen {
  static constexpr std::string_view kType = "editor.open";
  std::string device;
  std::string title;
  static void fields(auto& v, auto& x) {
    v("device", x.device);
    v("title", x.title);
  }
  friend bool operator==(const EditorOpen&, const EditorOpen&) = default;
};

struct EditorClose {
  static constexpr std::string_view kType = "editor.close";
  std::string device;
  static void fields(auto& v, auto& x) { v("device", x.device); }
  friend bool operator==(const EditorClose&, const EditorClose&) = default;
};

struct AppActive {
  static constexpr std::string_view kType = "app.active";
  bool active = false;
  static void fields(auto& v, auto& x) { v("active", x.active); }
  friend bool operator==(const AppActive&, const AppActive&) = default;
};

struct TransportFill {
  static constexpr std::string_view kType = "transport.fill";
  bool held = false;
  static void fields(auto& v, auto& x) { v("held", x.held); }
  friend bool operator==(const TransportFill&, const TransportFill&) = default;
};

struct MidiClock {
  static constexpr std::string_view kType = "midi.clock";
  std::vector<ClockOutput> outputs;
  static void fields(auto& v, auto& x) { v("outputs", x.outputs); }
  friend bool operator==(const MidiClock&, const MidiClock&) = default;
};

struct MidiMonitor {
  static constexpr std::string_view kType = "midi.monitor";
  std::vector<MonitoredTrack> tracks;
  static void fields(auto& v, auto& x) { v("tracks", x.tracks); }
  friend bool operator==(const MidiMonitor&, const MidiMonitor&) = default;
};

struct MidiNote {
  static constexpr std::string_view kType = "midi.note";
  std::int64_t pitch = 0;
  std::int64_t velocity = 0;
  bool on = false;
  static void fields(auto& v, auto& x) {
    v("pitch", x.pitch);
    v("velocity", x.velocity);
    v("on", x.on);
  }
  friend bool operator==(const MidiNote&, const MidiNote&) = default;
};

struct MidiAudition {
  static constexpr std::string_view kType = "midi.audition";
  std::string track;
  std::vector<Note> notes;
  bool silenceChords = false;
  static void fields(auto& v, auto& x) {
    v("track", x.track);
    v("notes", x.notes);
    v.optional("silenceChords", x.silenceChords);
  }
  friend bool operator==(const MidiAudition&, const MidiAudition&) = default;
};

struct MidiRows {
  static constexpr std::string_view kType = "midi.rows";
  std::vector<MutedRowsTrack> tracks;
  static void fields(auto& v, auto& x) { v("tracks", x.tracks); }
  friend bool operator==(const MidiRows&, const MidiRows&) = default;
};

struct AudioMonitor {
  static constexpr std::string_view kType = "audio.monitor";
  std::vector<MonitoredInput> tracks;
  static void fields(auto& v, auto& x) { v("tracks", x.tracks); }
  friend bool operator==(const AudioMonitor&, const AudioMonitor&) = default;
};

struct AudioPreview {
  static constexpr std::string_view kType = "audio.preview";
  std::optional<std::string> path;
  std::int64_t preview = 0;
  std::optional<PreviewOptions> options;
  std::optional<DeviceNode> device;
  static void fields(auto& v, auto& x) {
    v("path", x.path);
    v.optional("preview", x.preview);
    v.optional("options", x.options);
    v.optional("device", x.device);
  }
  friend bool operator==(const AudioPreview&, const AudioPreview&) = default;
};

struct DeviceSaveState {
  static constexpr std::string_view kType = "device.saveState";
  std::string device;
  bool editorChangesOnly = false;
  static void fields(auto& v, auto& x) {
    v("device", x.device);
    v.optional("editorChangesOnly", x.editorChangesOnly);
  }
  friend bool operator==(const DeviceSaveState&, const DeviceSaveState&) = default;
};

struct DeviceConvert {
  static constexpr std::string_view kType = "device.convert";
  std::string device;
  std::vector<ConvertInput> params;
  static void fields(auto& v, auto& x) {
    v("device", x.device);
    v("params", x.params);
  }
  friend bool operator==(const DeviceConvert&, const DeviceConvert&) = default;
};

struct PeaksRead {
  static constexpr std::string_view kType = "peaks.read";
  std::string path;
  std::int64_t samplesPerPeak = 0;
  static void fields(auto& v, auto& x) {
    v("path", x.path);
    v("samplesPerPeak", x.samplesPerPeak);
  }
  friend bool operator==(const PeaksRead&, const PeaksRead&) = default;
};

struct Render {
  static constexpr std::string_view kType = "render";
  std::string path;
  double start = 0;
  double length = 0;
  double sampleRate = 0;
  RenderFormat format = RenderFormat::Wav;
  std::optional<WavOptions> wav;
  std::vector<MutedRowsTrack> mutedRows;
  static void fields(auto& v, auto& x) {
    v("path", x.path);
    v("start", x.start);
    v("length", x.length);
    v("sampleRate", x.sampleRate);
    v("format", x.format);
    v.optional("wav", x.wav);
    v.optional("mutedRows", x.mutedRows);
  }
  friend bool operator==(const Render&, const Render&) = default;
};

struct SpectrumWatch {
  static constexpr std::string_view kType = "spectrum.watch";
  std::vector<std::string> devices;
  static void fields(auto& v, auto& x) { v("devices", x.devices); }
  friend bool operator==(const SpectrumWatch&, const SpectrumWatch&) = default;
};

VELK_PROTOCOL_EMPTY_COMMAND(MidiPanic, "midi.panic");

struct MidiTestNote {
  static constexpr std::string_view kType = "midi.testNote";
  std::string port;
  std::int64_t channel = 0;
  static void fields(auto& v, auto& x) {
    v("port", x.port);
    v("channel", x.channel);
  }
  friend bool operator==(const MidiTestNote&, const MidiTestNote&) = default;
};

#undef VELK_PROTOCOL_EMPTY_COMMAND

// The alternatives in their fixed order; the session dispatches by position.
using CommandBody =
    std::variant<Init, Ping, HealthRead, Shutdown, AudioConfigure, AudioMeasureLatency, GraphLoad,
                 GraphUpdate, TransportPlay, TransportPlayRange, TransportStop, TransportSeek,
                 TransportSet, ClickSet, RecordStart, RecordStop, RecordCapture, PluginsScan,
                 EditorOpen, EditorClose, AppActive, TransportFill, MidiClock, MidiMonitor,
                 MidiNote, MidiAudition, MidiRows, AudioMonitor, AudioPreview, DeviceSaveState,
                 DeviceConvert, PeaksRead, Render, SpectrumWatch, MidiPanic, MidiTestNote>;
static_assert(std::variant_size_v<CommandBody> == 36);
static_assert(std::is_same_v<std::variant_alternative_t<13, CommandBody>, ClickSet>);
static_assert(std::is_same_v<std::variant_alternative_t<35, CommandBody>, MidiTestNote>);

struct Command {
  std::int64_t id = 0;
  CommandBody body;
  friend bool operator==(const Command&, const Command&) = default;
};

// Decodes one frame payload into a command. On failure `command` is left as
// it was and the result carries the message.
Result decode(const juce::MemoryBlock& payload, Command& command);
Result decode(std::string_view payload, Command& command);

// The command's JSON text, in the form `decode` accepts (not framed).
std::string encode(const Command& command);

}  // namespace velk::engine::protocol
