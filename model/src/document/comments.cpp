// The project chat: comment commands checked and recorded as comment events
// of turns of their own, and the thread views built from the comment log.

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "velk/base/overloaded.hpp"
#include "velk/base/try.hpp"
#include "velk/model/comments/places.hpp"
#include "velk/model/decode/comment.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/document/document.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::document {
namespace {

using schema::CommentOp;

constexpr std::string_view kBreaksLimit =
    "The comment breaks a rule: see commentLength, quoteLength and mentionLimit.";
constexpr std::string_view kUndecodable = "The comment does not decode.";

// The turn a reply or a resolve names.
const std::optional<id::TurnId>* named_turn(const CommentInput& input) {
  if (const auto* r = std::get_if<CommentInput::Reply>(&input.v)) return &r->turn;
  if (const auto* r = std::get_if<CommentInput::Resolve>(&input.v)) return &r->turn;
  return nullptr;
}

}  // namespace

schema::CommentOp ProjectDocument::op_of(const CommentInput& input,
                                         const std::optional<id::CommentId>& new_id,
                                         const std::optional<id::CommentId>& root,
                                         std::uint64_t now) const {
  const id::CommentId placeholder =
      new_id.value_or(id::CommentId::make(fmt::format("{}.0", replica_.view())));
  return std::visit(
      base::overloaded{
          [&](const CommentInput::Add& a) {
            return CommentOp{CommentOp::Add{a.anchor, a.text, a.at.value_or(now), false, a.mentions,
                                            placeholder}};
          },
          [&](const CommentInput::Reply& r) {
            return CommentOp{CommentOp::Reply{root.value_or(r.to), r.text, r.at.value_or(now),
                                              false, r.turn, r.quote, r.mentions, placeholder}};
          },
          [&](const CommentInput::Edit& e) {
            return CommentOp{CommentOp::Edit{e.id, e.text}};
          },
          [&](const CommentInput::Remove& r) {
            return CommentOp{CommentOp::Remove{r.id, r.removed}};
          },
          [&](const CommentInput::Resolve& r) {
            return CommentOp{CommentOp::Resolve{root.value_or(r.id), r.resolved, r.turn}};
          },
          [&](const CommentInput::React& r) {
            return CommentOp{CommentOp::React{r.id, r.emoji, r.on}};
          },
      },
      input.v);
}

std::expected<void, Error> ProjectDocument::assert_anchored(const schema::Anchor& anchor) {
  const schema::Project& project = state_->project();
  auto missing = [](std::string_view kind, std::string_view id) {
    return std::unexpected(Error::make(fmt::format("The {} {} is not in the project.", kind, id)));
  };
  auto has_track = [&](const id::TrackId& track) { return project.track(track.view()) != nullptr; };
  return std::visit(
      base::overloaded{
          [](const schema::Anchor::Song&) -> std::expected<void, Error> { return {}; },
          [&](const schema::Anchor::Track& t) -> std::expected<void, Error> {
            if (!has_track(t.track)) return missing("track", t.track.view());
            return {};
          },
          [&](const schema::Anchor::Slot& s) -> std::expected<void, Error> {
            bool found = false;
            for (const schema::Slot& x : project.slot_list()) {
              found = found || x.id.view() == s.slot.view();
            }
            if (!found) return missing("slot", s.slot.view());
            if (s.track && !has_track(*s.track)) return missing("track", s.track->view());
            return {};
          },
          [&](const schema::Anchor::Clip& c) -> std::expected<void, Error> {
            if (!project.clip(c.clip.view())) return missing("clip", c.clip.view());
            return {};
          },
      },
      anchor.v);
}

std::expected<Str, Error> ProjectDocument::check_size(const Event& event) const {
  return checked_size(event.encode());
}

