#pragma once
// Auditioned notes: a clip's notes played once from its start, as seconds at
// the song's tempo, in the order the player takes them (by start, then by
// pitch, lowest first).

#include <cstdint>
#include <span>
#include <vector>

#include "velk/engine/protocol/graph.hpp"

namespace velk::engine {

struct AuditionNote {
  double start = 0;  // seconds
  double end = 0;    // seconds
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  friend bool operator==(const AuditionNote&, const AuditionNote&) = default;
};

// The audition order: earlier start first, then lower pitch. Notes with
// equal start and pitch are in no particular order.
bool auditionBefore(const AuditionNote& a, const AuditionNote& b) noexcept;

// The notes to audition at `tempo` (beats per minute), sorted; a note whose
// end is not after its start is left out.
std::vector<AuditionNote> auditionNotesOf(std::span<const protocol::ClipNote> notes, double tempo);

}  // namespace velk::engine
