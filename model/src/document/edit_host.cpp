// The document as the host of the edits built against it.

#include "velk/model/document/document.hpp"

namespace velk::model::document {

schema::Project ProjectDocument::project() {
  schema::Project song = state_->project();
  // Only the history's records are wanted here, not its list.
  (void)state_->changes();
  return song;
}

std::expected<Str, Error> ProjectDocument::new_id_text() { return allocate(); }

std::optional<schema::AudioSize> ProjectDocument::audio_format(std::string_view) const {
  return std::nullopt;
}

}  // namespace velk::model::document
