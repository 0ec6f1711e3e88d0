#pragma once
// Durable writes. Every write that replaces a file goes through a temporary
// sibling in the same folder, is flushed to stable storage, moved into place
// with one rename, and then the folder itself is flushed: a reader sees
// either the whole old file or the whole new one, never a mix.
//
// Every helper may run on any thread at once; they share nothing but the
// file system, and every write uses a temporary name of its own.

#include <expected>
#include <string>
#include <string_view>

#include "velk/platform/io_error.hpp"

namespace velk::platform::fs {

using Result = std::expected<void, IoError>;
// Moves the finished temporary file onto the target: sys::replace or sys::create.
using Mover = Result (*)(const std::string& from, const std::string& to);

// Writes `bytes` as the new content of `path` through a temporary sibling
// (mode 0666 before the umask) that `mover` puts in place.
Result write_through_temp(const std::string& path, std::string_view bytes, Mover mover);

// The same with an ordinary rename, but the file that ends up at `path` has
// mode 0600, whatever the mode of the file it replaces.
Result replace_private_file(const std::string& path, std::string_view bytes);

// Copies `from` to `to` through a temporary sibling of `to`; an existing
// `to` is replaced.
Result copy_file(const std::string& from, const std::string& to);

// Opens the folder read-only, flushes it and closes it.
Result sync_folder(const std::string& folder);

// Creates `folder` and its missing ancestors (mode 0777 before the umask).
Result create_folder_all(const std::string& folder);

// Creates and returns a new empty folder "<prefix>-<pid>-<16 hex digits>"
// inside `parent`, creating `parent` and its ancestors first.
std::expected<std::string, IoError> create_temp_folder(const std::string& parent,
                                                       std::string_view prefix);

}  // namespace velk::platform::fs
