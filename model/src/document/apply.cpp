// Applying a prepared change: the single road by which a change made on this
// replica enters the document, and the small reads around a turn.

#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "document/internal.hpp"
#include "velk/base/overloaded.hpp"
#include "velk/base/try.hpp"
#include "velk/model/decode/dec.hpp"
#include "velk/model/document/document.hpp"

namespace velk::model::document {
namespace {

using schema::Field;
using schema::Op;

// The order keys a change writes, in operation order.
std::vector<Str> written_keys(const std::vector<Op>& ops) {
  std::vector<Str> keys;
  for (const Op& op : ops) {
    if (const auto* add = std::get_if<Op::Add>(&op.v)) {
      if (!schema::holds(add->entity->kind(), Field::Order)) continue;
      const schema::Val v = add->entity->get(Field::Order);
      if (const auto* s = v.get<Str>(); s && !s->empty()) keys.push_back(*s);
    } else if (const auto* p = std::get_if<Op::Patch>(&op.v)) {
      if (const auto* pv = p->patch.get(Field::Order)) {
        if (const auto* v = pv->value()) {
          if (const auto* s = v->get<Str>()) keys.push_back(*s);
        }
      }
    }
  }
  return keys;
}

std::string part_body(std::uint32_t part, std::uint32_t count,
                      std::span<const std::string> op_texts) {
  std::string body = fmt::format(R"({{"kind":"part","part":{},"count":{},"ops":[)", part, count);
  for (std::size_t i = 0; i < op_texts.size(); ++i) {
    if (i > 0) body.push_back(',');
    body += op_texts[i];
  }
  body += "]}";
  return body;
}

}  // namespace

std::expected<AppliedRow, Error> ProjectDocument::apply_prepared_inner(PreparedChange change) {
  if (opening_) {
    for (const Op& op : change.ops) {
      if (touches_clips(op, opening_->held_clips) || touches_clips(op, opening_->kept_clips)) {
        return std::unexpected(Error::not_complete());
      }
    }
  }
  VELK_TRY(const Str turn, turn_for(change.turn, change.name.has_value()));
  const std::vector<Str> keys = written_keys(change.ops);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const bool repeated = std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i),
                                    keys[i]) != keys.begin() + static_cast<std::ptrdiff_t>(i);
    if (repeated || !issued_order_keys_.contains(keys[i])) {
      return std::unexpected(Error::make(
          "Allocate each order key with orderBetween on this document, and write it once."));
    }
  }
  VELK_TRY_VOID(check_owner(turn.view(), change.author));
  auto ops = std::make_shared<const std::vector<Op>>(std::move(change.ops));
  VELK_TRY(Shared<Event> ev,
           event(change.author, turn, schema::Body{schema::Body::Edit{ops}}, change.name));
  std::string text = ev->encode_with_body(change.body);
  AppliedRow row{};
  if (text.size() <= kMaxEventBytes) {
    VELK_TRY(row, record_local(ev, Str::from(text)));
  } else {
    VELK_TRY(Parts parts, build_parts(*ev, ops));
    std::vector<Shared<Event>> events;
    events.reserve(parts.parts.size());
    for (const auto& [part, part_text] : parts.parts) events.push_back(part);
    auto folded = state_->local_parts(events, parts.combined, replica_.view());
    if (!folded) return std::unexpected(Error::make(folded.error().sentence));
    row = *folded;
    for (const auto& [part, part_text] : parts.parts) record(part, part_text);
  }
  for (const Str& key : keys) issued_order_keys_.erase(key);
  return row;
}

std::expected<Str, Error> ProjectDocument::apply_prepared(PreparedChange change) {
  VELK_TRY(AppliedRow row, apply_prepared_inner(std::move(change)));
  return state_->event_of(row)->id;
}

