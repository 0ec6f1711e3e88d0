// Devices, their processors, racks and files.

#include <array>
#include <velk/base/overloaded.hpp>
#include <velk/engine_protocol/messages/graph.hpp>

#include "json/record.hpp"

namespace velk::engine_protocol::messages {

namespace bj = boost::json;
using namespace json::record;

namespace {

constexpr std::array<std::string_view, 2> kPluginFormats = {"vst3", "au"};
constexpr std::array<std::string_view, 12> kBuiltinTypes = {
    "eq",    "compressor", "limiter", "utility", "saturator", "clipper",
    "delay", "reverb",     "drums",   "sampler", "synth",     "transientShaper"};

}  // namespace

std::string_view name(PluginFormat f) { return kPluginFormats[static_cast<std::size_t>(f)]; }
std::string_view name(BuiltinType t) { return kBuiltinTypes[static_cast<std::size_t>(t)]; }

void write_json(json::Writer& w, const Blob& x) {
  w.begin_object();
  w.key("hash");
  w.string(x.hash);
  w.key("path");
  w.string(x.path);
  w.end_object();
}

void write_json(json::Writer& w, const Processor& x) {
  w.begin_object();
  w.key("kind");
  std::visit(base::overloaded{
                 [&](const Processor::Plugin& p) {
                   w.string("plugin");
                   w.key("format");
                   w.string(name(p.format));
                   w.key("uid");
                   w.string(p.uid);
                 },
                 [&](const Processor::Builtin& b) {
                   w.string("builtin");
                   w.key("type");
                   w.string(name(b.type));
                 },
             },
             x.v);
  w.end_object();
}

void write_json(json::Writer& w, const DeviceNode& x) {
  w.begin_object();
  w.key("id");
  w.string(x.id);
  w.key("processor");
  write_json(w, x.processor);
  w.key("enabled");
  w.boolean(x.enabled);
  w.key("params");
  w.begin_object();
  for (const auto& [k, value] : x.params) {
    w.key(k);
    w.real(value);
  }
  w.end_object();
  w.key("state");
  if (x.state) {
    write_json(w, *x.state);
  } else {
    w.null();
  }
  if (x.sample) {
    w.key("sample");
    write_json(w, *x.sample);
  }
  if (x.stateGeneration != 0) {
    w.key("stateGeneration");
    w.uint(x.stateGeneration);
  }
  if (!x.envelopes.empty()) {
    w.key("envelopes");
    w.begin_array();
    for (const auto& e : x.envelopes) write_json(w, e);
    w.end_array();
  }
  w.end_object();
}

void write_json(json::Writer& w, const RackChain& x) {
  w.begin_object();
  w.key("id");
  w.string(x.id);
  w.key("devices");
  w.string_array(x.devices);
  if (x.key) {
    w.key("key");
    w.begin_object();
    w.key("low");
    w.uint(x.key->low);
    w.key("high");
    w.uint(x.key->high);
    w.end_object();
  }
  if (x.plays) {
    w.key("plays");
    w.uint(*x.plays);
  }
  if (x.choke) {
    w.key("choke");
    w.uint(*x.choke);
  }
  w.end_object();
}

void write_json(json::Writer& w, const RackNode& x) {
  w.begin_object();
  w.key("id");
  w.string(x.id);
  if (x.allNotes) {
    w.key("allNotes");
    w.boolean(true);
  }
  w.key("chains");
  w.begin_array();
  for (const auto& c : x.chains) write_json(w, c);
  w.end_array();
  w.end_object();
}

// ---- Readers ----

json::Result<Blob> read_blob(const bj::value& v) {
  static const std::array<Field<Blob>, 2> fields = {
      VELK_FIELD(Blob, hash, "hash", Required, text),
      VELK_FIELD(Blob, path, "path", Required, text),
  };
  return read(v, fields, "struct Blob");
}

json::Result<std::optional<Blob>> read_optional_blob(const bj::value& v) {
  return nullable<read_blob>(v);
}

json::Result<PluginFormat> read_plugin_format(const bj::value& v) {
  return read_enum<PluginFormat>(v, kPluginFormats);
}

namespace {

json::Result<BuiltinType> read_builtin_type(const bj::value& v) {
  return read_enum<BuiltinType>(v, kBuiltinTypes);
}

json::Result<KeyRange> read_key_range(const bj::value& v) {
  static const std::array<Field<KeyRange>, 2> fields = {
      VELK_FIELD(KeyRange, low, "low", Required, u8),
      VELK_FIELD(KeyRange, high, "high", Required, u8),
  };
  return read(v, fields, "struct KeyRange");
}

json::Result<RackChain> read_rack_chain(const bj::value& v) {
  static const std::array<Field<RackChain>, 5> fields = {
      VELK_FIELD(RackChain, id, "id", Required, text),
      VELK_FIELD(RackChain, devices, "devices", Required, texts),
      VELK_FIELD(RackChain, key, "key", Optional, nullable<read_key_range>),
      VELK_FIELD(RackChain, plays, "plays", Optional, nullable<u8>),
      VELK_FIELD(RackChain, choke, "choke", Optional, nullable<u8>),
  };
  return read(v, fields, "struct RackChain");
}

json::Result<RackNode> read_rack(const bj::value& v) {
  static const std::array<Field<RackNode>, 3> fields = {
      VELK_FIELD(RackNode, id, "id", Required, text),
      VELK_FIELD(RackNode, allNotes, "allNotes", Optional, flag),
      VELK_FIELD(RackNode, chains, "chains", Required, read_rack_chains),
  };
  return read(v, fields, "struct RackNode");
}

}  // namespace

json::Result<std::optional<KeyRange>> read_optional_key_range(const bj::value& v) {
  return nullable<read_key_range>(v);
}

json::Result<std::vector<RackChain>> read_rack_chains(const bj::value& v) {
  return list<read_rack_chain>(v);
}

json::Result<std::vector<RackNode>> read_racks(const bj::value& v) { return list<read_rack>(v); }

json::Result<Processor> read_processor(const bj::value& v) {
  VELK_TRY(auto tag, read_tag(v, "internally tagged enum Processor", {"plugin", "builtin"}));
  const auto& o = v.get_object();
  if (tag == 0) {
    static const std::array<Field<Processor::Plugin>, 2> fields = {
        VELK_FIELD(Processor::Plugin, format, "format", Required, read_plugin_format),
        VELK_FIELD(Processor::Plugin, uid, "uid", Required, text),
    };
    Processor::Plugin p;
    VELK_TRY_VOID(read_fields(o, fields, p, "kind"));
    return Processor{p};
  }
  static const std::array<Field<Processor::Builtin>, 1> fields = {
      VELK_FIELD(Processor::Builtin, type, "type", Required, read_builtin_type),
  };
  Processor::Builtin b;
  VELK_TRY_VOID(read_fields(o, fields, b, "kind"));
  return Processor{b};
}

json::Result<DeviceNode> read_device(const bj::value& v) {
  static const std::array<Field<DeviceNode>, 8> fields = {
      VELK_FIELD(DeviceNode, id, "id", Required, text),
      VELK_FIELD(DeviceNode, processor, "processor", Required, read_processor),
      VELK_FIELD(DeviceNode, enabled, "enabled", Required, flag),
      VELK_FIELD(DeviceNode, params, "params", Required, json::params),
      VELK_FIELD(DeviceNode, state, "state", Required, read_optional_blob),
      VELK_FIELD(DeviceNode, sample, "sample", Optional, read_optional_blob),
      VELK_FIELD(DeviceNode, stateGeneration, "stateGeneration", Optional, u64),
      VELK_FIELD(DeviceNode, envelopes, "envelopes", Optional, read_param_envelopes),
  };
  return read(v, fields, "struct DeviceNode");
}

}  // namespace velk::engine_protocol::messages
