#include "velk/model/comments/places.hpp"

#include "velk/base/overloaded.hpp"

namespace velk::model::comments {

Places places_of(const schema::Project& project) {
  Places p;
  p.slots = sections::arrange_slots(project);
  for (const project::Clip& c : project.clip_list()) {
    p.clips.try_emplace(c.id(), c.track_id(), c.placement());
  }
  for (const schema::Track& t : project.track_list()) p.tracks.insert(t.id);
  return p;
}

std::vector<Mark> marks_in(const Places& places, const schema::Anchor& anchor) {
  std::vector<Mark> out;
  const auto mark = [&](std::optional<id::TrackId> track, std::optional<id::SlotId> slot,
                        double start) {
    out.push_back(Mark{std::move(track), std::move(slot), start, start + anchor.length});
  };
  std::visit(
      base::overloaded{
          [&](const schema::Anchor::Song&) { mark(std::nullopt, std::nullopt, anchor.start); },
          [&](const schema::Anchor::Track& t) {
            if (places.tracks.contains(t.track)) mark(t.track, std::nullopt, anchor.start);
          },
          [&](const schema::Anchor::Slot& s) {
            if (s.track && !places.tracks.contains(*s.track)) return;
            for (const sections::PlacedSlot& p : places.slots) {
              if (p.slot.id == s.slot) {
                mark(s.track, p.slot.id, p.start + anchor.start);
                return;
              }
            }
          },
          [&](const schema::Anchor::Clip& c) {
            const auto it = places.clips.find(c.clip);
            if (it == places.clips.end()) return;
            const auto& [track, placement] = it->second;
            if (const auto* a = std::get_if<schema::Placement::Arrangement>(&placement.v)) {
              mark(track, std::nullopt, a->start + anchor.start);
            } else if (const auto* v = std::get_if<schema::Placement::Version>(&placement.v)) {
              for (const sections::PlacedSlot& p : places.slots) {
                if (p.version.id == v->version_id) {
                  mark(track, p.slot.id, p.start + v->start + anchor.start);
                }
              }
            }
          },
      },
      anchor.v);
  return out;
}

}  // namespace velk::model::comments
