#include <cmath>
#include <string_view>
#include <unordered_map>

#include "velk/model/sections.hpp"

namespace velk::model::sections {

double larger(double a, double b) noexcept {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? b : a;
}

double smaller(double a, double b) noexcept {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b < a ? b : a;
}

std::vector<PlacedSlot> arrange_slots(const schema::Project& project) {
  // The first entity of an id wins, as every lookup by id does.
  std::unordered_map<std::string_view, const schema::Version*> versions;
  for (const schema::Version& v : project.version_list()) versions.emplace(v.id.view(), &v);
  std::unordered_map<std::string_view, const schema::Section*> sections;
  for (const schema::Section& s : project.section_list()) sections.emplace(s.id.view(), &s);

  std::vector<PlacedSlot> out;
  double running_end = 0.0;
  for (const schema::Slot& slot : project.slot_list()) {
    const auto v = versions.find(slot.version_id.view());
    if (v == versions.end()) continue;
    const auto s = sections.find(v->second->section_id.view());
    if (s == sections.end()) continue;
    const double start = larger(slot.start, running_end);
    const double end = start + s->second->length;
    running_end = end;
    out.push_back(PlacedSlot{slot, *v->second, *s->second, start, end});
  }
  return out;
}

std::vector<ClipSpan> spans_in(const schema::Placement& placement,
                               const std::vector<PlacedSlot>& placed, double length) {
  using P = schema::Placement;
  if (const auto* a = std::get_if<P::Arrangement>(&placement.v)) {
    return {ClipSpan{a->start, length, std::nullopt, 0, std::nullopt}};
  }
  if (std::holds_alternative<P::Session>(placement.v)) {
    return {ClipSpan{std::nullopt, length, std::nullopt, 0, std::nullopt}};
  }
  const auto& in = std::get<P::Version>(placement.v);
  std::vector<ClipSpan> out;
  bool any = false;
  for (const PlacedSlot& p : placed) {
    if (p.slot.version_id != in.version_id) continue;
    any = true;
    // A start that is not a number is never below the section's length.
    if (!(in.start < p.section.length)) continue;
    out.push_back(ClipSpan{in.start + p.start, smaller(length, p.section.length - in.start),
                           in.version_id, in.start, p.slot.id});
  }
  if (!any) {
    out.push_back(ClipSpan{std::nullopt, length, in.version_id, in.start, std::nullopt});
  }
  return out;
}

double song_end(const schema::Project& project) {
  const auto placed = arrange_slots(project);
  double end = placed.empty() ? 0.0 : placed.back().end;
  for (const auto& clip : project.clip_list()) {
    const auto* a = std::get_if<schema::Placement::Arrangement>(&clip.placement().v);
    if (a) end = larger(end, a->start + clip.length());
  }
  return end;
}

schema::Project with_slot(const schema::Project& project, schema::Slot slot) {
  schema::Project out = project;
  std::vector<Shared<schema::Entity>> list(project.slots.begin(), project.slots.end());
  list.push_back(std::make_shared<schema::Entity>(schema::Entity{std::move(slot)}));
  out.slots = schema::Entities::from(std::move(list));
  return out;
}

}  // namespace velk::model::sections
