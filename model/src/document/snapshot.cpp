// What the snapshot writer takes from the document.

#include <algorithm>

#include "velk/model/document/document.hpp"

namespace velk::model::document {

std::expected<snapshot::SnapshotValue, Error> ProjectDocument::snapshot_value() {
  if (opening_) return std::unexpected(Error::not_complete());
  snapshot::SnapshotValue value;
  std::vector<std::uint32_t> rows;
  for (const Str& id : state_->comment_ids()) {
    if (const std::uint32_t* at = log_index_.get(id.view())) rows.push_back(*at);
  }
  std::sort(rows.begin(), rows.end());
  for (std::uint32_t r : rows) value.comments.push_back(log_[r].text);
  value.project = state_->project();
  value.targeted_turns = state_->targeted_turns();
  value.held_cut_clips = state_->held_cut_clips_for_model({});
  value.kept_clips = state_->kept_reverted_clips();
  value.project_id = project_id_;
  auto vector = decode::decode_vector(state_vector());
  if (!vector) return std::unexpected(Error::make(vector.error().message()));
  value.vector = std::move(*vector);
  value.model = kModelVersion;
  return value;
}

}  // namespace velk::model::document
