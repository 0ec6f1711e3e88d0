// Read-outs of the log: the state vector, the texts after a log position, the
// events held but not folded, and those this model version cannot read.

#include <algorithm>
#include <tuple>

#include "velk/model/decode/dec.hpp"
#include "velk/model/document/document.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::document {
namespace {

// The "turnId" string of an event text, when it has one.
std::optional<json::Text> turn_of_text(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::nullopt;
  const json::Json* turn = parsed->get("turnId");
  if (!turn || !turn->as_text()) return std::nullopt;
  return *turn->as_text();
}

}  // namespace

std::string ProjectDocument::state_vector() const {
  json::Json::Object rows;
  rows.reserve(latest_.size());
  for (const auto& [replica, id] : latest_) {
    std::string hash;
    if (const std::uint32_t* at = log_index_.get(id.view())) {
      hash = json::hash16(log_[*at].text.view());
    } else {
      const decode::VectorRow* row = nullptr;
      if (covered_) {
        for (const auto& r : *covered_) {
          if (r.replica == replica) {
            row = &r;
            break;
          }
        }
      }
      hash = row ? row->hash : json::hash16("");
    }
    json::Json::Object member;
    member.emplace_back(json::Text::from("clock"), json::Json(clock_of(id.view())));
    member.emplace_back(json::Text::from("hash"), json::Json(json::Text::from(hash)));
    rows.emplace_back(json::Text::from(replica), json::Json(std::move(member)));
  }
  return json::Json(std::move(rows)).write();
}

std::vector<Str> ProjectDocument::events_since(std::uint64_t position) const {
  const std::uint64_t n = log_.len();
  std::vector<Str> out;
  out.reserve(static_cast<std::size_t>(n - std::min(position, n)));
  for (std::uint64_t r = std::min(position, n); r < n; ++r) {
    out.push_back(log_[static_cast<std::uint32_t>(r)].text);
  }
  return out;
}

std::vector<WaitingItem> ProjectDocument::waiting_raw() const {
  std::vector<std::tuple<std::uint64_t, Str, std::optional<json::Text>>> found;
  auto position = [&](const Str& id) -> std::uint64_t {
    const std::uint32_t* at = log_index_.get(id.view());
    return at ? *at : log_.len();
  };
  for (const auto& ev : state_->queued_waiting()) {
    found.emplace_back(position(ev->id), ev->id, json::Text::from(ev->turn_id));
  }
  for (const auto& [at, row] : unreadable_) {
    if (state_->folded(row.first.view())) continue;
    found.emplace_back(at, row.first, turn_of_text(row.second.view()));
  }
  for (const auto& [at, ev] : waiting_) {
    found.emplace_back(at, ev->id, json::Text::from(ev->turn_id));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::vector<WaitingItem> out;
  out.reserve(found.size());
  for (auto& [at, id, turn] : found) out.push_back(WaitingItem{std::move(id), std::move(turn)});
  return out;
}

UnreadableItem ProjectDocument::waiting_event(const Str& id,
                                              const std::optional<json::Text>& turn) {
  UnreadableItem item{id, std::nullopt};
  if (turn) {
    if (auto utf8 = decode::utf8_strict(*turn)) item.turn = Str::from(*utf8);
  }
  return item;
}

std::vector<UnreadableItem> ProjectDocument::unreadable() const {
  std::vector<UnreadableItem> out;
  for (const auto& [at, row] : unreadable_) {
    if (state_->folded(row.first.view())) continue;
    out.push_back(waiting_event(row.first, turn_of_text(row.second.view())));
  }
  return out;
}

}  // namespace velk::model::document
