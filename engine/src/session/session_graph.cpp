// The session's "graph.load" and "graph.update": loads and updates checked
// and accepted by revision, waiting next-bar changes folded in, the
// projection pass over the accepted graph and the "graph.applied"
// acknowledgements.

#include <algorithm>

#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/transport.hpp"
#include "velk/engine/devices/params.hpp"
#include "velk/engine/projection/projection.hpp"
#include "velk/engine/session/session.hpp"

namespace velk::engine {

bool Session::transportPlays() const {
  return edit_ != nullptr && edit_->getTransport().isPlaying();
}

void Session::project(const std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>& rows) {
  projection_->sync(accepted_.state.graph, rows);
  updateClockTiming();
  // The layout goes out only when its meters changed, or after a load.
  publishMeters(projection_->meters());
}

protocol::Result Session::run(const protocol::GraphLoad& command) {
  if (auto accepted = accepted_.load(command, appliedThrough_); !accepted) return accepted;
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
  return {};
}

protocol::Result Session::run(const protocol::GraphUpdate& command) {
  if (auto accepted = accepted_.update(command); !accepted) return accepted;
  if (command.nextBar) {
    if (!transportPlays()) applyAllPending(std::nullopt);
    return {};
  }
  playingRevision_ = command.revision;
  project();
  send(protocol::GraphApplied{.revision = accepted_.revision, .beat = std::nullopt});
  return {};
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

protocol::Result Session::run(const protocol::DeviceConvert& command) {
  const auto& devices = projection_->devices();
  const auto slot = devices.find(command.device);
  if (slot == devices.end()) {
    return protocol::refusal("unknown-device", "The graph has no device " + command.device + ".");
  }
  if (slot->second.plugin == nullptr) {
    return protocol::refusal("unsupported", "The device has not loaded.");
  }
  if (!std::holds_alternative<protocol::BuiltinProcessor>(slot->second.node.processor)) {
    return protocol::refusal("unsupported", "This engine cannot convert a plugin's params yet.");
  }
  std::vector<protocol::ConvertedParam> out;
  if (auto converted = convertParams(*slot->second.plugin, slot->second.node, command.params, out);
      !converted) {
    return converted;
  }
  send(protocol::DeviceConverted{.device = command.device, .params = std::move(out)});
  return {};
}

}  // namespace velk::engine
