#include "velk/platform/fs/write.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fs/paths.hpp"
#include "velk/base/try.hpp"
#include "velk/platform/fs/sys.hpp"
#include "velk/platform/unique_fd.hpp"

namespace velk::platform::fs {

namespace {

Result write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os());
    }
    if (n == 0) {
      return std::unexpected(IoError::of(IoError::Kind::WriteZero, "The file took no more bytes."));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<UniqueFd, IoError> create_exclusive(const std::string& path, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd) return std::unexpected(IoError::last_os());
  return fd;
}

// Steps after the temporary file is created: fill, flush, move, and only
// then close. Any failure here leaves the temporary name for the caller to
// remove.
Result fill_and_move(UniqueFd file, const std::string& temp, const std::string& path,
                     std::string_view bytes, Mover mover) {
  VELK_TRY_VOID(write_all(file.get(), bytes));
  VELK_TRY_VOID(sys::full_sync(file.get()));
  VELK_TRY_VOID(mover(temp, path));
  return {};
}

Result write_with_mode(const std::string& path, std::string_view bytes, Mover mover, mode_t mode) {
  VELK_TRY_VOID(detail::check_path(path));
  VELK_TRY(const auto target, detail::split_target(path));
  const std::string temp = detail::temp_file_path(target);
  VELK_TRY(UniqueFd file, create_exclusive(temp, mode));
  if (auto moved = fill_and_move(std::move(file), temp, path, bytes, mover); !moved) {
    ::unlink(temp.c_str());
    return moved;
  }
  // The new content is in place; a failing folder flush is still reported,
  // since the rename may not survive a power loss.
  return sys::sync_folder(target.folder);
}

}  // namespace

Result write_through_temp(const std::string& path, std::string_view bytes, Mover mover) {
  return write_with_mode(path, bytes, mover, 0666);
}

Result replace_private_file(const std::string& path, std::string_view bytes) {
  return write_with_mode(path, bytes, &sys::replace, 0600);
}

Result sync_folder(const std::string& folder) { return sys::sync_folder(folder); }

Result copy_file(const std::string& from, const std::string& to) {
  VELK_TRY_VOID(detail::check_path(from));
  VELK_TRY_VOID(detail::check_path(to));
  VELK_TRY(const auto target, detail::split_target(to));
  const std::string temp = detail::temp_file_path(target);
  VELK_TRY(UniqueFd out, create_exclusive(temp, 0666));
  auto copied = [&]() -> Result {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return std::unexpected(IoError::last_os());
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(IoError::last_os());
      }
      if (n == 0) break;
      VELK_TRY_VOID(write_all(out.get(), std::string_view(buffer, static_cast<std::size_t>(n))));
    }
    in.reset();
    VELK_TRY_VOID(sys::full_sync(out.get()));
    VELK_TRY_VOID(sys::replace(temp, to));
    return {};
  }();
  out.reset();
  if (!copied) {
    ::unlink(temp.c_str());
    return copied;
  }
  return sys::sync_folder(target.folder);
}

Result create_folder_all(const std::string& folder) {
  VELK_TRY_VOID(detail::check_path(folder));
  if (folder.empty()) {
    return std::unexpected(IoError::of(IoError::Kind::InvalidInput, "The folder path is empty."));
  }
  // Create each prefix in turn; existing folders are fine, anything else
  // already in the way fails at the next step or at the end.
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = folder.find('/', at);
    const std::string prefix = folder.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      return std::unexpected(IoError::last_os());
    }
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::unexpected(IoError::last_os());
  if (!S_ISDIR(st.st_mode)) return std::unexpected(IoError::os(ENOTDIR));
  return {};
}

std::expected<std::string, IoError> create_temp_folder(const std::string& parent,
                                                       std::string_view prefix) {
  VELK_TRY_VOID(create_folder_all(parent));
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::string path = detail::join(
        parent, fmt::format("{}-{}-{:016x}", prefix, ::getpid(), detail::next_name_bits()));
    VELK_TRY_VOID(detail::check_path(path));
    if (::mkdir(path.c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(IoError::last_os());
    }
    auto synced = sys::sync_folder(parent);
    if (!synced) {
      const int error = synced.error().raw_os_error();
      // A volume that cannot flush folders still gave us the folder.
      if (error == EINVAL || error == ENOTSUP) return path;
      ::rmdir(path.c_str());
      return std::unexpected(synced.error());
    }
    return path;
  }
  return std::unexpected(
      IoError::of(IoError::Kind::AlreadyExists, "Cannot reserve a worker folder."));
}

}  // namespace velk::platform::fs
