#pragma once
// The laid-out arrangement: where each slot really sits, where a clip plays on
// the timeline and where the song ends. Every reader lays the arrangement out
// from its own project; nothing is cached or stored.

#include <optional>
#include <vector>

#include "velk/model/id.hpp"
#include "velk/model/project/project.hpp"

namespace velk::model::sections {

// One slot as it sits on the timeline.
struct PlacedSlot {
  schema::Slot slot;
  schema::Version version;
  schema::Section section;
  double start = 0;
  double end = 0;
};

// One occurrence of a clip.
struct ClipSpan {
  std::optional<double> start;  // none: not on the timeline
  double length = 0;
  std::optional<id::VersionId> version;
  double offset = 0;  // the clip's start inside its version
  std::optional<id::SlotId> slot;
  friend bool operator==(const ClipSpan&, const ClipSpan&) = default;
};

// The larger and smaller of two beats, where an operand that is not a number
// yields the other.
double larger(double a, double b) noexcept;
double smaller(double a, double b) noexcept;

// The placed slots in the project's slot order; a slot whose version or
// section is missing is left out and takes no room.
std::vector<PlacedSlot> arrange_slots(const schema::Project& project);

// Where a clip with this placement and length plays.
std::vector<ClipSpan> spans_in(const schema::Placement& placement,
                               const std::vector<PlacedSlot>& placed, double length);

// The end of the last placed slot or of the furthest arrangement clip.
double song_end(const schema::Project& project);

// The project with one more slot after every stored one (not re-sorted).
schema::Project with_slot(const schema::Project& project, schema::Slot slot);

}  // namespace velk::model::sections
