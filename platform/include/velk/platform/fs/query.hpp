#pragma once
// Reading folders, kinds of paths and bounded file contents.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velk/platform/io_error.hpp"

namespace velk::platform::fs {

enum class PathKind : std::uint8_t { Folder, File, Missing };

// The full paths of the folder's entries, in the order the system lists
// them, without "." and ".."; a missing folder gives an empty list.
std::expected<std::vector<std::string>, IoError> list_folder(const std::string& folder);

// One kind per path, in order (symbolic links followed: a broken link is
// Missing). Never fails.
std::vector<PathKind> path_kinds(const std::vector<std::string>& paths);

// An existing regular file (symbolic links followed); any failure gives false.
bool is_file(const std::string& path);

// The first bytes of the file, at most limit + 1 of them: a longer result
// than `limit` tells the caller that the file exceeds the limit.
std::expected<std::string, IoError> read_file_at_most(const std::string& path, std::uint64_t limit);

}  // namespace velk::platform::fs
