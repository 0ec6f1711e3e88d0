#pragma once
// Copies of an open project: a consistent copy of its history taken under
// the document lock, then staged as a new, independent project beside the
// target on a worker thread.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velk/base/str.hpp"
#include "velk/store/document/read_snapshot.hpp"
#include "velk/store/error.hpp"
#include "velk/store/share.hpp"

namespace velk::store::document::copy {

// The result of staging: a staging folder holding "audio" and "updates",
// and the bytes of the new project file.
struct StagedCopy {
  std::string staging;
  std::string target;
  std::string project_id;
  std::string revision;
  std::uint64_t events = 0;

  // Writes the history authors of the new project into the staging folder.
  static std::expected<void, Error> metadata(const std::string& staging,
                                             const std::vector<share::HistoryAuthor>& authors,
                                             const std::string& source_updates);
};

struct ProjectCopy {
  std::vector<base::Str> events;  // log order
  std::string source_file;
  std::string source_updates;
  ReadSnapshot snapshot;
  std::vector<share::HistoryAuthor> authors;

  // Builds the new project in a staging folder beside the target's folder.
  std::expected<StagedCopy, Error> stage(const std::string& target) &&;
  // Rewrites the events for the new id, copies the content files they name
  // into the staging folder's "audio" and gives the new project file.
  std::expected<std::string, Error> write_revision(const std::string& staging,
                                                   const std::string& project_id);
};

// "copy-" and 16 hexadecimal digits of a hash of the target with fresh keys.
std::string new_project_id(const std::string& target);
// 64 hexadecimal digits, either case.
bool is_content_hash(std::string_view s);

}  // namespace velk::store::document::copy
