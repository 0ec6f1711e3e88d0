// Update bodies: {"events":[...]} with each event's exact text as a string.

#include "velk/model/document/update.hpp"

#include "velk/model/json/value.hpp"

namespace velk::model::document {

std::expected<Update, decode::Error> Update::decode(std::string_view body) {
  auto texts = decode::decode_update(body);
  if (!texts) return std::unexpected(std::move(texts.error()));
  Update out;
  out.entries_.reserve(texts->size());
  for (auto& text : *texts) {
    auto parsed = decode::parse_json(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    auto event = decode::decode(*parsed);
    if (!event) return std::unexpected(std::move(event.error()));
    out.entries_.push_back(Entry{std::move(text), std::move(*event)});
  }
  return out;
}

std::vector<Update> Update::split(Update update) {
  constexpr std::size_t kPiece = 100;
  std::vector<Update> out;
  std::vector<Entry>& all = update.entries_;
  for (std::size_t at = 0; at < all.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, all.size() - at);
    Update piece;
    piece.entries_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) piece.entries_.push_back(std::move(all[at + i]));
    out.push_back(std::move(piece));
  }
  return out;
}

void Update::append(Update other) {
  entries_.reserve(entries_.size() + other.entries_.size());
  for (auto& e : other.entries_) entries_.push_back(std::move(e));
}

std::string encode_update(const std::vector<Str>& texts) {
  std::string out;
  out.reserve(11);
  out += R"({"events":[)";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.push_back(',');
    json::write_string(out, texts[i].view());
  }
  out += "]}";
  return out;
}

}  // namespace velk::model::document
