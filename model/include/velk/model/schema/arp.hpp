#pragma once
// A MIDI clip's arpeggiator.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "velk/model/json/value.hpp"

namespace velk::model::harmony::arp {

enum class ArpMode : std::uint8_t { Off, Up, Down, Cycle };
enum class ArpRate : std::uint8_t {
  Quarter,
  Eighth,
  EighthTriplet,
  Sixteenth,
  SixteenthTriplet,
  ThirtySecond,
};
enum class ArpGate : std::uint8_t { Short, Full, Long };

struct ArpStep {
  bool silent = false;
  std::int8_t offset = 0;
  friend bool operator==(const ArpStep&, const ArpStep&) = default;
};

struct Arp {
  ArpMode mode = ArpMode::Off;
  ArpRate rate = ArpRate::Sixteenth;
  std::uint8_t octaves = 1;
  ArpGate gate = ArpGate::Full;
  std::vector<ArpStep> steps;

  json::Json to_json() const;
  friend bool operator==(const Arp&, const Arp&) = default;
};

std::optional<ArpRate> ArpRate_from_name(std::string_view name) noexcept;

}  // namespace velk::model::harmony::arp
