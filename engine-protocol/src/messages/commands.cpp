#include <array>
#include <velk/base/overloaded.hpp>
#include <velk/engine_protocol/messages/commands.hpp>

namespace velk::engine_protocol::messages {

namespace {

constexpr std::array<std::string_view, 36> kCommandTypes = {"init",
                                                            "health.read",
                                                            "ping",
                                                            "shutdown",
                                                            "audio.configure",
                                                            "audio.measureLatency",
                                                            "graph.load",
                                                            "graph.update",
                                                            "transport.play",
                                                            "transport.playRange",
                                                            "transport.stop",
                                                            "transport.seek",
                                                            "metronome.set",
                                                            "transport.set",
                                                            "record.start",
                                                            "record.stop",
                                                            "record.capture",
                                                            "plugins.scan",
                                                            "editor.open",
                                                            "editor.close",
                                                            "app.active",
                                                            "transport.fill",
                                                            "midi.clock",
                                                            "midi.monitor",
                                                            "midi.note",
                                                            "midi.audition",
                                                            "midi.rows",
                                                            "audio.monitor",
                                                            "audio.preview",
                                                            "device.saveState",
                                                            "device.convert",
                                                            "peaks.read",
                                                            "render",
                                                            "spectrum.watch",
                                                            "midi.panic",
                                                            "midi.testNote"};
static_assert(std::variant_size_v<decltype(CommandBody::v)> == kCommandTypes.size());

void optional_string(json::Writer& w, const std::optional<std::string>& s) {
  if (s) {
    w.string(*s);
  } else {
    w.null();
  }
}

void optional_uint(json::Writer& w, const std::optional<std::uint64_t>& n) {
  if (n) {
    w.uint(*n);
  } else {
    w.null();
  }
}

void optional_real(json::Writer& w, const std::optional<double>& d) {
  if (d) {
    w.real(*d);
  } else {
    w.null();
  }
}

void write_inputs(json::Writer& w, const std::vector<RecordInput>& inputs) {
  w.key("inputs");
  w.begin_array();
  for (const auto& in : inputs) {
    w.begin_object();
    w.key("kind");
    if (const auto* m = std::get_if<RecordInput::Midi>(&in.v)) {
      w.string("midi");
      w.key("port");
      w.string(m->port);
    } else {
      w.string("audio");
      w.key("channels");
      w.uint_array(std::get<RecordInput::Audio>(in.v).channels);
    }
    w.end_object();
  }
  w.end_array();
}

template <class T, class F>
void write_list_under(json::Writer& w, std::string_view key, const std::vector<T>& list, F each) {
  w.key(key);
  w.begin_array();
  for (const auto& x : list) {
    w.begin_object();
    each(x);
    w.end_object();
  }
  w.end_array();
}

}  // namespace

std::string_view name(At a) { return a == At::Now ? "now" : "nextBar"; }
std::string_view name(RenderFormat f) { return f == RenderFormat::Wav ? "wav" : "flac"; }

std::string_view type_name(const CommandBody& c) { return kCommandTypes[c.v.index()]; }

void write_command_body(json::Writer& w, const CommandBody& c) {
  namespace cmd = command;
  w.key("type");
  w.string(type_name(c));
  std::visit(base::overloaded{
                 [&](const cmd::Init& x) {
                   w.key("protocol");
                   w.uint(x.protocol);
                   w.key("outputDir");
                   w.string(x.outputDir);
                   w.key("cacheDir");
                   w.string(x.cacheDir);
                   w.key("tickRate");
                   w.uint(x.tickRate);
                 },
                 [&](const cmd::HealthRead& x) {
                   w.key("epoch");
                   w.uint(x.epoch);
                 },
                 [&](const cmd::AudioConfigure& x) {
                   w.key("driver");
                   w.string(x.driver);
                   w.key("inputDevice");
                   optional_string(w, x.inputDevice);
                   w.key("outputDevice");
                   optional_string(w, x.outputDevice);
                   w.key("sampleRate");
                   w.real(x.sampleRate);
                   w.key("bufferSize");
                   w.uint(x.bufferSize);
                   w.key("captureSeconds");
                   w.real(x.captureSeconds);
                   w.key("latencySamples");
                   optional_uint(w, x.latencySamples);
                   w.key("mainOutput");
                   w.uint(x.mainOutput);
                 },
                 [&](const cmd::AudioMeasureLatency& x) {
                   w.key("output");
                   optional_uint(w, x.output);
                   w.key("input");
                   optional_uint(w, x.input);
                 },
                 [&](const cmd::GraphLoad& x) {
                   w.key("revision");
                   w.uint(x.revision);
                   w.key("graph");
                   write_json(w, x.graph);
                   w.key("pending");
                   w.begin_array();
                   for (const auto& p : x.pending) write_json(w, p);
                   w.end_array();
                 },
                 [&](const cmd::GraphUpdate& x) {
                   w.key("revision");
                   w.uint(x.revision);
                   write_changes_under(w, "now", x.now);
                   write_changes_under(w, "nextBar", x.nextBar);
                 },
                 [&](const cmd::TransportPlayRange& x) {
                   w.key("start");
                   w.real(x.start);
                   w.key("length");
                   w.real(x.length);
                 },
                 [&](const cmd::TransportSeek& x) {
                   w.key("beat");
                   w.real(x.beat);
                 },
                 [&](const cmd::ClickSet& x) {
                   w.key("enabled");
                   w.boolean(x.enabled);
                   w.key("settings");
                   write_json(w, x.settings);
                 },
                 [&](const cmd::TransportSet& x) {
                   write_loop_under(w, "loop", x.loop);
                   w.key("metronome");
                   w.boolean(x.metronome);
                 },
                 [&](const cmd::RecordStart& x) {
                   if (x.arrangement) {
                     w.key("arrangement");
                     w.begin_object();
                     w.key("marker");
                     optional_real(w, x.arrangement->marker);
                     w.key("play");
                     w.boolean(x.arrangement->play);
                     w.end_object();
                   }
                   write_inputs(w, x.inputs);
                   w.key("at");
                   w.string(name(x.at));
                   write_loop_under(w, "loop", x.loop);
                   w.key("takes");
                   optional_uint(w, x.takes);
                 },
                 [&](const cmd::RecordStop& x) {
                   w.key("recording");
                   w.uint(x.recording);
                 },
                 [&](const cmd::RecordCapture& x) {
                   write_inputs(w, x.inputs);
                   w.key("seconds");
                   w.real(x.seconds);
                 },
                 [&](const cmd::PluginsScan& x) {
                   w.key("full");
                   w.boolean(x.full);
                 },
                 [&](const cmd::EditorOpen& x) {
                   w.key("device");
                   w.string(x.device);
                   w.key("title");
                   w.string(x.title);
                 },
                 [&](const cmd::EditorClose& x) {
                   w.key("device");
                   w.string(x.device);
                 },
                 [&](const cmd::AppActive& x) {
                   w.key("active");
                   w.boolean(x.active);
                 },
                 [&](const cmd::TransportFill& x) {
                   w.key("held");
                   w.boolean(x.held);
                 },
                 [&](const cmd::MidiClock& x) {
                   write_list_under(w, "outputs", x.outputs, [&](const ClockOutput& o) {
                     w.key("port");
                     w.string(o.port);
                     w.key("offset");
                     w.real(o.offset);
                   });
                 },
                 [&](const cmd::MidiMonitor& x) {
                   write_list_under(w, "tracks", x.tracks, [&](const MonitoredTrack& t) {
                     w.key("track");
                     w.string(t.track);
                     w.key("port");
                     w.string(t.port);
                   });
                 },
                 [&](const cmd::MidiNote& x) {
                   w.key("pitch");
                   w.uint(x.pitch);
                   w.key("velocity");
                   w.uint(x.velocity);
                   w.key("on");
                   w.boolean(x.on);
                 },
                 [&](const cmd::MidiAudition& x) {
                   w.key("track");
                   w.string(x.track);
                   w.key("notes");
                   w.begin_array();
                   for (const auto& n : x.notes) write_json(w, n);
                   w.end_array();
                   if (x.silenceChords) {
                     w.key("silenceChords");
                     w.boolean(true);
                   }
                 },
                 [&](const cmd::MidiRows& x) { write_muted_rows_under(w, "tracks", x.tracks); },
                 [&](const cmd::AudioMonitor& x) {
                   write_list_under(w, "tracks", x.tracks, [&](const AudioMonitorTrack& t) {
                     w.key("track");
                     w.string(t.track);
                     w.key("channels");
                     w.uint_array(t.channels);
                   });
                 },
                 [&](const cmd::AudioPreview& x) {
                   w.key("path");
                   optional_string(w, x.path);
                   if (x.preview != 0) {
                     w.key("preview");
                     w.uint(x.preview);
                   }
                   if (x.options) {
                     w.key("options");
                     w.begin_object();
                     w.key("sync");
                     w.boolean(x.options->sync);
                     w.key("offset");
                     w.real(x.options->offset);
                     w.key("gain");
                     w.real(x.options->gain);
                     if (x.options->bpm) {
                       w.key("bpm");
                       w.real(*x.options->bpm);
                     }
                     w.end_object();
                   }
                   if (x.device) {
                     w.key("device");
                     write_json(w, *x.device);
                   }
                 },
                 [&](const cmd::DeviceSaveState& x) {
                   w.key("device");
                   w.string(x.device);
                   if (x.editorChangesOnly) {
                     w.key("editorChangesOnly");
                     w.boolean(true);
                   }
                 },
                 [&](const cmd::DeviceConvert& x) {
                   w.key("device");
                   w.string(x.device);
                   write_list_under(w, "params", x.params, [&](const ConvertParam& p) {
                     w.key("id");
                     w.string(p.id);
                     w.key("value");
                     optional_real(w, p.value);
                     w.key("text");
                     optional_string(w, p.text);
                   });
                 },
                 [&](const cmd::PeaksRead& x) {
                   w.key("path");
                   w.string(x.path);
                   w.key("samplesPerPeak");
                   w.uint(x.samplesPerPeak);
                 },
                 [&](const cmd::Render& x) {
                   w.key("path");
                   w.string(x.path);
                   w.key("start");
                   w.real(x.start);
                   w.key("length");
                   w.real(x.length);
                   w.key("sampleRate");
                   w.real(x.sampleRate);
                   w.key("format");
                   w.string(name(x.format));
                   if (x.wav) {
                     w.key("wav");
                     write_json(w, *x.wav);
                   }
                   if (!x.mutedRows.empty()) write_muted_rows_under(w, "mutedRows", x.mutedRows);
                 },
                 [&](const cmd::SpectrumWatch& x) {
                   w.key("devices");
                   w.string_array(x.devices);
                 },
                 [&](const cmd::MidiTestNote& x) {
                   w.key("port");
                   w.string(x.port);
                   w.key("channel");
                   w.uint(x.channel);
                 },
                 // Ping, Shutdown, TransportPlay, TransportStop and MidiPanic carry no keys.
                 [&](const auto&) {},
             },
             c.v);
}

std::string encode_command(const CommandBody& c, std::uint64_t id) {
  json::TextWriter w;
  w.begin_object();
  write_command_body(w, c);
  w.key("id");
  w.uint(id);
  w.end_object();
  return w.take();
}

std::expected<frame::Bytes, frame::FrameTooLong> frame_command(const CommandBody& c,
                                                               std::uint64_t id) {
  return frame::frame(encode_command(c, id));
}

}  // namespace velk::engine_protocol::messages
