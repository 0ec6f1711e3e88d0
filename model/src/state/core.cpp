#include "state/core.hpp"

#include "state/internal.hpp"
#include "state/parts.hpp"
#include "state/steps.hpp"

namespace velk::model::state {

const Entity* Entry::base_entity() const noexcept {
  if (const auto* s = std::get_if<Seeded>(&base)) return s->entity.get();
  if (const auto* a = std::get_if<Added>(&base)) return a->entity.get();
  return nullptr;
}

std::optional<AppliedRow> Entry::added_by() const noexcept {
  if (const auto* a = std::get_if<Added>(&base)) return a->row;
  return std::nullopt;
}

Core::Core(Str project_id) : project_id_(std::move(project_id)) {
  const EntryRow master = new_entry(Kind::Track, Str::from("master"));
  entry_mut(master).base = Seeded{std::make_shared<Entity>(schema::master_track())};
  const EntryRow song = new_entry(Kind::Song, Str::from("song"));
  entry_mut(song).base = Seeded{std::make_shared<Entity>(Entity{schema::Song{}})};
}

Core::~Core() = default;

Entry& Core::entry_mut(EntryRow row) {
  VELK_ASSERT(idx(row) < entries_.size(), "entry row {} out of range", idx(row));
  return entries_[idx(row)];
}

const Entry& Core::entry_at(EntryRow row) const {
  VELK_ASSERT(idx(row) < entries_.size(), "entry row {} out of range", idx(row));
  return entries_[idx(row)];
}

Applied& Core::applied_mut(AppliedRow row) {
  VELK_ASSERT(idx(row) < applied_.size(), "applied row {} out of range", idx(row));
  return applied_[idx(row)];
}

const Applied& Core::applied_at(AppliedRow row) const {
  VELK_ASSERT(idx(row) < applied_.size(), "applied row {} out of range", idx(row));
  return applied_[idx(row)];
}

}  // namespace velk::model::state
