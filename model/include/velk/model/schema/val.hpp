#pragma once
// Field values, patch values and patches. The order of Val's alternatives is
// part of the format; payloads over 24 bytes are shared so a value stays small.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/json/js_map.hpp"
#include "velk/model/schema/arp.hpp"
#include "velk/model/schema/chord.hpp"
#include "velk/model/schema/clip_keys.hpp"
#include "velk/model/schema/field.hpp"
#include "velk/model/schema/harmony.hpp"
#include "velk/model/schema/melody.hpp"
#include "velk/model/schema/rows.hpp"
#include "velk/model/schema/timing.hpp"
#include "velk/model/schema/trig.hpp"
#include "velk/model/schema/values.hpp"
#include "velk/model/schema/warp.hpp"

namespace velk::model::schema {

enum class ValTag : std::uint8_t {
  Null,
  Bool,
  Number,
  Str,
  Text,
  TrackType,
  Placement,
  Audio,
  Warp,
  WarpMode,
  Timing,
  Mapping,
  Key,
  Chord,
  Condition,
  Repeat,
  Arp,
  Rhythm,
  TimeKey,
  Trim,
  List,
  LineStep,
  MacroKind,
  Variation,
  Fill,
  KeyRange,
  Sample,
  PluginState,
  PluginRole,
};

struct Val {
  using Variant = std::variant<std::monostate,                     // Null
                               bool,                               // Bool
                               double,                             // Number
                               Str,                                // Str
                               json::Text,                         // Text
                               TrackType,                          // TrackType
                               Placement,                          // Placement
                               Shared<Audio>,                      // Audio
                               Shared<warp::Warp>,                 // Warp
                               warp::WarpMode,                     // WarpMode
                               Shared<timing::TimingEntry>,        // Timing
                               Mapping,                            // Mapping
                               harmony::Key,                       // Key
                               Shared<harmony::chord::ChordSpec>,  // Chord
                               trig::Condition,                    // Condition
                               trig::Repeat,                       // Repeat
                               Shared<harmony::arp::Arp>,          // Arp
                               harmony::melody::Rhythm,            // Rhythm
                               Shared<clip_keys::TimeKey>,         // TimeKey
                               Shared<clip_keys::Trim>,            // Trim
                               Shared<std::vector<Str>>,           // List
                               harmony::melody::LineEntry,         // LineStep
                               MacroKind,                          // MacroKind
                               Shared<VariationData>,              // Variation
                               rows::ClipFill,                     // Fill
                               KeyRange,                           // KeyRange
                               Sample,                             // Sample
                               Shared<PluginState>,                // PluginState
                               PluginRole>;                        // PluginRole
  Variant v;

  Val() noexcept = default;
  template <class T>
  requires std::is_constructible_v<Variant, T&&> Val(T&& x)
      : v(std::forward<T>(x)) {}  // NOLINT(google-explicit-constructor)

  ValTag tag() const noexcept { return static_cast<ValTag>(v.index()); }
  bool is_null() const noexcept { return v.index() == 0; }
  template <class T>
  const T* get() const noexcept {
    return std::get_if<T>(&v);
  }

  json::Json to_json() const;
  // The payload of a Str value; a new empty shared text for any other variant.
  Str str() const;
};
static_assert(std::variant_size_v<Val::Variant> == 29);
static_assert(sizeof(Val) <= 32);
static_assert(std::is_same_v<std::variant_alternative_t<9, Val::Variant>, warp::WarpMode>);
static_assert(
    std::is_same_v<std::variant_alternative_t<21, Val::Variant>, harmony::melody::LineEntry>);
static_assert(std::is_same_v<std::variant_alternative_t<28, Val::Variant>, PluginRole>);

// A single value, or the entries of a map-valued field (nothing = remove).
using PatchMap = json::JsMap<json::Text, std::optional<Val>>;
struct PatchValue {
  std::variant<Val, PatchMap> v;
  bool is_map() const noexcept { return v.index() == 1; }
  const Val* value() const noexcept { return std::get_if<Val>(&v); }
  const PatchMap* map() const noexcept { return std::get_if<PatchMap>(&v); }
  // A single value's JSON, or an object of the entries with null for removals.
  json::Json to_json() const;
};

// The fields one patch operation sets on one entity, kept in the kind's
// field order whatever order they were set in.
class Patch {
 public:
  using Pair = std::pair<Field, PatchValue>;

  void set(Kind kind, Field field, PatchValue value);
  const PatchValue* get(Field field) const noexcept;
  const std::vector<Pair>& pairs() const noexcept { return pairs_; }
  bool empty() const noexcept { return pairs_.empty(); }
  std::size_t size() const noexcept { return pairs_.size(); }
  // An object of the pairs in order, keyed by the fields' JSON names.
  json::Json to_json() const;

 private:
  std::vector<Pair> pairs_;
};

}  // namespace velk::model::schema
