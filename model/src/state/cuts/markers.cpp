// Cut markers, creator cuts, cut precedence and cut families. Creator chains
// and reference walks follow data that peers write, so every walk keeps its
// own stack and stops at a repeat.

#include <algorithm>

#include "state/internal.hpp"

namespace velk::model::state {

const std::vector<AppliedRow>* Core::holds_of(EntryRow clip) const {
  auto it = holds_.find(idx(clip));
  return it == holds_.end() ? nullptr : &it->second;
}

Core::Markers Core::markers(AppliedRow cut) const {
  Markers out;
  auto it = markers_.find(idx(cut));
  if (it == markers_.end()) return out;
  const Applied& ap = applied_at(cut);
  for (const auto& [target, ids] : it->second) {
    // Only a piece that this very cut added takes part.
    const auto by = entry_at(target).added_by();
    if (!by || *by != cut) continue;
    std::vector<EntryRow> named;
    for (const Str& id : ids) {
      auto w = entry_of(Kind::MidiClip, id.view());
      if (!w) w = entry_of(Kind::AudioClip, id.view());
      if (!w || *w == target || !ap.written.contains(*w)) continue;
      named.push_back(*w);
    }
    if (!named.empty()) out.emplace_back(target, std::move(named));
  }
  return out;
}

std::vector<AppliedRow> Core::creator_cuts(AppliedRow cut) const {
  std::vector<AppliedRow> out;
  if (markers_.empty()) return out;
  for (const auto& [target, named] : markers(cut)) {
    for (EntryRow w : named) {
      const auto v = entry_at(w).added_by();
      if (!v || *v == cut || !markers_.contains(idx(*v))) continue;
      if (std::find(out.begin(), out.end(), *v) == out.end()) out.push_back(*v);
    }
  }
  return out;
}

std::size_t Core::cut_depth(AppliedRow cut) const {
  RowSet path;
  return cut_depth_inner(cut, path);
}

std::size_t Core::cut_depth_inner(AppliedRow cut, RowSet& path) const {
  DepthMemo settled;
  return depth_with(cut, path, settled);
}

std::size_t Core::depth_with(AppliedRow cut, RowSet& path, DepthMemo& settled) const {
  // The longest creator chain, where a cut already on the current path closes
  // a cycle with 0. A subtree that never met the path does not depend on it,
  // so its depth is remembered: shared creators of a wide chain are then
  // walked once instead of once per path.
  struct Frame {
    AppliedRow row;
    std::vector<AppliedRow> creators;
    std::size_t next = 0;
    std::size_t depth = 0;
    bool met_path = false;
  };
  if (!path.insert(idx(cut)).second) return 0;
  std::vector<Frame> stack;
  stack.push_back(Frame{cut, creator_cuts(cut)});
  std::size_t result = 0;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.creators.size()) {
      const AppliedRow v = f.creators[f.next++];
      if (auto it = settled.find(idx(v)); it != settled.end()) {
        f.depth = std::max(f.depth, it->second + 1);
      } else if (!path.insert(idx(v)).second) {
        f.depth = std::max<std::size_t>(f.depth, 1);  // the cycle closes with 0
        f.met_path = true;
      } else {
        auto creators = creator_cuts(v);
        stack.push_back(Frame{v, std::move(creators)});
      }
      continue;
    }
    const std::size_t d = f.depth;
    const bool met = f.met_path;
    const AppliedRow row = f.row;
    path.erase(idx(row));
    stack.pop_back();
    if (!met) settled.emplace(idx(row), d);
    if (stack.empty()) {
      result = d;
    } else {
      stack.back().depth = std::max(stack.back().depth, d + 1);
      stack.back().met_path = stack.back().met_path || met;
    }
  }
  return result;
}

bool Core::outranks(AppliedRow x, AppliedRow y) const {
  const std::size_t dx = cut_depth(x);
  const std::size_t dy = cut_depth(y);
  return dx < dy || (dx == dy && before(y, x));
}

void Core::sort_by_precedence(std::vector<AppliedRow>& cuts) const {
  // Depths do not change during the sort: each is computed once, and the
  // chains the cuts share are walked once.
  DepthMemo settled;
  std::unordered_map<std::uint32_t, std::size_t> depth;
  for (AppliedRow c : cuts) {
    RowSet path;
    if (!depth.contains(idx(c))) depth.emplace(idx(c), depth_with(c, path, settled));
  }
  std::stable_sort(cuts.begin(), cuts.end(), [&](AppliedRow x, AppliedRow y) {
    const std::size_t dx = depth.at(idx(x));
    const std::size_t dy = depth.at(idx(y));
    return dx < dy || (dx == dy && before(y, x));
  });
}

EntrySet Core::family_with(AppliedRow cut, FamilyRefs refs) const {
  using schema::Field;
  EntrySet f;
  for (const auto& [target, named] : markers(cut)) {
    for (EntryRow w : named) f.insert(w);
    f.insert(target);
  }
  auto add = [&](Kind kind, std::string_view id) {
    if (auto row = entry_of(kind, id)) f.insert(*row);
  };
  for (std::size_t i = 0; i < f.size(); ++i) {
    const EntryRow m = f.at_index(i);
    const Entry& en = entry_at(m);
    const Entity* base = en.base_entity();
    if (!base) continue;
    for (const auto& ref : base->refs()) {
      if (!ref.target_id.view().empty()) add(ref.target_kind, ref.target_id.view());
    }
    if (refs == FamilyRefs::BaseOnly) continue;
    for (const auto& [key, cell] : en.cells) {
      if (key.map_key) continue;
      for (const Layer& l : cell) {
        if (applied_at(l.row).suppressed) continue;
        if (key.field == Field::SectionId && en.kind == Kind::Version) {
          if (const Str* s = l.value.get<Str>()) add(Kind::Section, s->view());
        } else if (key.field == Field::ClipId && en.kind == Kind::Note) {
          if (const Str* s = l.value.get<Str>()) add(Kind::MidiClip, s->view());
        } else if (key.field == Field::ClipId && en.kind == Kind::Take) {
          if (const Str* s = l.value.get<Str>()) add(Kind::AudioClip, s->view());
        } else if (key.field == Field::Placement &&
                   (en.kind == Kind::AudioClip || en.kind == Kind::MidiClip)) {
          if (const auto* p = l.value.get<schema::Placement>()) {
            if (const auto* v = std::get_if<schema::Placement::Version>(&p->v)) {
              add(Kind::Version, v->version_id.view());
            }
          }
        }
      }
    }
  }
  return f;
}

}  // namespace velk::model::state
