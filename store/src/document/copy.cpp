// Staging a copy of a project as a new, independent project.

#include "velk/store/document/copy.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

#include "velk/base/keyed_hash.hpp"
#include "velk/base/try.hpp"
#include "velk/model/document/update.hpp"
#include "velk/model/json/value.hpp"
#include "velk/platform/fs/query.hpp"
#include "velk/platform/fs/sys.hpp"
#include "velk/platform/fs/write.hpp"
#include "velk/store/document/store.hpp"
#include "velk/store/folder.hpp"

namespace velk::store::document {

namespace copy {

using model::json::Json;

bool is_content_hash(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::string new_project_id(const std::string& target) {
  const base::KeyedHash hash;
  return fmt::format("copy-{:016x}", static_cast<std::uint64_t>(hash(target)));
}

namespace {

// Records the content hashes an event names: the value of a "hash" member,
// and the value (or its "hash") of a "state" member, which is required.
void walk(const Json& root, std::map<std::string, bool>& hashes) {
  std::vector<const Json*> stack{&root};
  while (!stack.empty()) {
    const Json* v = stack.back();
    stack.pop_back();
    if (const auto* a = v->as_array()) {
      for (const Json& item : *a) stack.push_back(&item);
      continue;
    }
    const auto* o = v->as_object();
    if (!o) continue;
    for (const auto& [key, value] : *o) {
      const bool state = key.is("state");
      const Json* candidate = nullptr;
      if (state) {
        const Json* h = value.get("hash");
        candidate = h ? h : &value;
      } else if (key.is("hash")) {
        candidate = &value;
      }
      if (candidate && candidate->as_text()) {
        const std::string text = candidate->as_text()->to_string_lossy();
        if (is_content_hash(text)) {
          hashes[text] = hashes[text] || state;
          continue;
        }
      }
      stack.push_back(&value);
    }
  }
}

std::string audio_folder_of(const std::string& update_folder) {
  return folder::join(folder::parent_of(update_folder), "audio");
}

}  // namespace

std::expected<void, Error> StagedCopy::metadata(const std::string& staging,
                                                const std::vector<share::HistoryAuthor>& authors,
                                                const std::string& source_updates) {
  (void)source_updates;
  const std::string updates = folder::join(staging, "updates");
  if (auto r = platform::fs::create_folder_all(updates); !r) return std::unexpected(Error::from(r.error()));
  if (auto r = platform::fs::write_through_temp(folder::join(updates, "history-authors.json"),
                                                share::encode(authors), platform::fs::sys::replace);
      !r) {
    return std::unexpected(Error::from(r.error()));
  }
  return {};
}

std::expected<std::string, Error> ProjectCopy::write_revision(const std::string& staging,
                                                              const std::string& project_id) {
  std::map<std::string, bool> hashes;
  for (base::Str& event : events) {
    auto v = model::json::Parser(event.view()).document();
    if (!v) return std::unexpected(Error::other(v.error()));
    walk(*v, hashes);
    auto* o = v->as_object_mut();
    auto it = o ? std::find_if(o->begin(), o->end(), [](const auto& m) { return m.first.is("project"); })
                : Json::Object::iterator{};
    if (!o || it == o->end()) return std::unexpected(Error::other("An edit has no project ID."));
    it->second = Json(model::json::Text::from(project_id));
    event = base::Str::from(v->write());
  }
  for (const auto& [hash, use] : snapshot.project->content_files()) hashes[hash.to_string()] = true;
  const std::string source_audio = audio_folder_of(source_updates);
  const std::string target_audio = folder::join(staging, "audio");
  for (const auto& [hash, required] : hashes) {
    std::string name = hash + ".wav";
    if (!platform::fs::is_file(folder::join(source_audio, name)) &&
        platform::fs::is_file(folder::join(source_audio, hash + ".state"))) {
      name = hash + ".state";
    }
    const std::string from = folder::join(source_audio, name);
    const std::string to = folder::join(target_audio, name);
    if (platform::fs::is_file(to)) continue;
    if (!required && !platform::fs::is_file(from)) continue;
    if (auto r = platform::fs::copy_file(from, to); !r) {
      return std::unexpected(Error::other(fmt::format("Could not copy {}: {}", name, r.error())));
    }
  }
  return folder::encode_base(project_id, model::document::encode_update(events), std::nullopt);
}

std::expected<StagedCopy, Error> ProjectCopy::stage(const std::string& target) && {
  const std::filesystem::path target_path(target);
  if (!target_path.has_parent_path()) return std::unexpected(Error::other("Choose a project folder."));
  const std::string target_folder = target_path.parent_path().native();
  const std::string base = folder::parent_of(target_folder);
  auto staging = platform::fs::create_temp_folder(base, ".velk-copy");
  if (!staging) return std::unexpected(Error::from(staging.error()));
  StagedCopy out;
  out.staging = *staging;
  out.target = target;
  out.project_id = new_project_id(target);
  out.events = events.size();
  for (const char* sub : {"audio", "updates"}) {
    if (::mkdir(folder::join(out.staging, sub).c_str(), 0777) != 0) {
      return std::unexpected(Error::from(platform::IoError::last_os()));
    }
  }
  VELK_TRY_VOID(StagedCopy::metadata(out.staging, authors, source_updates));
  VELK_TRY(out.revision, write_revision(out.staging, out.project_id));
  return out;
}

}  // namespace copy

std::expected<copy::ProjectCopy, Error> Store::prepare_copy(std::vector<share::HistoryAuthor> authors) {
  if (!unreadable().empty()) return std::unexpected(Error::other("Some project files cannot be read."));
  for (;;) {
    ReadSnapshot snapshot = read_current_snapshot();
    DocumentLock core = document();
    ProjectDocument& d = core.doc();
    if (d.opening() != nullptr || !d.waiting().empty()) return std::unexpected(Error::not_complete());
    if (state_version(d) != snapshot.state_version) continue;
    copy::ProjectCopy out;
    out.events = d.events_since(0);
    out.source_file = shared_->project_file;
    out.source_updates = shared_->update_folder;
    out.snapshot = std::move(snapshot);
    out.authors = std::move(authors);
    return out;
  }
}

std::expected<std::vector<std::string>, Error> content_files_of(const std::string& project_file) {
  VELK_TRY(Store store, Store::open_fresh(project_file, 0));
  const ReadSnapshot snapshot = store.read_snapshot();
  std::vector<std::string> out;
  for (const auto& [hash, use] : snapshot.project->content_files()) out.push_back(hash.to_string());
  return out;
}

}  // namespace velk::store::document
