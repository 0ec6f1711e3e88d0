// Building the project: every entry's shown value sorted into fourteen
// lists, cached until the next fold; and the stepwise build for reads.

#include <algorithm>

#include "state/internal.hpp"
#include "state/steps.hpp"

namespace velk::model::state {

bool Core::holds(EntryRow row, std::optional<Kind> kind) const {
  using schema::Field;
  const Entry& en = entry_at(row);
  if ((en.kind == Kind::AudioClip || en.kind == Kind::MidiClip) && kept_by_work(row)) {
    for (const auto& cell : en.cells) {
      for (auto it = cell.second.rbegin(); it != cell.second.rend(); ++it) {
        if (applied_at(it->row).suppressed) continue;
        if (!applied_at(it->row).active) return true;
        break;
      }
    }
  }
  for (const auto& [key, layers] : en.cells) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      if (applied_at(it->row).suppressed) continue;
      if (applied_at(it->row).active) break;
      if (key.map_key) continue;
      if (key.field == Field::SectionId && kind == Kind::Version && it->value.get<Str>()) {
        return true;
      }
      if (key.field == Field::Placement && (kind == Kind::AudioClip || kind == Kind::MidiClip)) {
        const auto* p = it->value.get<schema::Placement>();
        if (p && std::holds_alternative<schema::Placement::Version>(p->v)) return true;
      }
    }
  }
  return false;
}

void Core::keep_shown(EntryRow entry, std::optional<Shared<Entity>> shown, bool h) {
  entry_mut(entry).shown = std::move(shown);
  if (h) {
    holders_.insert(entry);
  } else {
    holders_.shift_remove(entry);
  }
}

void Core::sort_list(std::size_t list, std::vector<Shared<Entity>>& v, const SceneOrder& so) const {
  if (v.size() < 2) return;
  std::stable_sort(v.begin(), v.end(), [&](const Shared<Entity>& x, const Shared<Entity>& y) {
    return compare(list, so, *x, *y) < 0;
  });
}

namespace {
}  // namespace

schema::Project Core::build(Recording recording) {
  const bool record = recording == Recording::On;
  std::array<std::vector<Shared<Entity>>, kLists> lists;
  if (record) holders_.clear();
  for (std::uint32_t r = 0; r < entries_.size(); ++r) {
    const EntryRow row{r};
    if (!entry_at(row).live) continue;
    auto v = view(row);
    auto s = shown_of(row, v);
    if (record) {
      const bool h = v && *v ? holds(row, (*v)->kind()) : false;
      keep_shown(row, s, h);
    }
    if (s) lists[list_of((*s)->kind())].push_back(*s);
  }
  const SceneOrder so = scene_order_of(lists[0]);
  Lists built;
  for (std::size_t l = 0; l < kLists; ++l) {
    sort_list(l, lists[l], so);
    built[l] = schema::Entities::from(std::move(lists[l]));
  }
  if (!record) return assemble_from(built);
  projection_ = Projection{std::move(built), so};
  dirty_.clear();
  return assemble();
}

schema::Project Core::assemble() const {
  if (!projection_) return assemble_from(Lists{});
  return assemble_from(projection_->lists);
}

schema::Project Core::assemble_from(const Lists& l) const {
  schema::Project p;
  p.id = project_id_;
  p.scenes = l[0];
  p.tracks = l[1];
  p.clips = l[2];
  p.notes = l[3];
  p.devices = l[4];
  p.takes = l[5];
  if (!l[6].empty()) p.song = l[6][0];
  p.midi_outputs = l[7];
  p.sections = l[8];
  p.versions = l[9];
  p.slots = l[10];
  p.chords = l[11];
  p.envelope_points = l[12];
  p.locators = l[13];
  return p;
}

schema::Project Core::project() {
  if (caches_.project) return *caches_.project;
  if (!projection_ || !refresh_step([] { return false; })) build(Recording::On);
  caches_.project = assemble();
  return *caches_.project;
}

bool Core::project_step(StopFn stop) {
  if (projection_) {
    if (!refresh_step(stop)) return false;
    caches_.project = assemble();
    return true;
  }
  std::unique_ptr<ReadBuild> rb = std::move(read_build_);
  if (!rb || rb->generation != caches_.generation) {
    dirty_.clear();
    holders_.clear();
    rb = std::make_unique<ReadBuild>();
    rb->generation = caches_.generation;
  }
  while (rb->next_row < entries_.size()) {
    const EntryRow row{rb->next_row++};
    if (entry_at(row).live) {
      auto v = view(row);
      auto s = shown_of(row, v);
      keep_shown(row, s, v && *v ? holds(row, (*v)->kind()) : false);
      if (s) rb->lists[list_of((*s)->kind())].push_back(*s);
    }
    // Reading may move the caches generation (the reference index settles);
    // the build started here stays valid for this read.
    rb->generation = caches_.generation;
    if (stop()) {
      read_build_ = std::move(rb);
      return false;
    }
  }
  while (rb->sorted < kLists) {
    const std::size_t l = rb->sorted++;
    sort_list(l, rb->lists[l], rb->scene_order);
    if (l == 0) rb->scene_order = scene_order_of(rb->lists[0]);
    if (rb->sorted < kLists && stop()) {
      read_build_ = std::move(rb);
      return false;
    }
  }
  Lists built;
  for (std::size_t l = 0; l < kLists; ++l) built[l] = schema::Entities::from(std::move(rb->lists[l]));
  projection_ = Projection{std::move(built), std::move(rb->scene_order)};
  dirty_.clear();
  caches_.project = assemble();
  return true;
}

}  // namespace velk::model::state
