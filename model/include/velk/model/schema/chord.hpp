#pragma once
// A chord's spec: its root, tones, alterations, voicing, bass and moves.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "velk/model/json/value.hpp"

namespace velk::model::harmony::chord {

enum class Alter : std::uint8_t { Power, Sus2, Sus4, Add6, Add69, Add911, Quartal };
enum class Voicing : std::uint8_t { Root, Near, Spread };
enum class MoveKind : std::uint8_t {
  Octave,
  SpreadUp,
  SpreadDown,
  Rotate,
  Transpose,
  Drop,
  SpreadBoth,
  WidestDown,
};
// The tone a Drop move drops, as its argument.
enum class DropTone : std::uint8_t { Root, Third, Fifth, Seventh };

struct Move {
  MoveKind kind = MoveKind::Octave;
  std::int8_t arg = 0;
  friend bool operator==(const Move&, const Move&) = default;
};

struct Tones {
  bool shape = true;  // scale-step tones; otherwise semitone intervals
  std::vector<std::uint8_t> tones;
  friend bool operator==(const Tones&, const Tones&) = default;
};

struct ChordSpec {
  bool root_is_offset = true;  // else a scale step
  std::uint8_t root = 0;
  Tones tones;
  std::vector<Alter> alter;
  Voicing voicing = Voicing::Root;
  std::uint8_t bass = 0;
  std::vector<Move> moves;

  json::Json to_json() const;
  friend bool operator==(const ChordSpec&, const ChordSpec&) = default;
};

std::optional<Voicing> Voicing_from_name(std::string_view name) noexcept;

}  // namespace velk::model::harmony::chord