std::expected<id::CommentId, Error> ProjectDocument::comment(const schema::Author& author,
                                                             const CommentInput& input,
                                                             std::uint64_t now) {
  if (auto ok = decode::check_author(author); !ok) {
    return std::unexpected(Error::make(ok.error().message()));
  }

  // The command must read back from its own text as every peer will read it.
  {
    const json::Json written = op_of(input, std::nullopt, std::nullopt, now).to_json();
    auto parsed = json::parse(written.write());
    if (!parsed) return std::unexpected(Error::make(std::string(kUndecodable)));
    decode::Dec d;
    auto op = decode::comment_op(d, *parsed);
    if (d.any_rule()) return std::unexpected(Error::make(std::string(kBreaksLimit)));
    if (!op || d.any_issue()) return std::unexpected(Error::make(std::string(kUndecodable)));
  }

  if (const auto* turn = named_turn(input); turn && *turn) {
    if (opening_) VELK_TRY_VOID(assert_turn((*turn)->view()));
    const auto* rows = state_->turn_rows((*turn)->view());
    if (!rows || rows->empty()) {
      return std::unexpected(Error::make(
          fmt::format("The turn {} has no changes here. Name the turn of a change in History.",
                      (*turn)->view())));
    }
  }

  auto root_of = [&](const id::CommentId& id) { return comment_log_.thread_of(id).value_or(id); };
  std::optional<id::CommentId> new_id;
  std::optional<id::CommentId> root;
  if (const auto* add = std::get_if<CommentInput::Add>(&input.v)) {
    if (add->anchor) VELK_TRY_VOID(assert_anchored(*add->anchor));
    VELK_TRY(Str id, allocate());
    new_id = id::CommentId(std::move(id));
  } else if (const auto* reply = std::get_if<CommentInput::Reply>(&input.v)) {
    VELK_TRY(Str id, allocate());
    new_id = id::CommentId(std::move(id));
    root = root_of(reply->to);
  } else if (const auto* resolve = std::get_if<CommentInput::Resolve>(&input.v)) {
    root = root_of(resolve->id);
  }
  CommentOp op = op_of(input, new_id, root, now);
  if (auto broken = comments::breaks(op, author, comment_log_.fold())) {
    return std::unexpected(Error::make(std::move(*broken)));
  }
  const id::CommentId concerned = std::visit([](const auto& x) { return x.id; }, op.v);

  VELK_TRY(const Str turn, new_turn_id());
  VELK_TRY(Shared<Event> ev,
           event(author, turn, schema::Body{schema::Body::Comment{std::move(op)}}, std::nullopt));
  VELK_TRY(Str text, check_size(*ev));
  state_->comment(ev);
  log_comment(ev);
  record(ev, text);
  return concerned;
}

void ProjectDocument::log_comment(const Shared<Event>& event) {
  if (!std::holds_alternative<schema::Body::Comment>(event->body.v)) return;
  if (comment_log_.contains(event->id.view())) return;
  comment_log_.add(event);
}

Shared<std::vector<comments::Thread>> ProjectDocument::threads() {
  if (threads_ && threads_->first == changes_) return threads_->second;
  const comments::Places places = comments::places_of(state_->project());
  const comments::Fold& fold = comment_log_.fold();

  // A resolution naming a turn counts while a change of that turn is in force,
  // so undoing the turn that fixed the matter reopens the thread.
  auto counts = [&](const comments::Resolve& r) {
    if (!r.resolved) return false;
    if (!r.turn) return true;
    const auto* rows = state_->turn_rows(r.turn->view());
    if (!rows) return false;
    return std::any_of(rows->begin(), rows->end(),
                       [&](AppliedRow row) { return !state_->is_reverted(row); });
  };

  std::map<Str, std::vector<comments::Comment>> replies;
  for (const auto& [id, w] : fold) {
    if (w.parent) replies[w.parent->str()].push_back(comments::view_of(w));
  }
  auto out = std::make_shared<std::vector<comments::Thread>>();
  for (const auto& [id, w] : fold) {
    if (w.parent) continue;
    comments::Thread t;
    t.first = comments::view_of(w);
    if (auto it = replies.find(id); it != replies.end()) t.replies = std::move(it->second);
    if (const auto* anchor = std::get_if<schema::Anchor>(&w.anchor)) {
      t.anchor = *anchor;
      t.marks = comments::marks_in(places, *anchor);
    }
    if (w.resolve && counts(*w.resolve)) {
      t.resolved = comments::Resolution{w.resolve->author, w.resolve->turn};
    }
    out->push_back(std::move(t));
  }
  Shared<std::vector<comments::Thread>> shared = std::move(out);
  threads_.emplace(changes_, shared);
  return shared;
}

}  // namespace velk::model::document
