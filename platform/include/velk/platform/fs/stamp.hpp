#pragma once
// What identifies a file and one version of its content.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "velk/platform/io_error.hpp"
#include "velk/platform/unique_fd.hpp"

namespace velk::platform::fs {

// A time as seconds and nanoseconds since the Unix epoch.
struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;  // 0 to 999,999,999
  bool operator==(const FileTime&) const = default;
};

// One version of a file's content, from its status record.
struct FileStamp {
  std::int64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;
  std::uint64_t size = 0;
  std::optional<FileTime> modified;  // absent when the system's value is not a valid time

  bool operator==(const FileStamp&) const = default;
};

// The identity of a file or folder.
struct FileId {
  unsigned __int128 inode = 0;  // holds the 64-bit inode number
  std::int64_t device = 0;
  bool operator==(const FileId&) const = default;
};

// The FileId of the file or folder at `path` (symbolic links followed).
std::expected<FileId, IoError> file_id_at(const std::string& path);
// The FileStamp of `path` (symbolic links followed).
std::expected<FileStamp, IoError> file_stamp(const std::string& path);

// An open file read by offset.
class ReadFile {
 public:
  explicit ReadFile(UniqueFd file) noexcept : file_(std::move(file)) {}
  // Opens `path` read-only.
  static std::expected<ReadFile, IoError> open(const std::string& path);

  std::expected<FileStamp, IoError> stamp() const;
  // Bytes placed into `buffer` from `offset` on; fewer than the buffer holds
  // means that the end of the file was reached.
  std::expected<std::size_t, IoError> read_at(std::uint64_t offset,
                                              std::span<std::byte> buffer) const;
  int fd() const noexcept { return file_.get(); }

 private:
  UniqueFd file_;
};

}  // namespace velk::platform::fs
