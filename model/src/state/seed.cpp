// Seeding a fresh state from a snapshot's song: every entity becomes a seeded
// entry and the snapshot's own project serves reads until events move it, so
// a project opens without folding its log.

#include <utility>

#include "internal.hpp"

namespace velk::model::state {

void Core::seed(schema::Project project, std::map<Str, std::uint64_t> covered,
                const std::vector<Str>& heads, const std::vector<Shared<Event>>& comments) {
  // The lists in the order of the full build.
  Lists lists;
  lists[0] = project.scenes;
  lists[1] = project.tracks;
  lists[2] = project.clips;
  lists[3] = project.notes;
  lists[4] = project.devices;
  lists[5] = project.takes;
  lists[6] = schema::Entities::from(std::vector<Shared<Entity>>{project.song});
  lists[7] = project.midi_outputs;
  lists[8] = project.sections;
  lists[9] = project.versions;
  lists[10] = project.slots;
  lists[11] = project.chords;
  lists[12] = project.envelope_points;
  lists[13] = project.locators;

  std::vector<std::pair<EntryRow, Shared<Entity>>> seeded;
  for (const auto& list : lists) {
    for (const Shared<Entity>& entity : list) {
      const Kind kind = entity->kind();
      const std::string_view id = entity->id();
      const EntryRow row = entry_of(kind, id).value_or(EntryRow{kNoRow});
      const EntryRow use = idx(row) == kNoRow ? new_entry(kind, Str::from(id)) : row;
      Entry& en = entry_mut(use);
      en.base = Seeded{entity};
      en.view_cache = std::optional<Shared<Entity>>{entity};
      en.shown = entity;
      // Computed and empty: no work is found on a seeded entry until the
      // generation moves.
      en.work.reset();
      en.last_work_row.reset();
      en.works_stamp = generation_;
      seeded.emplace_back(use, entity);
    }
  }

  // Every reference is indexed now, so referrers are known before any fold.
  for (const auto& [row, entity] : seeded) {
    std::vector<std::uint32_t> slots;
    for (const schema::Ref& ref : entity->refs()) {
      const auto* existing =
          referrers_.get(std::pair<Kind, std::string_view>{ref.target_kind, ref.target_id.view()});
      const auto n = static_cast<std::uint32_t>(existing ? existing->size() : 0);
      const std::uint32_t slot = indexed_.push(
          Indexed{ref.target_kind, ref.target_id, std::make_shared<schema::Ref>(ref), row, n});
      referrers_.entry(std::pair{ref.target_kind, ref.target_id}).first.push_back(slot);
      slots.push_back(slot);
    }
    entry_mut(row).indexed_rows = std::move(slots);
  }

  SceneOrder so = scene_order_of(lists[0]);
  projection_ = Projection{std::move(lists), std::move(so)};
  covered_ = std::move(covered);
  for (const Str& head : heads) heads_.insert(head);
  // The snapshot's comments are part of what it covers: they join the comment
  // log without becoming heads of their own.
  for (const Shared<Event>& c : comments) comment_ids_.insert(c->id);
  caches_ = Caches{};
  caches_.project = std::move(project);
}

}  // namespace velk::model::state

namespace velk::model::state {

LegacyCheck Core::legacy_snapshot_check(LegacyRules rules) {
  auto rehold_watched = [&] {
    for (AppliedRow cut : watched_cuts_) cut_dirty_.insert(cut);
    rehold(std::nullopt);
  };
  // Every read after a switch of rules builds the whole project again.
  auto rebuild_next = [&] {
    projection_.reset();
    ++generation_;
    invalidate();
  };

  legacy_presence_ = rules.older_presence;
  legacy_cut_rules_ = rules.older_cuts;
  if (rules.older_cuts) rehold_watched();
  rebuild_next();
  LegacyCheck out;
  out.project = project();
  out.held_low = held_cut_clips_for_model(
      {.clips_only = rules.older_presence, .older_cuts = rules.older_cuts});
  out.held_high =
      rules.widen_held
          ? held_cut_clips_for_model({.base_refs_only = true, .older_cuts = rules.older_cuts})
          : out.held_low;
  if (!rules.older_presence) out.kept = kept_reverted_clips();

  legacy_presence_ = false;
  legacy_cut_rules_ = false;
  if (rules.older_cuts) rehold_watched();
  rebuild_next();
  return out;
}

}  // namespace velk::model::state
