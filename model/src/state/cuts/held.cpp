// The held cut clips and the kept clips a snapshot stores beside the song, so
// that a replay of the older history can be checked against it.

#include <algorithm>

#include "state/internal.hpp"

namespace velk::model::state {
namespace {

std::vector<Str> sorted_unique(std::vector<Str> ids) {
  std::sort(ids.begin(), ids.end(), [](const Str& x, const Str& y) { return x.view() < y.view(); });
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

std::vector<Str> Core::held_cut_clips_for_model(HeldClipRules rules) {
  AppliedSet held;
  for (AppliedRow v : watched_cuts_) {
    const bool counts_suppressed = !rules.older_cuts && applied_at(v).cut_suppressed;
    if (!applied_at(v).reverted_by.empty() || counts_suppressed) held.insert(v);
    if (!counts_suppressed) continue;
    // The cuts it lost to are held as well.
    for (const auto& [t, named] : markers(v)) {
      for (EntryRow w : named) {
        if (const auto* list = holds_of(w)) {
          for (AppliedRow x : *list) held.insert(x);
        }
      }
    }
  }
  std::vector<Str> ids;
  for (AppliedRow c : held) {
    for (EntryRow x :
         family_with(c, rules.base_refs_only ? FamilyRefs::BaseOnly : FamilyRefs::WithLayers)) {
      const Kind k = entry_at(x).kind;
      if (rules.clips_only && k != Kind::AudioClip && k != Kind::MidiClip) continue;
      ids.push_back(entry_at(x).id);
    }
  }
  return sorted_unique(std::move(ids));
}

std::vector<Str> Core::kept_reverted_clips() {
  std::vector<Str> ids;
  for (std::uint32_t r = 0; r < entries_.size(); ++r) {
    const EntryRow row{r};
    const Entry& en = entry_at(row);
    if (!en.live || (en.kind != Kind::AudioClip && en.kind != Kind::MidiClip)) continue;
    if (!kept_by_work(row)) continue;
    const Str id = en.id;
    if (visible(row)) ids.push_back(id);
  }
  return sorted_unique(std::move(ids));
}

}  // namespace velk::model::state
