#pragma once
// Nested values of entities: track types, placements, audio descriptions,
// processors, plug-in states, samples, mappings, rack extras.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/base/box.hpp"
#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/id.hpp"
#include "velk/model/json/js_map.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/json/value.hpp"
#include "velk/model/schema/builtin.hpp"
#include "velk/model/schema/clip_loop.hpp"
#include "velk/model/schema/keys.hpp"

namespace velk::model::schema {

struct TrackType {
  struct Audio {
    friend bool operator==(const Audio&, const Audio&) = default;
  };
  struct Midi {
    friend bool operator==(const Midi&, const Midi&) = default;
  };
  struct Hardware {
    json::Text port;
    std::uint8_t channel = 0;
    friend bool operator==(const Hardware&, const Hardware&) = default;
  };
  struct Group {
    friend bool operator==(const Group&, const Group&) = default;
  };
  struct Return {
    friend bool operator==(const Return&, const Return&) = default;
  };
  struct Master {
    friend bool operator==(const Master&, const Master&) = default;
  };
  std::variant<Audio, Midi, Hardware, Group, Return, Master> v;

  TrackType();  // audio
  TrackType(Audio a) : v(a) {}
  TrackType(Midi m) : v(m) {}
  TrackType(Hardware h) : v(std::move(h)) {}
  TrackType(Group g) : v(g) {}
  TrackType(Return r) : v(r) {}
  TrackType(Master m) : v(m) {}

  // "audio", "midi", "hardware", "group", "return", "master".
  std::string_view name() const noexcept;
  json::Json to_json() const;
  friend bool operator==(const TrackType&, const TrackType&) = default;
};

struct Placement {
  struct Arrangement {
    double start = 0;
    friend bool operator==(const Arrangement&, const Arrangement&) = default;
  };
  struct Session {
    id::SceneId scene_id;
    friend bool operator==(const Session&, const Session&) = default;
  };
  struct Version {
    id::VersionId version_id;
    double start = 0;
    friend bool operator==(const Version&, const Version&) = default;
  };
  std::variant<Arrangement, Session, Version> v;

  Placement();  // an arrangement placement at beat 0
  Placement(Arrangement a) : v(a) {}
  Placement(Session s) : v(std::move(s)) {}
  Placement(Version ver) : v(std::move(ver)) {}

  // The start beat of an arrangement or version placement; none in a scene.
  std::optional<double> start() const noexcept;
  // Moves the start of an arrangement or version placement; a scene stays.
  void shift(double by) noexcept;
  void set_start(double s) noexcept;
  json::Json to_json() const;
  friend bool operator==(const Placement&, const Placement&) = default;
};

struct AudioSize {
  std::uint64_t frames = 0;
  double rate = 0;
  friend bool operator==(const AudioSize&, const AudioSize&) = default;
};

struct Audio {
  Str hash;
  std::uint64_t offset = 0;
  std::optional<AudioSize> size;
  // {"hash", "offset"} then "frames" and "rate" when the size is set.
  json::Json to_json() const;
  friend bool operator==(const Audio&, const Audio&) = default;
};

struct ImportedSource {
  Str hash;
  json::Text name;
  double sample_rate = 0;
  std::uint16_t bits = 0;
  std::uint16_t channels = 0;
  json::Json to_json() const;
  friend bool operator==(const ImportedSource&, const ImportedSource&) = default;
};

enum class PluginRole : std::uint8_t { Instrument, Effect };
constexpr std::string_view name(PluginRole r) noexcept {
  return r == PluginRole::Instrument ? "instrument" : "effect";
}

enum class PluginFormat : std::uint8_t { Vst3, Au };

struct Processor {
  struct BuiltinKind {
    Builtin kind = Builtin::Eq;
    friend bool operator==(const BuiltinKind&, const BuiltinKind&) = default;
  };
  struct Plugin {
    PluginFormat format = PluginFormat::Vst3;
    json::Text uid;
    std::optional<PluginRole> role;
    friend bool operator==(const Plugin&, const Plugin&) = default;
  };
  struct Rack {
    friend bool operator==(const Rack&, const Rack&) = default;
  };
  std::variant<BuiltinKind, Plugin, Rack> v;

  Processor();  // a rack
  Processor(BuiltinKind b) : v(b) {}
  Processor(Plugin p) : v(std::move(p)) {}
  Processor(Rack r) : v(r) {}

  bool is_rack() const noexcept { return std::holds_alternative<Rack>(v); }
  const Builtin* builtin() const noexcept;
  // A built-in parameter that was added in model version 12.
  bool later_param(const json::Text& param) const;
  json::Json to_json() const;
  friend bool operator==(const Processor&, const Processor&) = default;
};

struct Mapping {
  std::uint8_t slot = 1;  // "macro"
  double min = 0;
  double max = 1;
  json::Json to_json() const;  // {"macro", "min", "max"}
  friend bool operator==(const Mapping&, const Mapping&) = default;
};

struct KeyRange {
  std::uint8_t low = 0;
  std::uint8_t high = 127;
  json::Json to_json() const;  // {"low", "high"}
  friend bool operator==(const KeyRange&, const KeyRange&) = default;
};

struct Sample {
  Str hash;
  json::Text name;
  json::Json to_json() const;  // {"hash", "name"}
  friend bool operator==(const Sample&, const Sample&) = default;
};

struct PluginState {
  Str hash;
  // Cleared parameters, ascending by name, each with the change ids that saw it.
  std::map<json::Text, Shared<std::vector<Str>>> cleared;
  json::JsMap<json::Text, double> base;

  // The bare hash when nothing is cleared and there is no base; else an object.
  json::Json to_json() const;
  friend bool operator==(const PluginState& a, const PluginState& b);
};

struct VariationData {
  Str order;
  json::JsMap<MacroSlot, double> values;
  json::Json to_json() const;  // {"order", "values"}
  friend bool operator==(const VariationData&, const VariationData&) = default;
};

// A variation as views show it: its data and its name ("Variation" when unnamed).
struct Variation {
  VariationData data;
  json::Text name;
};

// The macro and variation settings of a rack device, held only while they
// differ from the defaults (8 macros, no kinds, no variations).
struct RackExtras {
  std::uint8_t macro_count = 8;
  json::JsMap<MacroSlot, MacroKind> macro_kinds;
  json::JsMap<id::VariationId, VariationData> variations;
  json::JsMap<id::VariationId, json::Text> variation_names;

  bool is_default() const noexcept {
    return macro_count == 8 && macro_kinds.empty() && variations.empty() && variation_names.empty();
  }
  friend bool operator==(const RackExtras&, const RackExtras&) = default;
};

// An optional shared id as JSON: the string, or null.
json::Json opt(const std::optional<Str>& s);

}  // namespace velk::model::schema
