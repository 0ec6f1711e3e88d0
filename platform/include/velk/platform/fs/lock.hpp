#pragma once
// Folder locks: an advisory exclusive lock (flock) on the lock file
// ".velk-untitled.lock" inside the folder. The lock belongs to the open file:
// it lasts while the FolderLock lives and ends when it is dropped or when the
// process ends. The lock file itself is never deleted.

#include <expected>
#include <optional>
#include <string>

#include "velk/platform/io_error.hpp"
#include "velk/platform/unique_fd.hpp"

namespace velk::platform::fs {

inline constexpr const char* kFolderLockName = ".velk-untitled.lock";

class FolderLock {
 public:
  explicit FolderLock(UniqueFd file) noexcept : file_(std::move(file)) {}
  int fd() const noexcept { return file_.get(); }

 private:
  UniqueFd file_;
};

// Opens `path` for reading and writing, created when missing (mode 0666
// before the umask), never truncated, without following a symbolic link;
// the entry must be a regular file.
std::expected<UniqueFd, IoError> open_lock_file(const std::string& path);

// The lock of `folder`, or nothing when another open file already holds it
// (no error then: nothing was taken).
std::expected<std::optional<FolderLock>, IoError> try_lock_folder(const std::string& folder);

}  // namespace velk::platform::fs
