// Device states for playback, also as they would be without a turn, and
// whether a running gesture may go on writing into its turn.

#include "velk/base/try.hpp"
#include "velk/model/document/document.hpp"

namespace velk::model::document {

std::expected<std::vector<state::DeviceStates>, Error> ProjectDocument::device_states(
    const std::vector<Str>& devices, const std::optional<Str>& turn) {
  std::optional<AppliedRow> first;
  if (turn) {
    VELK_TRY_VOID(assert_turn(turn->view()));
    VELK_TRY(const std::vector<AppliedRow> rows, turn_changes(turn->view()));
    for (AppliedRow r : rows) {
      if (!state_->is_reverted(r)) {
        first = r;
        break;
      }
    }
  }
  if (first) return state_->device_states_without(*first, devices);
  std::vector<state::DeviceStates> out;
  out.reserve(devices.size());
  for (const Str& d : devices) out.push_back(state_->device_states(d.view()));
  return out;
}

bool ProjectDocument::permits_gesture(std::uint64_t swaps, std::uint64_t since,
                                      const std::optional<Str>& turn,
                                      const std::vector<schema::Target>& targets) const {
  if (swaps != swaps_) return false;
  if (turn) {
    const auto* rows = state_->turn_rows(turn->view());
    if (rows && !rows->empty() && std::all_of(rows->begin(), rows->end(), [&](AppliedRow r) {
          return state_->is_reverted(r);
        })) {
      return false;
    }
  }
  for (const auto& t : targets) {
    if (state_->touched_since(t.kind, t.id.view(), since, turn)) return false;
  }
  return true;
}

}  // namespace velk::model::document
