#pragma once
// The host through which an edit reads the song it changes and draws the ids
// and order keys of what it makes. An edit is written once against this
// interface and runs against any host: the project document itself, or the
// application's hosts that hold a copy of the song and draw from a shared
// document under its lock.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "velk/base/str.hpp"
#include "velk/model/edit/error.hpp"
#include "velk/model/project/project.hpp"
#include "velk/model/schema/values.hpp"

// The host answers with the error of the project document. The document
// implements this interface, so the edit layer lies below it and names the
// error without including it; a caller that reads an answer includes
// velk/model/document/error.hpp.
namespace velk::model::document {
struct Error;
}  // namespace velk::model::document

namespace velk::model::edit {

class EditSource {
 public:
  virtual ~EditSource() = default;

  // The song before the edit. Edits read it and never change it.
  virtual schema::Project project() = 0;
  // The text of an id that no entity of the song has and no earlier call gave.
  virtual std::expected<Str, document::Error> new_id_text() = 0;
  // A fresh id of the given type; a document refusal becomes the edit's error.
  template <class IdT>
  std::expected<IdT, error::EditError> new_id() {
    auto text = fresh_id_text();
    if (!text) return std::unexpected(std::move(text.error()));
    return IdT(std::move(*text));
  }
  // new_id_text and order_between with a refusal as the edit's error. They
  // read the document's error, so the document defines them.
  std::expected<Str, error::EditError> fresh_id_text();
  std::expected<Str, error::EditError> order_key(const Str* before, const Str* after);
  // A fresh order key after `before` and before `after` (null: no bound).
  virtual std::expected<Str, document::Error> order_between(const Str* before,
                                                            const Str* after) = 0;
  // Whether an import may take over the tempo and meter of a file.
  virtual bool can_adopt_file_timing() const = 0;
  // The frames and sample rate of the content file with this hash; none when
  // the host cannot read it.
  virtual std::optional<schema::AudioSize> audio_format(std::string_view hash) const = 0;
  // The ids of the changes the song read by the edit rests on, by their bytes.
  virtual std::vector<Str> observed_changes() const = 0;

 protected:
  EditSource() = default;
  EditSource(const EditSource&) = default;
  EditSource(EditSource&&) = default;
  EditSource& operator=(const EditSource&) = default;
  EditSource& operator=(EditSource&&) = default;
};

}  // namespace velk::model::edit
