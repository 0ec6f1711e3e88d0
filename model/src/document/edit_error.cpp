// A document refusal as the error of the edit that met it.

#include "velk/model/document/error.hpp"
#include "velk/model/edit/error.hpp"

namespace velk::model::edit::error {

EditError from_document(const document::Error& e) { return EditError::Document{e.message()}; }

}  // namespace velk::model::edit::error
