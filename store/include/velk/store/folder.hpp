#pragma once
// The files of a project folder: the project file, the update folder with
// its update files and owner records, and the header line of the snapshot.
// Plain file operations without state of their own.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/model/json/value.hpp"
#include "velk/platform/fs/stamp.hpp"
#include "velk/platform/io_error.hpp"
#include "velk/store/error.hpp"

namespace velk::store::folder {

// The store's record of one source file as last read.
struct Seen {
  std::optional<std::uint64_t> resume;  // next read starts here
  std::optional<platform::fs::FileTime> modified;
  platform::fs::FileId read_id;
  std::uint64_t size = 0;
  platform::fs::FileId resume_id;  // the file `resume` belongs to
  std::uint64_t end = 0;
};

// One update file as a local snapshot accounts for it.
struct Covered {
  unsigned __int128 inode = 0;
  std::string path;
  std::uint64_t offset = 0;
};

// The owner record of an update folder.
struct Owner {
  std::string file;
  std::string inode;
  bool retired = false;
  friend bool operator==(const Owner&, const Owner&) = default;
};

// Updates found in one read, and how far the file is now consumed (absent
// when the bytes were a project file).
struct Updates {
  std::vector<std::string> updates;
  std::optional<std::uint64_t> offset;
};

// The update folder a project file uses.
std::string update_dir_of(const std::string& project_file);
// True when the project file owns the update folder and may write into it.
bool owns(const std::string& project_file, const std::string& update_folder);
std::optional<Owner> read_owner(const std::string& update_folder);
std::expected<void, platform::IoError> write_owner(const std::string& update_folder,
                                                   const std::string& project_file,
                                                   std::string_view project_id);
// The other project files beside this one that use the same update folder.
std::vector<std::string> rivals_of(const std::string& project_file,
                                   const std::string& update_folder);
// The inode number as decimal text, or nothing.
std::optional<std::string> inode_of(const std::string& path);
// The parsed project file when it is a project file of version 2.
std::optional<model::json::Json> stored(const std::string& project_file);
// Not empty, not "." or "..", no slash or backslash.
bool plain(std::string_view name);
std::string project_name_of(const std::string& project_file);
std::expected<Updates, Error> updates_of(std::string_view bytes, std::uint64_t offset,
                                         const std::string& path, std::string_view project_id);
std::string encode_base(std::string_view project_id, std::string_view log,
                        const std::optional<std::string>& updates);
std::string snapshot_header(std::string_view project_id, const std::vector<Covered>& covered);
// The header line of an update file, with its newline.
std::string update_header(std::string_view project_id);
std::expected<void, platform::IoError> flush_folder(const std::string& folder);

// Path helpers shared by the store: texts of paths are read leniently.
std::string file_name_text(const std::string& path);
std::string parent_of(const std::string& path);
std::string join(const std::string& folder, std::string_view name);
// True when the name has the extension "update" after a non-empty stem.
bool is_update_name(std::string_view name);
bool is_folder(const std::string& path);
bool exists(const std::string& path);
// Creates the folder with its parents and flushes the folder that holds it.
std::expected<void, platform::IoError> make_folder(const std::string& folder);
// Standard padded Base64, and the lenient decoder project files are read with.
std::string base64_encode(std::string_view bytes);
std::string base64_decode(std::string_view text);

}  // namespace velk::store::folder
