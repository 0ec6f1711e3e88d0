#include "velk/platform/fs/query.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "fs/paths.hpp"
#include "velk/base/try.hpp"
#include "velk/platform/unique_fd.hpp"

namespace velk::platform::fs {

std::expected<std::vector<std::string>, IoError> list_folder(const std::string& folder) {
  VELK_TRY_VOID(detail::check_path(folder));
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) {
    if (errno == ENOENT) return std::vector<std::string>{};
    return std::unexpected(IoError::last_os());
  }
  std::vector<std::string> paths;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(IoError::last_os());
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    paths.push_back(detail::join(folder, entry->d_name));
  }
  return paths;
}

std::vector<PathKind> path_kinds(const std::vector<std::string>& paths) {
  std::vector<PathKind> kinds;
  kinds.reserve(paths.size());
  for (const auto& path : paths) {
    struct stat st {};
    if (!detail::check_path(path) || ::stat(path.c_str(), &st) != 0) {
      kinds.push_back(PathKind::Missing);
    } else {
      kinds.push_back(S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::File);
    }
  }
  return kinds;
}

bool is_file(const std::string& path) {
  struct stat st {};
  return detail::check_path(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::expected<std::string, IoError> read_file_at_most(const std::string& path,
                                                      std::uint64_t limit) {
  VELK_TRY_VOID(detail::check_path(path));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(IoError::last_os());
  const std::uint64_t want = limit == UINT64_MAX ? limit : limit + 1;
  std::string out;
  char buffer[8192];
  while (out.size() < want) {
    const std::uint64_t left = want - out.size();
    const std::size_t ask = left < sizeof buffer ? static_cast<std::size_t>(left) : sizeof buffer;
    const ssize_t n = ::read(fd.get(), buffer, ask);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os());
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace velk::platform::fs
