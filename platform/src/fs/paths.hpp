#pragma once
// Private helpers of the file helpers: checked C paths, the folder and name
// of a target, and the unpredictable temporary names.

#include <expected>
#include <string>
#include <string_view>

#include "velk/platform/io_error.hpp"

namespace velk::platform::fs::detail {

// Refuses a path holding a NUL byte, which the system would cut short.
std::expected<void, IoError> check_path(std::string_view path);

struct Target {
  std::string folder;  // "." when the path has no folder part
  std::string name;    // the last component, an ordinary name
};

// Splits `path` into its folder and final name; fails with "Not a file
// path: <path>" when there is no final name.
std::expected<Target, IoError> split_target(std::string_view path);

std::string join(std::string_view folder, std::string_view name);

// A fresh 64-bit value from the calling thread's keyed hash of the process id.
std::uint64_t next_name_bits();

// ".<name>.velk-<pid>-<16 hex>.tmp", in `folder`.
std::string temp_file_path(const Target& target);

}  // namespace velk::platform::fs::detail
