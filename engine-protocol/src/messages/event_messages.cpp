// Bodies of the recording, plug-in, device, editor, error, crash and render
// messages.

#include <array>

#include "json/record.hpp"
#include "messages/message_bodies.hpp"

namespace velk::engine_protocol::messages {

namespace {

constexpr std::array<std::string_view, 3> kFailureReasons = {"load-failed", "crash", "hang"};
constexpr std::array<std::string_view, 4> kDeviceStatuses = {"loading", "ready", "failed",
                                                             "missing"};
constexpr std::array<std::string_view, 3> kTargetKinds = {"track", "clip", "device"};

}  // namespace

std::string_view name(FailureReason r) { return kFailureReasons[static_cast<std::size_t>(r)]; }
std::string_view name(DeviceStatusKind k) { return kDeviceStatuses[static_cast<std::size_t>(k)]; }
std::string_view name(TargetKind k) { return kTargetKinds[static_cast<std::size_t>(k)]; }

namespace bodies {

namespace bj = boost::json;
using namespace json::record;

namespace {

json::Result<std::uint8_t> pitch(const bj::value& v) { return u8(v); }

json::Result<TakeResult> read_take_result(const bj::value& v) {
  VELK_TRY(auto tag, read_tag(v, "internally tagged enum TakeResult", {"audio", "midi"}));
  const auto& o = v.get_object();
  if (tag == 0) {
    static const std::array<Field<AudioTakeResult>, 2> fields = {
        VELK_FIELD(AudioTakeResult, input, "input", Required, whole),
        VELK_FIELD(AudioTakeResult, file, "file", Required, read_take_file),
    };
    AudioTakeResult a;
    VELK_TRY_VOID(read_fields(o, fields, a, "kind"));
    return TakeResult{std::move(a)};
  }
  static const std::array<Field<MidiTakeResult>, 3> fields = {
      VELK_FIELD(MidiTakeResult, input, "input", Required, whole),
      VELK_FIELD(MidiTakeResult, file, "file", Required, text),
      VELK_FIELD(MidiTakeResult, notes, "notes", Required, read_take_notes),
  };
  MidiTakeResult m;
  VELK_TRY_VOID(read_fields(o, fields, m, "kind"));
  return TakeResult{std::move(m)};
}

json::Result<CrashStack> read_crash_stack(const bj::value& v) {
  static const std::array<Field<CrashStack>, 2> fields = {
      VELK_FIELD(CrashStack, module, "module", Required, text),
      VELK_FIELD(CrashStack, offsets, "offsets", Required, list<u32>),
  };
  return read(v, fields, "struct CrashStack");
}

json::Result<Crash> read_crash_value(const bj::value& v) {
  if (!v.is_object()) return std::unexpected(json::invalid_type(v, "struct Crash"));
  return read_crash(v.get_object(), {});
}

json::Result<FailureReason> read_reason(const bj::value& v) {
  return read_enum<FailureReason>(v, kFailureReasons);
}

json::Result<DeviceStatusKind> read_status(const bj::value& v) {
  return read_enum<DeviceStatusKind>(v, kDeviceStatuses);
}

json::Result<TargetKind> read_target_kind(const bj::value& v) {
  return read_enum<TargetKind>(v, kTargetKinds);
}

json::Result<PluginInfo> read_plugin_info(const bj::value& v) {
  static const std::array<Field<PluginInfo>, 10> fields = {
      VELK_FIELD(PluginInfo, format, "format", Required, read_plugin_format),
      VELK_FIELD(PluginInfo, uid, "uid", Required, text),
      VELK_FIELD(PluginInfo, name, "name", Required, text),
      VELK_FIELD(PluginInfo, vendor, "vendor", Required, text),
      VELK_FIELD(PluginInfo, version, "version", Required, text),
      VELK_FIELD(PluginInfo, instrument, "instrument", Required, flag),
      VELK_FIELD(PluginInfo, file, "file", Required, text),
      VELK_FIELD(PluginInfo, category, "category", Required, text),
      VELK_FIELD(PluginInfo, inputs, "inputs", Required, json::nullable_int),
      VELK_FIELD(PluginInfo, outputs, "outputs", Required, json::nullable_int),
  };
  return read(v, fields, "struct PluginInfo");
}

json::Result<PluginFailure> read_plugin_failure(const bj::value& v) {
  static const std::array<Field<PluginFailure>, 5> fields = {
      VELK_FIELD(PluginFailure, format, "format", Required, read_plugin_format),
      VELK_FIELD(PluginFailure, file, "file", Required, text),
      VELK_FIELD(PluginFailure, name, "name", Required, text),
      VELK_FIELD(PluginFailure, reason, "reason", Required, read_reason),
      VELK_FIELD(PluginFailure, message, "message", Required, text),
  };
  return read(v, fields, "struct PluginFailure");
}

json::Result<ConvertedParam> read_converted(const bj::value& v) {
  static const std::array<Field<ConvertedParam>, 3> fields = {
      VELK_FIELD(ConvertedParam, id, "id", Required, text),
      VELK_FIELD(ConvertedParam, value, "value", Required, number),
      VELK_FIELD(ConvertedParam, text, "text", Required, text),
  };
  return read(v, fields, "struct ConvertedParam");
}

json::Result<ErrorTarget> read_target(const bj::value& v) {
  static const std::array<Field<ErrorTarget>, 2> fields = {
      VELK_FIELD(ErrorTarget, kind, "kind", Required, read_target_kind),
      VELK_FIELD(ErrorTarget, id, "id", Required, text),
  };
  return read(v, fields, "struct ErrorTarget");
}

json::Result<ReadFailures> read_read_failures(const bj::value& v) {
  static const std::array<Field<ReadFailures>, 2> fields = {
      VELK_FIELD(ReadFailures, track, "track", Required, text),
      VELK_FIELD(ReadFailures, count, "count", Required, whole),
  };
  return read(v, fields, "struct ReadFailures");
}

json::Result<RenderStages> read_stages(const bj::value& v) {
  static const std::array<Field<RenderStages>, 3> fields = {
      VELK_FIELD(RenderStages, dspMs, "dspMs", Required, number),
      VELK_FIELD(RenderStages, levelsMs, "levelsMs", Required, number),
      VELK_FIELD(RenderStages, encodeMs, "encodeMs", Required, number),
  };
  return read(v, fields, "struct RenderStages");
}

}  // namespace

json::Result<Crash> read_crash(const bj::object& o, std::string_view tag) {
  static const std::array<Field<Crash>, 5> fields = {
      VELK_FIELD(Crash, generation, "generation", Optional, nullable<text>),
      VELK_FIELD(Crash, stack, "stack", Optional, nullable<read_crash_stack>),
      VELK_FIELD(Crash, signal, "signal", Required, text),
      VELK_FIELD(Crash, device, "device", Required, nullable<text>),
      VELK_FIELD(Crash, exception, "exception", Optional, nullable<text>),
  };
  Crash c;
  VELK_TRY_VOID(read_fields(o, fields, c, tag));
  return c;
}

json::Result<EngineMessage> read_events(std::size_t type_index, const bj::object& o) {
  switch (type_index) {
    case 10: {
      static const std::array<Field<RecordProgress>, 5> fields = {
          VELK_FIELD(RecordProgress, recording, "recording", Required, whole),
          VELK_FIELD(RecordProgress, start, "start", Required, number),
          VELK_FIELD(RecordProgress, end, "end", Required, number),
          VELK_FIELD(RecordProgress, levels, "levels", Required, list<single>),
          VELK_FIELD(RecordProgress, pitches, "pitches", Required, list<list<pitch>>),
      };
      return body(o, fields);
    }
    case 11: {
      static const std::array<Field<RecordStarted>, 4> fields = {
          VELK_FIELD(RecordStarted, recording, "recording", Required, whole),
          VELK_FIELD(RecordStarted, beat, "beat", Required, number),
          VELK_FIELD(RecordStarted, timeUs, "timeUs", Required, whole),
          VELK_FIELD(RecordStarted, generation, "generation", Required, whole),
      };
      return body(o, fields);
    }
    case 12: {
      static const std::array<Field<RecordTake>, 5> fields = {
          VELK_FIELD(RecordTake, recording, "recording", Required, whole),
          VELK_FIELD(RecordTake, take, "take", Required, whole),
          VELK_FIELD(RecordTake, start, "start", Required, nullable<number>),
          VELK_FIELD(RecordTake, length, "length", Required, nullable<number>),
          VELK_FIELD(RecordTake, results, "results", Required, list<read_take_result>),
      };
      return body(o, fields);
    }
    case 13: {
      static const std::array<Field<RecordEnded>, 3> fields = {
          VELK_FIELD(RecordEnded, recording, "recording", Required, whole),
          VELK_FIELD(RecordEnded, takes, "takes", Required, whole),
          VELK_FIELD(RecordEnded, error, "error", Required, nullable<text>),
      };
      return body(o, fields);
    }
    case 14: {
      static const std::array<Field<PluginsProgress>, 5> fields = {
          VELK_FIELD(PluginsProgress, scanCrash, "scanCrash", Optional, nullable<read_crash_value>),
          VELK_FIELD(PluginsProgress, done, "done", Required, whole),
          VELK_FIELD(PluginsProgress, total, "total", Required, whole),
          VELK_FIELD(PluginsProgress, current, "current", Required, nullable<text>),
          VELK_FIELD(PluginsProgress, scanHangMs, "scanHangMs", Optional, nullable<u64>),
      };
      return body(o, fields);
    }
    case 15: {
      static const std::array<Field<PluginsList>, 2> fields = {
          VELK_FIELD(PluginsList, plugins, "plugins", Required, list<read_plugin_info>),
          VELK_FIELD(PluginsList, failures, "failures", Required, list<read_plugin_failure>),
      };
      return body(o, fields);
    }
    case 16: {
      static const std::array<Field<DeviceStatus>, 4> fields = {
          VELK_FIELD(DeviceStatus, device, "device", Required, text),
          VELK_FIELD(DeviceStatus, status, "status", Required, read_status),
          VELK_FIELD(DeviceStatus, latency, "latency", Required, whole),
          VELK_FIELD(DeviceStatus, error, "error", Required, nullable<text>),
      };
      return body(o, fields);
    }
    case 17: {
      static const std::array<Field<DeviceParams>, 2> fields = {
          VELK_FIELD(DeviceParams, device, "device", Required, text),
          VELK_FIELD(DeviceParams, params, "params", Required, read_param_infos),
      };
      return body(o, fields);
    }
    case 18: {
      static const std::array<Field<DeviceParam>, 2> fields = {
          VELK_FIELD(DeviceParam, device, "device", Required, text),
          VELK_FIELD(DeviceParam, params, "params", Required, json::params),
      };
      return body(o, fields);
    }
    case 19: {
      static const std::array<Field<DeviceConverted>, 2> fields = {
          VELK_FIELD(DeviceConverted, device, "device", Required, text),
          VELK_FIELD(DeviceConverted, params, "params", Required, list<read_converted>),
      };
      return body(o, fields);
    }
    case 20: {
      static const std::array<Field<DeviceState>, 6> fields = {
          VELK_FIELD(DeviceState, device, "device", Required, text),
          VELK_FIELD(DeviceState, state, "state", Required, read_blob),
          VELK_FIELD(DeviceState, revision, "revision", Optional, nullable<u64>),
          VELK_FIELD(DeviceState, baseState, "baseState", Optional, nullable<text>),
          VELK_FIELD(DeviceState, baseParams, "baseParams", Optional, number_map),
          VELK_FIELD(DeviceState, base, "base", Optional, number_map),
      };
      return body(o, fields);
    }
    case 21: {
      static const std::array<Field<EditorState>, 2> fields = {
          VELK_FIELD(EditorState, device, "device", Required, text),
          VELK_FIELD(EditorState, open, "open", Required, flag),
      };
      return body(o, fields);
    }
    case 22: {
      static const std::array<Field<EngineErrorEvent>, 3> fields = {
          VELK_FIELD(EngineErrorEvent, code, "code", Required, text),
          VELK_FIELD(EngineErrorEvent, message, "message", Required, text),
          VELK_FIELD(EngineErrorEvent, target, "target", Required, nullable<read_target>),
      };
      return body(o, fields);
    }
    case 23: {
      VELK_TRY(auto crash, read_crash(o, "type"));
      return EngineMessage{std::move(crash)};
    }
    case 24: {
      static const std::array<Field<RenderProgress>, 2> fields = {
          VELK_FIELD(RenderProgress, render, "render", Required, whole),
          VELK_FIELD(RenderProgress, done, "done", Required, number),
      };
      return body(o, fields);
    }
    default: {
      static const std::array<Field<RenderDone>, 8> fields = {
          VELK_FIELD(RenderDone, render, "render", Required, whole),
          VELK_FIELD(RenderDone, peak, "peak", Required, number),
          VELK_FIELD(RenderDone, gain, "gain", Required, number),
          VELK_FIELD(RenderDone, rms, "rms", Required, number),
          VELK_FIELD(RenderDone, clipped, "clipped", Required, whole),
          VELK_FIELD(RenderDone, readFailures, "readFailures", Required, list<read_read_failures>),
          VELK_FIELD(RenderDone, silentSamplers, "silentSamplers", Required, texts),
          VELK_FIELD(RenderDone, stages, "stages", Optional, read_stages),
      };
      return body(o, fields);
    }
  }
}

}  // namespace bodies

}  // namespace velk::engine_protocol::messages
