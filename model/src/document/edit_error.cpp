// A document refusal as the error of the edit that met it.

#include "velk/model/document/error.hpp"
#include "velk/model/edit/edit_source.hpp"
#include "velk/model/edit/error.hpp"

namespace velk::model::edit::error {

EditError from_document(const document::Error& e) { return EditError::Document{e.message()}; }

}  // namespace velk::model::edit::error

namespace velk::model::edit {

std::expected<Str, error::EditError> EditSource::fresh_id_text() {
  auto text = new_id_text();
  if (!text) return std::unexpected(error::from_document(text.error()));
  return std::move(*text);
}

std::expected<Str, error::EditError> EditSource::order_key(const Str* before, const Str* after) {
  auto key = order_between(before, after);
  if (!key) return std::unexpected(error::from_document(key.error()));
  return std::move(*key);
}

}  // namespace velk::model::edit
