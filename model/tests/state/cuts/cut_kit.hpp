#pragma once
// Builders for cut events: a track with a clip, cuts into pieces, folding
// events as a peer sends them.

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "state/kit.hpp"

namespace velk::model::state::kit {

inline const std::string kTrack = nid(kA, "t");
inline const std::string kClip = nid(kA, "x");

inline Op cut(std::string_view target, std::vector<std::string> from) {
  std::vector<Str> ids;
  for (const auto& f : from) ids.push_back(Str::from(f));
  return Op{Op::Cut{schema::Target{Kind::MidiClip, Str::from(target)}, std::move(ids)}};
}

// The first event of every fixture: a track holding the clip.
inline Shared<Event> setup() {
  return event(kA, 1,
               {add(track(kTrack, schema::TrackType{schema::TrackType::Midi{}})),
                add(midi_clip(kClip, kTrack))});
}

// A cut of `clip` into two new pieces, as the editor writes it.
inline Shared<Event> cut_event(std::string_view replica, std::uint64_t clock, std::string_view clip,
                               std::string_view left, std::string_view right,
                               std::vector<std::string> parents) {
  return event(replica, clock,
               {remove(Kind::MidiClip, clip), add(midi_clip(left, kTrack, 0)),
                add(midi_clip(right, kTrack, 2)), cut(left, {std::string(clip)}),
                cut(right, {std::string(clip)})},
               std::move(parents));
}

// On top of setup(): replica A cuts the clip, then the left piece of that
// cut, and so on, `count` times, each cut following the one before; the
// events are "A:2" to "A:(count + 1)".
inline void fold_cut_chain(Core& s, int count) {
  fold(s, {setup()});
  std::string clip = kClip;
  for (int i = 0; i < count; ++i) {
    const std::string left = nid(kA, fmt::format("l{}", i));
    fold(s, {cut_event(kA, 2 + i, clip, left, nid(kA, fmt::format("r{}", i)), {eid(kA, 1 + i)})});
    clip = left;
  }
}

// Crafted events: on top of setup(), replicas A and B each add a clip (`l`
// and `y`) and cut it from the clip the other one added, so each cut names a
// creator that the other cut made.
inline void fold_creator_cycle(Core& s, const std::string& l, const std::string& y) {
  fold(s, {setup()});
  fold(s, {event(kA, 2,
                 {add(midi_clip(l, kTrack)), patch(Kind::MidiClip, y, {{Field::Name, text("a")}}),
                  cut(l, {y})},
                 {eid(kA, 1)}),
           event(kB, 2,
                 {add(midi_clip(y, kTrack)), patch(Kind::MidiClip, l, {{Field::Name, text("b")}}),
                  cut(y, {l})},
                 {eid(kA, 1)})});
}

inline AppliedRow row(const Core& s, std::string_view replica, std::uint64_t clock) {
  return *s.row_of_event(eid(replica, clock));
}

inline EntryRow clip_row(const Core& s, std::string_view id) {
  return *s.entry_of(Kind::MidiClip, id);
}

// The ids of the clips the built song shows, sorted.
inline std::vector<std::string> shown_clips(Core& s) {
  std::vector<std::string> out;
  for (const auto& c : s.project().clips) out.emplace_back(c->id());
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> strs(const std::vector<Str>& ids) {
  std::vector<std::string> out;
  for (const auto& id : ids) out.emplace_back(id.view());
  return out;
}

}  // namespace velk::model::state::kit
