#pragma once
// Clip keys: a MIDI clip's keyed values, each with the change that set it, and
// the trims that moved its edges, held as deltas so that concurrent trims add
// up. The clip's plain values are derived from them.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/json/value.hpp"
#include "velk/model/schema/values.hpp"

namespace velk::model::clip_keys {

struct TimeKey {
  double value = 0;
  Shared<std::vector<json::Text>> over;  // trim keys already counted; null = empty
  std::optional<Str> at;                 // the change that set the key

  static TimeKey plain(double value = 0) { return TimeKey{value, nullptr, std::nullopt}; }
  bool is_plain() const noexcept { return (!over || over->empty()) && !at; }
  bool counts(const json::Text& trim_key) const noexcept;  // listed in `over`
  // A bare number when plain; else {"beat", "over" (when not empty), "at" (when set)}.
  json::Json to_json() const;
  friend bool operator==(const TimeKey& a, const TimeKey& b);
};

struct Trim {
  bool left = false;  // the start edge; else the end edge
  double delta = 0;
  double advance = 0;
  std::optional<Str> at;
  // {"edge", "delta", "advance" (when not 0), "at" (when set)}
  json::Json to_json() const;
  friend bool operator==(const Trim&, const Trim&) = default;
};

struct ClipKeys {
  schema::Placement placement;
  TimeKey start;
  TimeKey span;
  std::optional<TimeKey> end;
  std::optional<bool> loop_on;
  std::optional<TimeKey> loop_start;
  std::optional<TimeKey> loop_end;
  double grid = 0;
  std::map<json::Text, Trim> trims;  // ascending by key, in JavaScript order

  // The end key, or nothing when unset, when the loop is on, or when the span
  // was set by a later change than the end.
  const TimeKey* end_key(bool loop_on_flag) const noexcept;

  json::Json to_json() const;
  friend bool operator==(const ClipKeys&, const ClipKeys&) = default;
};

// The order of changes: by the number after a change id's replica, then by
// the text. An absent change has number 0 and the empty text.
struct ChangeOrder {
  std::uint64_t number = 0;
  std::string_view text;
  static ChangeOrder of(const std::optional<Str>& change) noexcept;
  friend std::strong_ordering operator<=>(const ChangeOrder& a, const ChangeOrder& b) noexcept {
    if (auto c = a.number <=> b.number; c != 0) return c;
    return a.text <=> b.text;
  }
  friend bool operator==(const ChangeOrder& a, const ChangeOrder& b) noexcept {
    return a.number == b.number && a.text == b.text;
  }
};
std::uint64_t change_number(std::string_view change) noexcept;

// The latest change that touched a key: its own and those of the trims of its
// edge that it has not counted yet.
ChangeOrder latest(const ClipKeys& keys, const TimeKey& key, bool left);

}  // namespace velk::model::clip_keys
