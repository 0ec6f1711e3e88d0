#include "velk/platform/fs/lock.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "fs/paths.hpp"
#include "velk/base/try.hpp"

namespace velk::platform::fs {

std::expected<UniqueFd, IoError> open_lock_file(const std::string& path) {
  VELK_TRY_VOID(detail::check_path(path));
  // O_NOFOLLOW: a symbolic link planted at the lock name makes the open fail
  // instead of locking (or creating) whatever it points to.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return std::unexpected(IoError::last_os());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(IoError::last_os());
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(IoError::of(IoError::Kind::InvalidInput,
                                       fmt::format("Lock target is not a regular file: {}", path)));
  }
  return fd;
}

std::expected<std::optional<FolderLock>, IoError> try_lock_folder(const std::string& folder) {
  VELK_TRY_VOID(detail::check_path(folder));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(IoError::last_os());
  if (!S_ISDIR(st.st_mode)) {
    return std::unexpected(
        IoError::of(IoError::Kind::InvalidInput, fmt::format("Not a directory: {}", folder)));
  }
  VELK_TRY(UniqueFd file, open_lock_file(detail::join(folder, kFolderLockName)));
  for (;;) {
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
      return std::optional<FolderLock>(FolderLock(std::move(file)));
    }
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::optional<FolderLock>();
    return std::unexpected(IoError::last_os());
  }
}

}  // namespace velk::platform::fs
