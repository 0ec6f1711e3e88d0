#pragma once
// Private pieces shared by the state's source files.

#include <memory>
#include <vector>

#include "state/core.hpp"
#include "velk/base/assert.hpp"

namespace velk::model::state {

inline constexpr std::uint32_t kNoRow = 0xffffffffu;

inline std::pair<Kind, Str> entry_key(Kind kind, std::string_view id) {
  return {kind, Str::from(id)};
}

// The order key of every scene in a list of scene entities, by scene id.
template <class Scenes>
SceneOrder scene_order_of(const Scenes& scenes) {
  SceneOrder so;
  for (const auto& s : scenes) {
    if (const auto* sc = s->template as<schema::Scene>()) so.insert_or_assign(sc->id.str(), sc->order);
  }
  return so;
}

// A layer value that is the null value of Val (a removed map key).
inline bool is_null(const schema::Val& v) noexcept { return v.is_null(); }

// True for an add or restore layer of the presence cell.
inline bool is_add(const schema::Val& v) noexcept {
  const bool* b = v.get<bool>();
  return b && *b;
}

// The reference sorts: plain (no entry), keyed by an entity (variant 0) and
// keyed by a device parameter (variant 1).
inline bool is_plain(const schema::Ref& r) noexcept { return !r.entry.has_value(); }
inline bool via0(const schema::Ref& r) noexcept { return r.entry && !r.entry->may_be_missing; }
inline bool coded(const schema::Ref& r) noexcept { return r.second.has_value(); }

// Two references held through the same cell, or both plain.
inline bool same_via(const schema::Ref& x, const schema::Ref& y) {
  if (x.entry.has_value() != y.entry.has_value()) return false;
  if (!x.entry) return true;
  return x.entry->may_be_missing == y.entry->may_be_missing && x.entry->field == y.entry->field &&
         x.entry->key == y.entry->key;
}

// Two reference lists that index alike: same length, and position by
// position the same target and the same holding cell.
inline bool same_targets(const std::vector<schema::Ref>& x, const std::vector<schema::Ref>& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].target_kind != y[i].target_kind || x[i].target_id != y[i].target_id ||
        !same_via(x[i], y[i])) {
      return false;
    }
  }
  return true;
}

// The frames of the activity engine: one revert settling its targets.
struct Core::ActivityFrame {
  AppliedRow revert{};
  bool active = false;
  std::optional<Touch> touch;
  std::vector<AppliedRow> targets;
  std::size_t next = 0;
};

}  // namespace velk::model::state
