#pragma once
// The moves and flushes under every durable write. Paths are byte paths as
// the file system takes them; a path with a NUL byte fails before any call.

#include <expected>
#include <string>

#include "velk/platform/io_error.hpp"

namespace velk::platform::fs::sys {

using Result = std::expected<void, IoError>;

// An ordinary rename: an existing `to` is replaced atomically.
Result replace(const std::string& from, const std::string& to);

// A move that succeeds only while no entry named `to` exists
// (renameat2 with RENAME_NOREPLACE). On a file system without it, a hard link
// that fails on an existing name and the removal of `from` do the same.
Result create(const std::string& from, const std::string& to);

// Swaps the entries `a` and `b` in one step (renameat2 with
// RENAME_EXCHANGE); both must exist. A file system without the swap is an
// error of kind Unsupported: two renames in a row could leave one name
// missing, so there is no fallback.
Result swap(const std::string& a, const std::string& b);

// Opens the folder read-only, flushes it to stable storage and closes it.
Result sync_folder(const std::string& folder);

// Flushes an open file or folder to stable storage, retried while interrupted.
Result full_sync(int fd);

}  // namespace velk::platform::fs::sys
