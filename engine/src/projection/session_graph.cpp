// The session's "graph.load" and "graph.update": loads and updates checked
// and accepted by revision, waiting next-bar changes folded in, the
// projection pass over the accepted graph and the "graph.applied"
// acknowledgements.

#include <algorithm>

#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/transport.hpp"
#include "velk/engine/projection/projection.hpp"
#include "velk/engine/session.hpp"

namespace velk::engine {

using protocol::Error;

bool Session::transportPlays() const {
  return edit_ != nullptr && edit_->getTransport().isPlaying();
}

void Session::project(const std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>& rows) {
  projection_->sync(accepted_.state.graph, rows);
  updateClockTiming();
  // The layout goes out only when its meters changed, or after a load.
  publishMeters(projection_->meters());
}

std::optional<Error> Session::run(const protocol::GraphLoad& command) {
  if (auto refused = accepted_.load(command, appliedThrough_)) {
    return Error{refused->code, refused->sentence};
  }
  const auto& pending = accepted_.state.pending;
  playingRevision_ =
      pending.empty() ? command.revision : std::max(appliedThrough_, pending.front().revision - 1);
  projected_ = true;
  // The app starts a new meter layout with every load.
  requestMetersResend();
  project();
  // Waiting updates wait for a bar line only while the song plays; this
  // engine's transport does not play yet, so they are heard at once.
  if (!transportPlays()) applyAllPending(std::nullopt);
  return std::nullopt;
}

std::optional<Error> Session::run(const protocol::GraphUpdate& command) {
  if (auto refused = accepted_.update(command)) return Error{refused->code, refused->sentence};
  if (command.nextBar) {
    if (!transportPlays()) applyAllPending(std::nullopt);
    return std::nullopt;
  }
  playingRevision_ = command.revision;
  project();
  send(protocol::GraphApplied{.revision = accepted_.revision, .beat = std::nullopt});
  return std::nullopt;
}

void Session::applyAllPending(std::optional<double> beat) {
  if (accepted_.state.pending.empty()) return;
  const auto kept = accepted_.state.pending;
  const std::int64_t last = kept.back().revision;
  accepted_.state = applyPending(accepted_.state, last);
  appliedThrough_ = std::max(appliedThrough_, last);
  playingRevision_ = std::max(playingRevision_, appliedThrough_);
  project();
  for (const auto& update : kept) {
    send(protocol::GraphApplied{.revision = update.revision, .beat = beat});
  }
}

}  // namespace velk::engine
