#pragma once
// The project as the user hears it: with the versions switched live for some
// slots, and in a later pass of a version looped in the session view. The
// results share every unchanged entity with the given project.

#include <span>
#include <vector>

#include "velk/model/id.hpp"
#include "velk/model/project/project.hpp"

namespace velk::model::sections {

// A slot playing another version than its stored one, without editing the song.
struct LivePlay {
  id::SlotId slot;
  id::VersionId version;
  friend bool operator==(const LivePlay&, const LivePlay&) = default;
};

// The plays that still take effect on these versions and slots: at most one a
// slot, ordered by each slot's last effective play. Plays naming removed slots
// or versions, the slot's own version or a version of another section are
// ignored.
std::vector<LivePlay> live_plays(const schema::Entities& versions, const schema::Entities& slots,
                                 std::span<const LivePlay> plays);

// The project with each effective play's slot playing the played version.
schema::Project hear_plays(const schema::Project& project, std::span<const LivePlay> plays);

// The project as heard in the pass of the looped version that starts after
// `played` beats of it: looping clips continue where they are, one-shot clips
// are gone.
schema::Project scene_pass(const schema::Project& project, const id::VersionId& looped,
                           double played);

}  // namespace velk::model::sections
