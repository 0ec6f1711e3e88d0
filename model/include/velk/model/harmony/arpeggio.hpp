#pragma once
// The notes an arpeggiator plays for one run of held pitches inside a window of a clip's content.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "velk/model/schema/arp.hpp"

namespace velk::model::harmony::arp {

struct ArpNote {
  std::size_t source = 0;  // index into the pitches given to arp_run_window
  std::uint64_t step = 0;  // arpeggio step counted from the run start
  double start = 0;        // beats
  double length = 0;       // beats
  std::uint8_t pitch = 0;
  friend bool operator==(const ArpNote&, const ArpNote&) = default;
};

// Step length in beats of a rate.
double arp_step_length(ArpRate rate) noexcept;
// Factor applied to the step length to give a note's length.
double arp_gate_factor(ArpGate gate) noexcept;

// The notes of the run [a, a + b) that start inside the window [e, f), in time order. Empty for
// a setting out of range or a degenerate run or window.
std::vector<ArpNote> arp_run_window(const Arp& arp, std::span<const std::uint8_t> pitches, double a,
                                    double b, double e, double f);

}  // namespace velk::model::harmony::arp
