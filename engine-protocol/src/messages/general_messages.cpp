// Bodies of "reply", "hello", the audio messages, "graph.applied",
// "transport.state" and "meters.layout".

#include <fmt/format.h>

#include <array>

#include "json/record.hpp"
#include "messages/message_bodies.hpp"

namespace velk::engine_protocol::messages::bodies {

namespace bj = boost::json;
using namespace json::record;

namespace {

json::Result<ErrorBody> read_error_body(const bj::value& v) {
  static const std::array<Field<ErrorBody>, 2> fields = {
      VELK_FIELD(ErrorBody, code, "code", Required, text),
      VELK_FIELD(ErrorBody, message, "message", Required, text),
  };
  return read(v, fields, "struct ErrorBody");
}

json::Result<MidiPort> read_midi_port(const bj::value& v) {
  static const std::array<Field<MidiPort>, 2> fields = {
      VELK_FIELD(MidiPort, id, "id", Required, text),
      VELK_FIELD(MidiPort, name, "name", Required, text),
  };
  return read(v, fields, "struct MidiPort");
}

json::Result<AudioDevice> read_audio_device(const bj::value& v) {
  static const std::array<Field<AudioDevice>, 9> fields = {
      VELK_FIELD(AudioDevice, driver, "driver", Required, text),
      VELK_FIELD(AudioDevice, name, "name", Required, text),
      VELK_FIELD(AudioDevice, defaultInput, "defaultInput", Optional, flag),
      VELK_FIELD(AudioDevice, inputs, "inputs", Required, texts),
      VELK_FIELD(AudioDevice, outputs, "outputs", Required, texts),
      VELK_FIELD(AudioDevice, sampleRates, "sampleRates", Required, numbers),
      VELK_FIELD(AudioDevice, bufferSizes, "bufferSizes", Required, json::ints),
      VELK_FIELD(AudioDevice, inputSampleRates, "inputSampleRates", Required, numbers),
      VELK_FIELD(AudioDevice, inputBufferSizes, "inputBufferSizes", Required, json::ints),
  };
  return read(v, fields, "struct AudioDevice");
}

json::Result<std::array<std::uint32_t, 11>> read_callbacks(const bj::value& v) {
  if (!v.is_array()) return std::unexpected(json::invalid_type(v, "an array of length 11"));
  const auto& a = v.get_array();
  if (a.size() != 11) {
    return std::unexpected(
        fmt::format("invalid length {}, expected an array of length 11", a.size()));
  }
  std::array<std::uint32_t, 11> out{};
  for (std::size_t i = 0; i < 11; ++i) {
    VELK_TRY(out[i], u32(a[i]));
  }
  return out;
}

json::Result<MeterSlot> read_meter_slot(const bj::value& v) {
  VELK_TRY(auto tag, read_tag(v, "internally tagged enum MeterSlot", {"track", "input", "device"}));
  const auto& o = v.get_object();
  switch (tag) {
    case 0: {
      static const std::array<Field<TrackMeterSlot>, 2> fields = {
          VELK_FIELD(TrackMeterSlot, id, "id", Required, text),
          VELK_FIELD(TrackMeterSlot, channels, "channels", Required, whole),
      };
      TrackMeterSlot s;
      VELK_TRY_VOID(read_fields(o, fields, s, "kind"));
      return MeterSlot{s};
    }
    case 1: {
      static const std::array<Field<InputMeterSlot>, 1> fields = {
          VELK_FIELD(InputMeterSlot, channel, "channel", Required, whole),
      };
      InputMeterSlot s;
      VELK_TRY_VOID(read_fields(o, fields, s, "kind"));
      return MeterSlot{s};
    }
    default: {
      static const std::array<Field<DeviceMeterSlot>, 3> fields = {
          VELK_FIELD(DeviceMeterSlot, id, "id", Required, text),
          VELK_FIELD(DeviceMeterSlot, channels, "channels", Required, whole),
          VELK_FIELD(DeviceMeterSlot, reduction, "reduction", Required, flag),
      };
      DeviceMeterSlot s;
      VELK_TRY_VOID(read_fields(o, fields, s, "kind"));
      return MeterSlot{s};
    }
  }
}

}  // namespace

json::Result<EngineMessage> read_general(std::size_t type_index, const bj::object& o) {
  switch (type_index) {
    case 0: {
      static const std::array<Field<Reply>, 2> fields = {
          VELK_FIELD(Reply, id, "id", Required, whole),
          VELK_FIELD(Reply, error, "error", Required, nullable<read_error_body>),
      };
      return body(o, fields);
    }
    case 1: {
      static const std::array<Field<Hello>, 2> fields = {
          VELK_FIELD(Hello, protocol, "protocol", Required, whole),
          VELK_FIELD(Hello, engineVersion, "engineVersion", Required, text),
      };
      return body(o, fields);
    }
    case 2: {
      static const std::array<Field<AudioDevices>, 3> fields = {
          VELK_FIELD(AudioDevices, audio, "audio", Required, list<read_audio_device>),
          VELK_FIELD(AudioDevices, midiInputs, "midiInputs", Required, list<read_midi_port>),
          VELK_FIELD(AudioDevices, midiOutputs, "midiOutputs", Required, list<read_midi_port>),
      };
      return body(o, fields);
    }
    case 3: {
      static const std::array<Field<AudioState>, 11> fields = {
          VELK_FIELD(AudioState, driver, "driver", Required, nullable<text>),
          VELK_FIELD(AudioState, inputDevice, "inputDevice", Required, nullable<text>),
          VELK_FIELD(AudioState, outputDevice, "outputDevice", Required, nullable<text>),
          VELK_FIELD(AudioState, sampleRate, "sampleRate", Required, number),
          VELK_FIELD(AudioState, bufferSize, "bufferSize", Required, whole),
          VELK_FIELD(AudioState, inputLatency, "inputLatency", Required, whole),
          VELK_FIELD(AudioState, outputLatency, "outputLatency", Required, whole),
          VELK_FIELD(AudioState, measuredLatency, "measuredLatency", Required, json::nullable_int),
          VELK_FIELD(AudioState, running, "running", Required, flag),
          VELK_FIELD(AudioState, inputSignal, "inputSignal", Required, json::ints),
          VELK_FIELD(AudioState, midiSignal, "midiSignal", Required, texts),
      };
      return body(o, fields);
    }
    case 4: {
      static const std::array<Field<AudioLatency>, 11> fields = {
          VELK_FIELD(AudioLatency, measurement, "measurement", Required, whole),
          VELK_FIELD(AudioLatency, latencySamples, "latencySamples", Required, json::nullable_int),
          VELK_FIELD(AudioLatency, reportedSamples, "reportedSamples", Required, whole),
          VELK_FIELD(AudioLatency, error, "error", Required, nullable<text>),
          VELK_FIELD(AudioLatency, driver, "driver", Required, text),
          VELK_FIELD(AudioLatency, inputDevice, "inputDevice", Required, nullable<text>),
          VELK_FIELD(AudioLatency, outputDevice, "outputDevice", Required, nullable<text>),
          VELK_FIELD(AudioLatency, sampleRate, "sampleRate", Required, number),
          VELK_FIELD(AudioLatency, bufferSize, "bufferSize", Required, whole),
          VELK_FIELD(AudioLatency, output, "output", Required, json::nullable_int),
          VELK_FIELD(AudioLatency, input, "input", Required, json::nullable_int),
      };
      return body(o, fields);
    }
    case 5: {
      static const std::array<Field<AudioHealth>, 11> fields = {
          VELK_FIELD(AudioHealth, epoch, "epoch", Required, u64),
          VELK_FIELD(AudioHealth, callbacks, "callbacks", Required, read_callbacks),
          VELK_FIELD(AudioHealth, xruns, "xruns", Optional, nullable<u32>),
          VELK_FIELD(AudioHealth, observedMs, "observedMs", Required, u32),
          VELK_FIELD(AudioHealth, clearedSpans, "clearedSpans", Optional, u32),
          VELK_FIELD(AudioHealth, mediaMisses, "mediaMisses", Optional, u32),
          VELK_FIELD(AudioHealth, running, "running", Optional, flag),
          VELK_FIELD(AudioHealth, longestGapMs, "longestGapMs", Optional, u32),
          VELK_FIELD(AudioHealth, sinceCallbackMs, "sinceCallbackMs", Optional, u32),
          VELK_FIELD(AudioHealth, deviceCycles, "deviceCycles", Optional, u32),
          VELK_FIELD(AudioHealth, missedCycles, "missedCycles", Optional, u32),
      };
      // The one body that passes over keys it does not know.
      return body(o, fields, true);
    }
    case 6: {
      static const std::array<Field<AudioCable>, 3> fields = {
          VELK_FIELD(AudioCable, measurement, "measurement", Required, whole),
          VELK_FIELD(AudioCable, output, "output", Required, whole),
          VELK_FIELD(AudioCable, input, "input", Required, whole),
      };
      return body(o, fields);
    }
    case 7: {
      static const std::array<Field<GraphApplied>, 2> fields = {
          VELK_FIELD(GraphApplied, revision, "revision", Required, whole),
          VELK_FIELD(GraphApplied, beat, "beat", Required, nullable<number>),
      };
      return body(o, fields);
    }
    case 8: {
      static const std::array<Field<TransportState>, 7> fields = {
          VELK_FIELD(TransportState, playing, "playing", Required, flag),
          VELK_FIELD(TransportState, recording, "recording", Required, flag),
          VELK_FIELD(TransportState, beat, "beat", Required, number),
          VELK_FIELD(TransportState, loop, "loop", Required, read_optional_loop),
          VELK_FIELD(TransportState, metronome, "metronome", Required, flag),
          VELK_FIELD(TransportState, timeUs, "timeUs", Required, whole),
          VELK_FIELD(TransportState, generation, "generation", Required, whole),
      };
      return body(o, fields);
    }
    default: {
      static const std::array<Field<MetersLayout>, 2> fields = {
          VELK_FIELD(MetersLayout, layout, "layout", Required, whole),
          VELK_FIELD(MetersLayout, slots, "slots", Required, list<read_meter_slot>),
      };
      return body(o, fields);
    }
  }
}

}  // namespace velk::engine_protocol::messages::bodies