std::expected<Parts, Error> ProjectDocument::build_parts(
    const Event& event, const Shared<std::vector<schema::Op>>& ops) const {
  const std::uint32_t version = std::max<std::uint32_t>(event.version, 43);
  std::vector<std::string> texts;
  texts.reserve(ops->size());
  for (const Op& op : *ops) texts.push_back(op.to_json().write());

  // The largest header any part can have: the highest index, count and clock.
  Event probe;
  probe.version = version;
  probe.project = event.project;
  probe.id = Str::from(fmt::format("{}:{}", replica_.view(), kMaxClock));
  probe.clock = kMaxClock;
  probe.parents = event.parents;
  probe.author = event.author;
  probe.turn_id = event.turn_id;
  probe.name = event.name;
  const std::string empty_body = part_body(255, 256, {});
  const std::size_t first_overhead = probe.encode_with_body(empty_body).size();
  probe.parents = {probe.id};
  const std::size_t next_overhead = probe.encode_with_body(empty_body).size();

  // Greedy packing: each part ends before the operation that would overflow it.
  std::vector<std::size_t> starts{0};
  std::size_t running = first_overhead;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const bool first_of_part = starts.back() == i;
    const std::size_t grown = running + texts[i].size() + (first_of_part ? 0 : 1);
    if (grown <= kMaxEventBytes) {
      running = grown;
      continue;
    }
    if (first_of_part) return std::unexpected(Error::too_large());
    starts.push_back(i);
    running = next_overhead + texts[i].size();
    if (running > kMaxEventBytes) return std::unexpected(Error::too_large());
  }
  const std::size_t n = starts.size();
  if (n < 2 || n > 256) return std::unexpected(Error::too_large());
  if (clock_ + n > kMaxClock) return std::unexpected(Error::make("The event clock is full."));

  Parts out;
  out.parts.reserve(n);
  std::vector<Str> parents = event.parents;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t from = starts[i];
    const std::size_t to = i + 1 < n ? starts[i + 1] : texts.size();
    auto part_ops =
        std::make_shared<const std::vector<Op>>(ops->begin() + static_cast<std::ptrdiff_t>(from),
                                                ops->begin() + static_cast<std::ptrdiff_t>(to));
    auto part = std::make_shared<Event>();
    part->version = version;
    part->project = event.project;
    part->clock = clock_ + i + 1;
    part->id = Str::from(fmt::format("{}:{}", replica_.view(), part->clock));
    part->parents = parents;
    part->author = event.author;
    part->turn_id = event.turn_id;
    part->name = event.name;
    part->body = schema::Body{
        schema::Body::Part{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(n), part_ops}};
    const std::string body =
        part_body(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(n),
                  std::span<const std::string>(texts).subspan(from, to - from));
    VELK_TRY(Str text, checked_size(part->encode_with_body(body)));
    parents = {part->id};
    out.parts.emplace_back(Shared<Event>(std::move(part)), std::move(text));
  }
  const Event& last = *out.parts.back().first;
  auto combined = std::make_shared<Event>(last);
  combined->version = version;
  combined->body = schema::Body{schema::Body::Edit{ops}};
  out.combined = std::move(combined);
  return out;
}

bool ProjectDocument::turn_reverted(std::string_view turn) const {
  const auto* rows = state_->turn_rows(turn);
  if (!rows || rows->empty()) return false;
  return std::all_of(rows->begin(), rows->end(),
                     [&](AppliedRow r) { return state_->is_reverted(r); });
}

bool ProjectDocument::turn_was_reverted(std::string_view turn) const {
  const auto* rows = state_->turn_rows(turn);
  if (!rows) return false;
  return std::any_of(rows->begin(), rows->end(),
                     [&](AppliedRow r) { return state_->was_targeted(r); });
}

std::vector<Str> ProjectDocument::observed_changes() const {
  std::vector<Str> out;
  out.reserve(latest_.size());
  for (const auto& [replica, id] : latest_) out.push_back(id);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::pair<Str, std::optional<std::string>>> ProjectDocument::waiting() const {
  std::vector<std::pair<Str, std::optional<std::string>>> out;
  for (auto& item : waiting_raw()) {
    std::optional<std::string> turn;
    if (item.turn) turn = decode::utf8_strict(*item.turn);
    out.emplace_back(std::move(item.id), std::move(turn));
  }
  return out;
}

bool ProjectDocument::can_adopt_file_timing() const { return !opening_ && waiting_raw().empty(); }

}  // namespace velk::model::document
