// Turns: whether a change may join a turn now, the changes a turn holds, and
// the revert that undoes a turn.

#include <fmt/format.h>

#include "velk/base/try.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/document/document.hpp"

namespace velk::model::document {

std::expected<void, Error> ProjectDocument::assert_turn(std::string_view turn) const {
  if (!opening_) return {};
  if (covered_) {
    const std::string_view replica = replica_of(turn);
    for (const auto& row : *covered_) {
      if (row.replica.view() != replica) continue;
      if (!opened_turns_.contains(turn)) return std::unexpected(Error::not_complete());
      break;
    }
  }
  for (const auto& item : waiting_raw()) {
    if (item.turn && item.turn->is(turn)) return std::unexpected(Error::not_complete());
  }
  return {};
}

std::expected<std::vector<AppliedRow>, Error> ProjectDocument::turn_changes(
    std::string_view turn) const {
  if (!decode::is_turn_id(turn)) {
    return std::unexpected(Error::make("A turn ID is <replica>/<counter>."));
  }
  const auto* rows = state_->turn_rows(turn);
  if (!rows || rows->empty()) {
    return std::unexpected(Error::make(fmt::format("The turn {} has no changes.", turn)));
  }
  return std::vector<AppliedRow>(rows->rbegin(), rows->rend());
}

std::expected<std::optional<Shared<schema::Change>>, Error> ProjectDocument::revert_turn(
    const Str& target, const Actor& actor) {
  VELK_TRY_VOID(assert_turn(target.view()));
  VELK_TRY(const std::vector<AppliedRow> rows, turn_changes(target.view()));
  if (auto ok = decode::check_author(actor.author); !ok) {
    return std::unexpected(Error::make(ok.error().message()));
  }
  if (actor.turn && !decode::is_turn_id(actor.turn->view())) {
    return std::unexpected(Error::make("A turn ID is <replica>/<counter>."));
  }
  if (actor.name && !decode::is_turn_name(*actor.name)) {
    return std::unexpected(
        Error::make("A turn name has 1 to 64 characters, with no control or bidi characters."));
  }
  VELK_TRY(const Str turn, turn_for(actor.turn, actor.name.has_value()));
  const AppliedRow* newest = nullptr;
  for (const AppliedRow& r : rows) {
    if (!state_->is_reverted(r)) {
      newest = &r;
      break;
    }
  }
  if (!newest) return std::optional<Shared<schema::Change>>{};
  if (turn == target) return std::unexpected(Error::make("A turn cannot revert itself."));
  schema::Body::Revert body;
  body.targets.push_back(state_->event_of(*newest)->id);
  body.target_turn = target;
  VELK_TRY_VOID(check_owner(turn.view(), actor.author));
  VELK_TRY(Shared<Event> ev, event(actor.author, turn, schema::Body{std::move(body)}, actor.name));
  VELK_TRY(Str text, checked_size(ev->encode()));
  VELK_TRY(AppliedRow row, record_local(ev, std::move(text)));
  return std::optional<Shared<schema::Change>>{state_->describe(row)};
}

std::expected<Str, Error> ProjectDocument::turn_for(const std::optional<Str>& given, bool named) {
  Str turn;
  if (given) {
    turn = *given;
  } else {
    VELK_TRY(turn, new_turn_id());
    opened_turns_.insert(turn);
  }
  if (named) {
    if (const auto* rows = state_->turn_rows(turn.view()); rows && !rows->empty()) {
      return std::unexpected(
          Error::make("Name a turn in its first change: History reads the name from there."));
    }
  }
  return turn;
}

std::expected<AppliedRow, Error> ProjectDocument::record_local(const Shared<Event>& event,
                                                               Str text) {
  auto folded = state_->local(event, replica_.view());
  if (!folded) return std::unexpected(Error::make(folded.error().sentence));
  record(event, text);
  return *folded;
}

}  // namespace velk::model::document
