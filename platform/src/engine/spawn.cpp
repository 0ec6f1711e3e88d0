#include "velk/platform/engine/spawn.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace velk::platform::engine::sys {

namespace {

struct Pair {
  UniqueFd app;    // kept by the application
  UniqueFd child;  // given to the engine
};

std::expected<Pair, IoError> socket_pair(int type) {
  int fds[2];
  if (::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds) != 0) {
    return std::unexpected(IoError::last_os());
  }
  return Pair{.app = UniqueFd(fds[0]), .child = UniqueFd(fds[1])};
}

std::expected<void, IoError> set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected(IoError::last_os());
  }
  return {};
}

std::mutex& spawn_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::expected<UniqueFd, IoError> dup_above_channels(int fd) {
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, kConsentFd + 1));
  if (!copy) return std::unexpected(IoError::last_os());
  return copy;
}

std::expected<Spawned, IoError> spawn(process::Command command, std::optional<int> consent_fd) {
  // Every descriptor below is owned by a UniqueFd, so any early return
  // closes what was made so far.
  std::lock_guard lock(spawn_lock());
  auto control = socket_pair(SOCK_STREAM);
  if (!control) return std::unexpected(control.error());
  auto stream = socket_pair(SOCK_STREAM);
  if (!stream) return std::unexpected(stream.error());
  auto crash = socket_pair(SOCK_DGRAM);
  if (!crash) return std::unexpected(crash.error());
  for (const int fd : {crash->app.get(), crash->child.get()}) {
    if (auto made = set_nonblocking(fd); !made) return std::unexpected(made.error());
  }
  auto crash_copy = dup_above_channels(crash->child.get());
  if (!crash_copy) return std::unexpected(crash_copy.error());
  auto control_copy = dup_above_channels(control->child.get());
  if (!control_copy) return std::unexpected(control_copy.error());
  auto stream_copy = dup_above_channels(stream->child.get());
  if (!stream_copy) return std::unexpected(stream_copy.error());

  command.env_remove("VELK_CONSENT_FD");
  UniqueFd consent_copy;
  if (consent_fd) {
    auto copy = dup_above_channels(*consent_fd);
    if (!copy) return std::unexpected(copy.error());
    consent_copy = std::move(*copy);
    command.env("VELK_CONSENT_FD", std::to_string(kConsentFd));
  }

  // Placement, in the child: dup2 clears close-on-exec on the new numbers,
  // so exactly 3 to 6 survive the exec; the copies of 7 or more close.
  const int placed[4][2] = {{control_copy->get(), kControlFd},
                            {stream_copy->get(), kStreamFd},
                            {crash_copy->get(), kCrashFd},
                            {consent_copy.get(), kConsentFd}};
  command.pre_exec([placed] {
    for (const auto& [from, to] : placed) {
      if (from < 0) continue;
      if (::dup2(from, to) < 0) return errno;
    }
    return 0;
  });
  command.keep_fd(kControlFd).keep_fd(kStreamFd).keep_fd(kCrashFd);
  if (consent_copy) command.keep_fd(kConsentFd);

  auto child = command.spawn();
  if (!child) return std::unexpected(child.error());
  // The child's copies close here, at the end of scope; the application
  // keeps its own ends.
  return Spawned{.control = Channel(std::move(control->app)),
                 .stream = Channel(std::move(stream->app)),
                 .process = EngineProcess(std::move(*child), std::move(crash->app))};
}

}  // namespace velk::platform::engine::sys
