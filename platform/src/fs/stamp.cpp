#include "velk/platform/fs/stamp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "fs/paths.hpp"
#include "velk/base/try.hpp"

namespace velk::platform::fs {

namespace {

// A negative nanosecond part borrows one second; what is still outside
// 0..999,999,999 is not a valid time.
std::optional<FileTime> valid_time(std::int64_t seconds, std::int64_t nanoseconds) {
  if (nanoseconds < 0) {
    nanoseconds += 1'000'000'000;
    seconds -= 1;
  }
  if (nanoseconds < 0 || nanoseconds > 999'999'999) return std::nullopt;
  return FileTime{.seconds = seconds, .nanoseconds = nanoseconds};
}

FileStamp stamp_of(const struct stat& st) {
  return FileStamp{
      .device = static_cast<std::int64_t>(st.st_dev),
      .inode = static_cast<std::uint64_t>(st.st_ino),
      .changed_seconds = static_cast<std::int64_t>(st.st_ctim.tv_sec),
      .changed_nanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec),
      .size = static_cast<std::uint64_t>(st.st_size),
      .modified = valid_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec),
  };
}

}  // namespace

std::expected<FileId, IoError> file_id_at(const std::string& path) {
  VELK_TRY_VOID(detail::check_path(path));
  // O_NONBLOCK: opening a named pipe without a writer would otherwise wait
  // for one; for files and folders it changes nothing.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::unexpected(IoError::last_os());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(IoError::last_os());
  return FileId{.inode = st.st_ino, .device = static_cast<std::int64_t>(st.st_dev)};
}

std::expected<FileStamp, IoError> file_stamp(const std::string& path) {
  VELK_TRY_VOID(detail::check_path(path));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(IoError::last_os());
  return stamp_of(st);
}

std::expected<ReadFile, IoError> ReadFile::open(const std::string& path) {
  VELK_TRY_VOID(detail::check_path(path));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(IoError::last_os());
  return ReadFile(std::move(fd));
}

std::expected<FileStamp, IoError> ReadFile::stamp() const {
  struct stat st {};
  if (::fstat(file_.get(), &st) != 0) return std::unexpected(IoError::last_os());
  return stamp_of(st);
}

std::expected<std::size_t, IoError> ReadFile::read_at(std::uint64_t offset,
                                                      std::span<std::byte> buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::size_t ask = std::min<std::size_t>(buffer.size() - done, INT_MAX);
    const std::uint64_t at = offset + done;
    if (at > static_cast<std::uint64_t>(LLONG_MAX)) break;  // beyond any file's end
    const ssize_t n = ::pread(file_.get(), buffer.data() + done, ask, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os());
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace velk::platform::fs
