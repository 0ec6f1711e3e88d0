#pragma once
// Timing entries: the warp and timing edits of an audio clip or take, each
// kept with the changes it has seen and the change that wrote it.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::timing {

// The operations of timing entries, in their documented order.
struct Add {
  Str marker;
  std::uint64_t frame = 0;
  double beat = 0;
  friend bool operator==(const Add&, const Add&) = default;
};
struct Drag {
  Str marker;
  double beat = 0;
  friend bool operator==(const Drag&, const Drag&) = default;
};
struct Shift {
  Str marker;
  std::uint64_t frame = 0;
  friend bool operator==(const Shift&, const Shift&) = default;
};
struct Delete {
  Str marker;
  friend bool operator==(const Delete&, const Delete&) = default;
};
struct Scale {
  double factor = 1;
  friend bool operator==(const Scale&, const Scale&) = default;
};
struct Span {
  std::optional<Str> marker;
  double bpm = 120;
  std::optional<Str> lo;
  std::optional<Str> hi;
  friend bool operator==(const Span&, const Span&) = default;
};
struct Fit {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  double beats = 0;
  friend bool operator==(const Fit&, const Fit&) = default;
};
struct WarpOff {
  friend bool operator==(const WarpOff&, const WarpOff&) = default;
};
struct WarpOn {
  double bpm = 120;
  std::optional<Str> off;
  friend bool operator==(const WarpOn&, const WarpOn&) = default;
};

struct TimingEntry {
  using Add = timing::Add;
  using Drag = timing::Drag;
  using Shift = timing::Shift;
  using Delete = timing::Delete;
  using Scale = timing::Scale;
  using Span = timing::Span;
  using Fit = timing::Fit;
  using WarpOff = timing::WarpOff;
  using WarpOn = timing::WarpOn;
  using Op = std::variant<Add, Drag, Shift, Delete, Scale, Span, Fit, WarpOff, WarpOn>;

  TimingEntry();  // a warpOff entry
  TimingEntry(Op o, Shared<std::vector<Str>> s = nullptr, std::optional<Str> a = std::nullopt)
      : op(std::move(o)), seen(std::move(s)), at(std::move(a)) {}

  Op op;
  Shared<std::vector<Str>> seen;  // null = empty
  std::optional<Str> at;          // the change that wrote the entry

  // {"op": name, the operation's own members, "seen": [...], "at": id when set}
  json::Json to_json() const;
  friend bool operator==(const TimingEntry& a, const TimingEntry& b);
};

}  // namespace velk::model::timing
