#pragma once
// Structured keys of map-valued fields: parameter references, macro slots and
// envelope targets, with their key texts and readers.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <variant>

#include "velk/model/id.hpp"
#include "velk/model/json/js_map.hpp"
#include "velk/model/json/text.hpp"

namespace velk::model::schema {

// A named parameter of a device. A rack's macro is referenced by the macro
// slot's decimal number as `param`.
struct ParamRef {
  id::DeviceId device;
  json::Text param;

  static ParamRef make(id::DeviceId device, std::string_view param);
  static ParamRef macro_of(const id::DeviceId& device, std::uint8_t slot);
  // The device id, "/", the parameter name.
  json::Text text() const;
  // The text before the first "/" must be an allocated id; the rest (which may
  // hold further "/") is the name, 1 to 200 characters.
  static std::optional<ParamRef> parse(const json::Text& key);

  friend bool operator==(const ParamRef&, const ParamRef&) noexcept = default;
};
inline json::Text key_text(const ParamRef& p) { return p.text(); }

// The number of a rack macro; valid slots are 1 to 16.
struct MacroSlot {
  std::uint8_t slot = 1;

  // Exactly the texts "1" to "16".
  static std::optional<MacroSlot> of_key(const json::Text& key);
  friend bool operator==(const MacroSlot&, const MacroSlot&) noexcept = default;
  friend auto operator<=>(const MacroSlot&, const MacroSlot&) noexcept = default;
};
inline json::Text key_text(const MacroSlot& s) { return json::decimal_key_text(s.slot); }

enum class MacroKind : std::uint8_t { Knob, Button };
constexpr std::string_view name(MacroKind k) noexcept {
  return k == MacroKind::Knob ? "knob" : "button";
}

// What an automation envelope drives.
struct EnvelopeTarget {
  struct TrackVolume {
    id::TrackId track;
    friend bool operator==(const TrackVolume&, const TrackVolume&) noexcept = default;
  };
  struct TrackPan {
    id::TrackId track;
    friend bool operator==(const TrackPan&, const TrackPan&) noexcept = default;
  };
  struct TrackPanLeft {
    id::TrackId track;
    friend bool operator==(const TrackPanLeft&, const TrackPanLeft&) noexcept = default;
  };
  struct TrackPanRight {
    id::TrackId track;
    friend bool operator==(const TrackPanRight&, const TrackPanRight&) noexcept = default;
  };
  struct Send {
    id::TrackId track;
    id::TrackId to;
    friend bool operator==(const Send&, const Send&) noexcept = default;
  };
  struct Param {
    ParamRef param;
    friend bool operator==(const Param&, const Param&) noexcept = default;
  };
  std::variant<TrackVolume, TrackPan, TrackPanLeft, TrackPanRight, Send, Param> v;

  json::Text text() const;
  static std::optional<EnvelopeTarget> parse(const json::Text& key);
  friend bool operator==(const EnvelopeTarget&, const EnvelopeTarget&) noexcept = default;
};
inline json::Text key_text(const EnvelopeTarget& t) { return t.text(); }

// The address of an envelope; the arrangement is its only owner.
struct EnvelopeAddress {
  struct Arrangement {
    EnvelopeTarget target;
    friend bool operator==(const Arrangement&, const Arrangement&) noexcept = default;
  };
  std::variant<Arrangement> v;

  const EnvelopeTarget& target() const noexcept { return std::get<Arrangement>(v).target; }

  // The address as it refers to a duplicated track: the source track becomes
  // the new track, copied devices their copies. Ids are shared, not rebuilt.
  EnvelopeAddress copied(const id::TrackId& source, const id::TrackId& copy,
                         const std::map<id::DeviceId, id::DeviceId>& devices) const;
  friend bool operator==(const EnvelopeAddress&, const EnvelopeAddress&) noexcept = default;
};

// True when an equal reference (same device bytes, same name units) is listed.
template <class Range>
bool contains_ref(const Range& refs, const ParamRef& p) {
  for (const ParamRef& r : refs) {
    if (r == p) return true;
  }
  return false;
}

}  // namespace velk::model::schema
