#pragma once
// Where an anchored comment lies in the arrangement: its marks, placed from
// one reading of the project.

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "velk/model/comments/log.hpp"
#include "velk/model/project/project.hpp"
#include "velk/model/sections.hpp"

namespace velk::model::comments {

// What marks are placed from, for one project.
struct Places {
  std::vector<sections::PlacedSlot> slots;  // arrangement order
  std::map<id::ClipId, std::pair<id::TrackId, schema::Placement>> clips;
  std::set<id::TrackId> tracks;
};

Places places_of(const schema::Project& project);

// The marks of an anchor; each ends at its start plus the anchor's length.
std::vector<Mark> marks_in(const Places& places, const schema::Anchor& anchor);

}  // namespace velk::model::comments
