#pragma once
// Updates: the batches in which events travel between the document, the
// store's files and the peers of a room. Each entry keeps the exact text of
// its event beside the decoded event.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velk/base/str.hpp"
#include "velk/model/decode/dec.hpp"
#include "velk/model/decode/event.hpp"

namespace velk::model::document {

using base::Str;

class Update {
 public:
  struct Entry {
    std::string text;
    decode::DecodedEvent event;
  };

  Update() = default;
  Update(const Update&) = delete;
  Update& operator=(const Update&) = delete;
  Update(Update&&) noexcept = default;
  Update& operator=(Update&&) noexcept = default;

  // Every event text of the body decoded; the first failure refuses the whole
  // body with its sentence.
  static std::expected<Update, decode::Error> decode(std::string_view body);
  // Pieces of at most 100 entries, in order; an empty update gives none.
  static std::vector<Update> split(Update update);
  // Moves every entry of `other` to the end of this update.
  void append(Update other);

  const std::vector<Entry>& entries() const noexcept { return entries_; }
  std::vector<Entry>& entries_mut() noexcept { return entries_; }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

// {"events":[...]} with each event text as a JSON string, no whitespace.
std::string encode_update(const std::vector<Str>& texts);

}  // namespace velk::model::document
