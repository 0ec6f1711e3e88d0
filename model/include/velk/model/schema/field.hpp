#pragma once
// Field tags: every stored field of every entity kind, with its JSON name, the
// model version that introduced it per kind, and each kind's field order. The
// tag numbers and list orders are part of the stored format.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "velk/model/schema/kind.hpp"

namespace velk::model::schema {

enum class Field : std::uint8_t {
  Beat,
  Value,
  Type,
  Name,
  Order,
  Group,
  Gain,
  GainDb,
  Pan,
  SplitPan,
  PanLeft,
  PanRight,
  Muted,
  Print,
  Sends,
  TrackId,
  Placement,
  Length,
  Audio,
  Warp,
  WarpEnabled,
  FadeIn,
  FadeOut,
  FadeInSkew,
  FadeInSlope,
  FadeOutSkew,
  FadeOutSlope,
  AutoFadeIn,
  AutoFadeOut,
  EndKey,
  CrossfadeFrom,
  Transpose,
  Detune,
  Reversed,
  WarpMode,
  Timing,
  Take,
  ClipId,
  Pitch,
  Velocity,
  Start,
  Port,
  Clock,
  Offset,
  LoopOn,
  LoopStart,
  LoopEnd,
  End,
  Trims,
  Origin,
  Cut,
  Grid,
  Enabled,
  State,
  Params,
  SectionId,
  VersionId,
  Tempo,
  Numerator,
  Denominator,
  Key,
  ChordRoot,
  Chance,
  Condition,
  Repeat,
  LockTrig,
  HandNote,
  Spec,
  Chain,
  Maps,
  Labels,
  MacroCount,
  MacroKinds,
  Variations,
  VariationNames,
  Locks,
  Arp,
  Swing,
  Rows,
  Fill,
  Plays,
  Choke,
  PluginRole,
  Sample,
  Rhythm,
  Line,
  Overrides,
};
inline constexpr std::size_t kFieldCount = 87;

inline constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "beat",          "value",        "type",       "name",        "order",
    "group",         "gain",         "gainDb",     "pan",         "splitPan",
    "panLeft",       "panRight",     "muted",      "print",       "sends",
    "trackId",       "placement",    "length",     "audio",       "warp",
    "warpEnabled",   "fadeIn",       "fadeOut",    "fadeInSkew",  "fadeInSlope",
    "fadeOutSkew",   "fadeOutSlope", "autoFadeIn", "autoFadeOut", "endKey",
    "crossfadeFrom", "transpose",    "detune",     "reversed",    "warpMode",
    "timing",        "take",         "clipId",     "pitch",       "velocity",
    "start",         "port",         "clock",      "offset",      "loopOn",
    "loopStart",     "loopEnd",      "end",        "trims",       "origin",
    "cut",           "grid",         "enabled",    "state",       "params",
    "sectionId",     "versionId",    "tempo",      "numerator",   "denominator",
    "key",           "chordRoot",    "chance",     "condition",   "repeat",
    "lockTrig",      "handNote",     "spec",       "chain",       "maps",
    "labels",        "macroCount",   "macroKinds", "variations",  "variationNames",
    "locks",         "arp",          "swing",      "rows",        "fill",
    "plays",         "choke",        "pluginRole", "sample",      "rhythm",
    "line",          "overrides",
};

// The JSON name ("fadeInSkew").
constexpr std::string_view name(Field f) noexcept {
  return kFieldNames[static_cast<std::size_t>(f)];
}
std::optional<Field> Field_from_name(std::string_view name) noexcept;

// The model version that introduced the field for the kind (at least 1); for a
// pair the kind does not hold, the fallback of the field's family.
std::uint32_t version(Field f, Kind k) noexcept;
// True when the kind holds the field.
bool holds(Kind k, Field f) noexcept;
// The kind's fields in their order.
std::span<const Field> fields_of(Kind k) noexcept;
// The position of the field in the kind's list, or nothing.
std::optional<std::size_t> position(Kind k, Field f) noexcept;
// Fields whose patches carry entries of a map rather than one value.
bool is_map_field(Field f) noexcept;
// The model version that introduced the kind.
std::uint32_t kind_version(Kind k) noexcept;

}  // namespace velk::model::schema
