#pragma once
// Starting an engine process with its channels on the descriptor numbers
// the engine expects: 3 the control channel and 4 the stream channel (stream
// sockets), 5 the crash-report socket (datagrams, non-blocking) and, when a
// consent block is given, 6 a read-only copy of it, announced by
// VELK_CONSENT_FD=6. Nothing else of the application reaches the engine.

#include <expected>
#include <optional>

#include "velk/platform/engine/channel.hpp"
#include "velk/platform/engine/engine_process.hpp"
#include "velk/platform/io_error.hpp"
#include "velk/platform/process.hpp"
#include "velk/platform/unique_fd.hpp"

namespace velk::platform::engine::sys {

inline constexpr int kControlFd = 3;
inline constexpr int kStreamFd = 4;
inline constexpr int kCrashFd = 5;
inline constexpr int kConsentFd = 6;

struct Spawned {
  Channel control;
  Channel stream;
  EngineProcess process;
};

// A close-on-exec copy of `fd` numbered 7 or more, so that placing the
// child's descriptors on 3 to 6 never moves one onto itself.
std::expected<UniqueFd, IoError> dup_above_channels(int fd);

// Starts the command with the channels placed. `consent_fd` is the
// diagnostics service's consent block, when there is one. Starts are made
// one at a time across the process. A failed start leaves no descriptor
// behind and no child.
std::expected<Spawned, IoError> spawn(process::Command command, std::optional<int> consent_fd);

}  // namespace velk::platform::engine::sys
