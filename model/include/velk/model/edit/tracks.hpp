#pragma once
// Track edits: adding a track at its place among the tracks of its rank.

#include <optional>
#include <variant>

#include "velk/model/edit/built.hpp"
#include "velk/model/edit/edit_source.hpp"
#include "velk/model/id.hpp"

namespace velk::model::edit::tracks {

// Where a track goes among the tracks of its rank (regular, return, master).
struct TrackPlace {
  struct First {};
  struct After {
    id::TrackId track;
  };
  struct Last {};
  std::variant<First, After, Last> v = Last{};
};

// The order key of a track of `kind` at `place`, computed among the tracks of
// its rank alone; `leave_out` names a track not to count (one that moves).
std::expected<Str, error::EditError> order_of(EditSource& host, const schema::Project& song,
                                              const schema::TrackType& kind,
                                              const TrackPlace& place,
                                              const id::TrackId* leave_out = nullptr);

// The group a track of `kind` may join: a group track of the song.
std::expected<id::TrackId, error::EditError> group_of(const schema::Project& song,
                                                      const schema::TrackType& kind,
                                                      const id::TrackId& group);

// One new track with the master track's defaults, its requested name, kind,
// place and group.
BuildResult add_track(EditSource& host, const json::Text& name, const schema::TrackType& kind,
                      const TrackPlace& place, const std::optional<id::TrackId>& group);

}  // namespace velk::model::edit::tracks
