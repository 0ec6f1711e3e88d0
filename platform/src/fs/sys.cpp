#include "velk/platform/fs/sys.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "fs/paths.hpp"
#include "velk/base/try.hpp"
#include "velk/platform/unique_fd.hpp"

namespace velk::platform::fs::sys {

Result replace(const std::string& from, const std::string& to) {
  VELK_TRY_VOID(detail::check_path(from));
  VELK_TRY_VOID(detail::check_path(to));
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(IoError::last_os());
  return {};
}

Result create(const std::string& from, const std::string& to) {
  VELK_TRY_VOID(detail::check_path(from));
  VELK_TRY_VOID(detail::check_path(to));
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int error = errno;
  if (error != EINVAL && error != ENOTSUP && error != ENOSYS) {
    return std::unexpected(IoError::os(error));
  }
  // No exclusive rename on this file system: a hard link refuses an existing
  // name just as well, and removing the temporary name leaves one name.
  if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(IoError::last_os());
  if (::unlink(from.c_str()) != 0) return std::unexpected(IoError::last_os());
  return {};
}

Result swap(const std::string& a, const std::string& b) {
  VELK_TRY_VOID(detail::check_path(a));
  VELK_TRY_VOID(detail::check_path(b));
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
  const int error = errno;
  if (error == EINVAL || error == ENOTSUP || error == ENOSYS) {
    return std::unexpected(IoError::of(
        IoError::Kind::Unsupported,
        "This file system cannot swap two entries in one step, so they were left as they were."));
  }
  return std::unexpected(IoError::os(error));
}

Result full_sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return std::unexpected(IoError::last_os());
  }
  return {};
}

Result sync_folder(const std::string& folder) {
  VELK_TRY_VOID(detail::check_path(folder));
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return std::unexpected(IoError::last_os());
  return full_sync(dir.get());
}

}  // namespace velk::platform::fs::sys
