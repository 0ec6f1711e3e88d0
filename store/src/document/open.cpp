// Opening a project folder, refreshing it from the files other openings
// wrote, merging incoming updates and loading the older history behind a
// snapshot.

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>

#include "velk/base/assert.hpp"
#include "velk/base/try.hpp"
#include "velk/base/utf8.hpp"
#include "velk/model/json/value.hpp"
#include "velk/platform/fs/query.hpp"
#include "velk/platform/fs/stamp.hpp"
#include "velk/platform/fs/sys.hpp"
#include "velk/store/document/store.hpp"

namespace velk::store::document {

namespace fs = std::filesystem;
using model::json::Json;
using model::json::Parser;
using platform::fs::FileId;

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t since_ns(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

bool is_hash(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::optional<std::string> read_whole(const std::string& path) {
  auto bytes = platform::fs::read_file_at_most(path, std::uint64_t{1} << 40);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The header line and the body after it, or nothing without a line feed.
std::optional<std::pair<Json, std::string_view>> split_header(std::string_view bytes) {
  const std::size_t nl = bytes.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  auto header = Parser(base::utf8::decode_lossy(bytes.substr(0, nl))).document();
  if (!header) return std::nullopt;
  return std::pair{std::move(*header), bytes.substr(nl + 1)};
}

bool header_is(const Json& h, std::string_view format, std::string_view project_id) {
  const Json* f = h.get("format");
  const Json* v = h.get("version");
  const Json* id = h.get("projectId");
  return f && f->as_text() && f->as_text()->is(format) && v && v->as_number() &&
         *v->as_number() == 1 && id && id->as_text() && id->as_text()->is(project_id);
}

struct RoomStart {
  std::unique_ptr<ProjectDocument> doc;
  std::string hash;
};

std::optional<RoomStart> room_start(const std::string& update_folder, const std::string& id,
                                    std::uint64_t replica, std::uint64_t seed) {
  auto bytes = read_whole(folder::join(update_folder, "room-snapshot.json"));
  if (!bytes) return std::nullopt;
  auto parts = split_header(*bytes);
  if (!parts || !header_is(parts->first, "velk.room-snapshot", id)) return std::nullopt;
  const Json* hash = parts->first.get("hash");
  const Json* vector = parts->first.get("vector");
  if (!hash || !hash->as_text() || !vector || !vector->as_object()) return std::nullopt;
  std::string hash_text = hash->as_text()->to_string_lossy();
  if (!is_hash(hash_text)) return std::nullopt;
  auto doc = ProjectDocument::make(id, replica, seed);
  if (!doc) return std::nullopt;
  auto boxed = std::make_unique<ProjectDocument>(std::move(*doc));
  auto loaded = boxed->load_snapshot(parts->second, vector->write());
  if (!loaded || *loaded != ProjectDocument::Load::Loaded) return std::nullopt;
  return RoomStart{std::move(boxed), std::move(hash_text)};
}

struct LocalStart {
  std::unique_ptr<ProjectDocument> doc;
  std::vector<folder::Covered> covered;
  bool complete = false;
};

std::optional<LocalStart> local_start(const std::string& project_file,
                                      const std::string& update_folder, const std::string& id,
                                      std::uint64_t replica, std::uint64_t seed) {
  auto bytes = read_whole(folder::join(update_folder, "snapshot.json"));
  if (!bytes) return std::nullopt;
  auto parts = split_header(*bytes);
  if (!parts || !header_is(parts->first, "velk.snapshot", id)) return std::nullopt;
  const Json* files = parts->first.get("files");
  if (!files || !files->as_object()) return std::nullopt;
  struct Entry {
    std::string name;
    double ino;
    std::uint64_t offset;
  };
  std::vector<Entry> entries;
  for (const auto& [name, value] : *files->as_object()) {
    const Json* ino = value.get("ino");
    const Json* offset = value.get("offset");
    if (!ino || !ino->as_number() || !offset || !offset->as_number()) return std::nullopt;
    const double o = *offset->as_number();
    if (!(o >= 0) || o != std::floor(o) || o > 1.8e19) return std::nullopt;
    entries.push_back({name.to_string_lossy(), *ino->as_number(), static_cast<std::uint64_t>(o)});
  }
  auto doc = ProjectDocument::from_snapshot(id, parts->second, replica, seed);
  if (!doc) return std::nullopt;
  LocalStart out{std::make_unique<ProjectDocument>(std::move(*doc)), {}, true};
  const fs::path base = folder::parent_of(project_file);
  const fs::path updates = fs::path(update_folder).lexically_normal();
  for (const Entry& e : entries) {
    const fs::path path = (base / e.name).lexically_normal();
    bool ok = path.parent_path() == updates && path.extension() == ".update";
    std::optional<FileId> fid;
    if (ok) {
      auto r = platform::fs::file_id_at(path.native());
      ok = r.has_value() && static_cast<double>(r->inode) == e.ino;
      if (ok) fid = *r;
    }
    if (ok) {
      auto stamp = platform::fs::file_stamp(path.native());
      ok = (stamp ? stamp->size : 0) >= e.offset;
    }
    if (!ok) {
      out.complete = false;
      continue;
    }
    out.covered.push_back(folder::Covered{fid->inode, path.native(), e.offset});
  }
  return out;
}

// True when the snapshot names events of a replica beyond any the document
// holds: some covered history is gone, and marking the load complete would
// replace the snapshot's song by a history that lacks them.
bool history_missing(const ProjectDocument& d) {
  const model::document::Opening* o = d.opening();
  if (o == nullptr) return false;
  for (const model::decode::VectorRow& row : o->vector) {
    const auto* list = d.held().find(row.replica.view());
    if (list == nullptr || list->empty() || list->back().clock < row.clock) return true;
  }
  return false;
}

}  // namespace

std::expected<Store, Error> Store::open(const std::string& project_file, std::uint64_t replica,
                                        std::uint64_t seed) {
  auto shared = std::make_shared<Shared>();
  Shared& s = *shared;
  s.project_file = project_file;
  s.replica = model::document::replica_text(replica);
  s.seed = seed;
  // Project id: the stored one when it is a plain text of 1 to 200
  // characters, else the project's name.
  s.project_id = folder::project_name_of(project_file);
  if (auto stored = folder::stored(project_file)) {
    if (const Json* id = stored->get("projectId"); id && id->as_text()) {
      std::string text = id->as_text()->to_string_lossy();
      const std::size_t n = base::utf8::scalar_count(text);
      if (folder::plain(text) && n >= 1 && n <= 200) s.project_id = std::move(text);
    }
  }
  s.update_folder = folder::update_dir_of(project_file);
  const bool file_exists = folder::exists(project_file);
  if (file_exists && !folder::owns(project_file, s.update_folder)) {
    s.copy_note = fmt::format(
        "{} is a copy of the project in {}, and this velk cannot give a copy its own update "
        "folder yet: it does not save the copy.",
        project_file, s.update_folder);
    s.folder.save_error = s.copy_note;
  } else if (file_exists && folder::exists(s.update_folder)) {
    if (auto r = folder::write_owner(s.update_folder, project_file, s.project_id); !r) {
      s.folder.save_error =
          fmt::format("velk cannot mark the update folder of {}: {}", project_file, r.error());
    }
  }

  std::vector<folder::Covered> covered;
  if (auto room = room_start(s.update_folder, s.project_id, replica, seed)) {
    s.core.document = std::move(room->doc);
    s.folder.room_hash = std::move(room->hash);
  } else if (auto local = file_exists ? local_start(project_file, s.update_folder, s.project_id,
                                                    replica, seed)
                                      : std::nullopt) {
    s.core.document = std::move(local->doc);
    s.folder.has_snapshot = local->complete;
    for (const folder::Covered& c : local->covered) {
      auto fid = platform::fs::file_id_at(c.path);
      if (!fid) return std::unexpected(Error::from(fid.error()));
      folder::Seen seen;
      seen.resume = c.offset;
      seen.end = c.offset;
      seen.read_id = *fid;
      seen.resume_id = *fid;
      s.folder.seen.insert_or_assign(c.path, seen);
    }
    covered = std::move(local->covered);
  } else {
    auto doc = ProjectDocument::make(s.project_id, replica, seed);
    if (!doc) return std::unexpected(Error::from(doc.error()));
    s.core.document = std::make_unique<ProjectDocument>(std::move(*doc));
  }

  if (auto r = s.refresh(); !r) return std::unexpected(r.error());
  {
    DocumentLock core = s.document_quiet();
    ProjectDocument& d = core.doc();
    while (!d.state().read_step([] { return false; })) {
    }
    (void)d.state().project();
    (void)d.state().changes();
    auto first = read_snapshot_of(d);
    VELK_ASSERT(first.has_value(), "A settled document gives a read snapshot.");
    core->cache_valid = true;
    core->cached_state_version = first->state_version;
    core->cached_local_version = first->local_version;
    auto guard = lock(s.cache_mutex);
    s.cache = std::move(first);
  }
  Store store(std::move(shared));
  bool pending = false;
  {
    DocumentLock core = store.shared_->document_quiet();
    pending = core.doc().opening() != nullptr;
  }
  if (pending) {
    try {
      std::shared_ptr<Shared> keep = store.shared_;
      std::thread t([keep, covered = std::move(covered)]() mutable {
        pthread_setname_np(pthread_self(), "velk-completion");
        keep->complete(std::move(covered));
      });
      auto guard = lock(store.slots_->completion_mutex);
      store.slots_->completion = std::move(t);
    } catch (const std::system_error& e) {
      return std::unexpected(Error::other(e.what()));
    }
  }
  return store;
}

std::expected<bool, Error> Shared::refresh() {
  auto refresh_guard = lock(refresh_mutex);
  auto listed = platform::fs::list_folder(update_folder);
  if (!listed) {
    return std::unexpected(Error::from(listed.error()));
  }
  std::vector<std::string> files;
  for (std::string& p : *listed) {
    if (folder::is_update_name(fs::path(p).filename().native())) files.push_back(std::move(p));
  }
  std::sort(files.begin(), files.end());
  const std::string own = own_file_path();
  bool changed = false;
  auto folder_guard = lock(folder_mutex);
  for (auto it = folder.unreadable.begin(); it != folder.unreadable.end();) {
    if (!std::binary_search(files.begin(), files.end(), it->first)) {
      it = folder.unreadable.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  std::vector<std::string> sources;
  sources.push_back(project_file);
  sources.insert(sources.end(), files.begin(), files.end());
  for (const std::string& path : sources) {
    if (path == own) continue;
    const bool is_project = path == project_file;
    const auto cannot_read = [&](const platform::IoError& e) {
      return std::unexpected(Error::other(
          fmt::format("Cannot read {}: {}", folder::file_name_text(path), e.message())));
    };
    auto file = platform::fs::ReadFile::open(path);
    if (!file) {
      if (file.error().raw_os_error() == ENOENT) continue;
      return cannot_read(file.error());
    }
    auto stamp = file->stamp();
    if (!stamp) return cannot_read(stamp.error());
    const FileId id{stamp->inode, stamp->device};
    const folder::Seen* seen = nullptr;
    if (auto it = folder.seen.find(path); it != folder.seen.end()) seen = &it->second;
    if (seen && seen->modified && seen->read_id == id && seen->modified == stamp->modified &&
        seen->size == stamp->size) {
      continue;
    }
    std::uint64_t start = 0;
    if (seen && seen->resume_id == id && seen->resume && stamp->size >= *seen->resume) {
      start = *seen->resume;
    }
    std::string bytes;
    if (stamp->size > start) {
      bytes.resize(stamp->size - start);
      std::size_t got = 0;
      while (got < bytes.size()) {
        auto n = file->read_at(start + got,
                               std::as_writable_bytes(std::span(bytes.data() + got, bytes.size() - got)));
        if (!n) return cannot_read(n.error());
        if (*n == 0) break;
        got += *n;
      }
      bytes.resize(got);
    }
    const bool durable = platform::fs::sys::full_sync(file->fd()).has_value();
    { platform::fs::ReadFile closed = std::move(*file); }
    folder_guard.unlock();

    std::optional<std::uint64_t> resume;
    auto merged = [&]() -> std::expected<void, Error> {
      VELK_TRY(folder::Updates found, folder::updates_of(bytes, start, path, project_id));
      std::vector<Update> updates;
      for (const std::string& text : found.updates) {
        auto u = Update::decode(text);
        if (!u) return std::unexpected(Error::other(u.error().message()));
        updates.push_back(std::move(*u));
      }
      VELK_TRY_VOID(merge_parts(std::move(updates), durable));
      resume = found.offset;
      return {};
    }();

    folder_guard.lock();
    if (merged) {
      folder.unreadable.erase(path);
    } else if (merged.error().is_other_version() || is_project) {
      return std::unexpected(merged.error());
    } else {
      folder.unreadable.insert_or_assign(path, merged.error().message());
    }
    folder::Seen next;
    next.modified = stamp->modified;
    next.read_id = id;
    next.size = stamp->size;
    next.resume_id = id;
    next.resume = resume;
    next.end = start + bytes.size();
    folder.seen.insert_or_assign(path, next);
    changed = true;
  }
  return changed;
}

std::expected<void, Error> Shared::merge_parts(std::vector<Update> updates, bool durable) {
  merging.fetch_add(1);
  struct Leave {
    std::atomic<std::uint64_t>& m;
    ~Leave() { m.fetch_sub(1); }
  } leave{merging};
  std::vector<Update> parts;
  for (Update& u : updates) {
    for (Update& p : Update::split(std::move(u))) parts.push_back(std::move(p));
  }
  std::size_t next = 0;
  bool pending = false;
  bool reading = false;
  auto last_publish = Clock::now();
  while (next < parts.size() || pending || reading) {
    wait_local();
    std::optional<ReadSnapshot> replaced;
    {
      DocumentLock core = document();
      ProjectDocument& d = core.doc();
      const auto start = Clock::now();
      int calls = 0;
      auto merge_stop = [&] { return ++calls >= 100 || since_ns(start) > 3'000'000; };
      auto read_stop = [&] { return since_ns(start) > 3'000'000; };
      while (since_ns(start) <= 3'000'000 && (next < parts.size() || pending || reading)) {
        if (reading) {
          reading = !d.state().read_step(read_stop);
          continue;
        }
        if (pending) {
          pending = d.merge_pending(merge_stop);
        } else {
          const std::uint64_t before = d.log_size();
          auto r = d.merge_update_step(parts[next].entries(), merge_stop);
          ++next;
          if (!r) return std::unexpected(Error::from(r.error()));
          pending = *r;
          if (durable && core->saved == before) core->saved = d.log_size();
        }
        reading = !d.state().read_step(read_stop);
      }
      const bool local_seen = core->cached_local_version == local_version(d);
      const bool more = next < parts.size() || pending || reading;
      // Before the open takes its first snapshot nobody reads: publishing
      // then would only cost time.
      if (core->cache_valid && !(local_seen && since_ns(last_publish) < 250'000'000 && more)) {
        replaced = cache_read(*core);
        if (replaced) last_publish = Clock::now();
      }
    }
    replaced.reset();
    give_way();
  }
  return {};
}

void Shared::complete(std::vector<folder::Covered> covered) {
  // Phase 1: the covered history, read from the start of each file.
  Update history;
  std::uint64_t received = 0;
  for (const folder::Covered& c : covered) {
    if (closing.load()) return;
    auto file = platform::fs::ReadFile::open(c.path);
    if (!file) continue;
    auto stamp = file->stamp();
    if (!stamp || stamp->inode != c.inode || stamp->size < c.offset) continue;
    std::string bytes(c.offset, '\0');
    auto n = file->read_at(0, std::as_writable_bytes(std::span(bytes.data(), bytes.size())));
    if (!n || *n < c.offset) continue;
    auto found = folder::updates_of(bytes, 0, c.path, project_id);
    std::optional<std::string> fault;
    Update combined;
    if (found) {
      for (const std::string& text : found->updates) {
        auto u = Update::decode(text);
        if (!u) {
          fault = u.error().message();
          break;
        }
        combined.append(std::move(*u));
      }
    } else {
      fault = found.error().message();
    }
    if (fault) {
      auto guard = lock(folder_mutex);
      folder.unreadable.insert_or_assign(c.path, *fault);
      continue;
    }
    received += combined.size();
    history.append(std::move(combined));
  }

  // Phase 2: merge it in 3 ms steps.
  std::vector<Update> parts = Update::split(std::move(history));
  std::size_t next = 0;
  while (next < parts.size()) {
    if (closing.load()) return;
    for (int i = 0; i < 3; ++i) {
      std::uint64_t log = 0;
      std::uint64_t saved = 0;
      {
        DocumentLock core = document();
        log = core.doc().log_size();
        saved = core->saved;
      }
      if (log == saved || copy_note) break;
      if (!save()) break;
    }
    wait_local();
    {
      DocumentLock core = document_quiet();
      ProjectDocument& d = core.doc();
      const auto start = Clock::now();
      auto stop = [&] { return since_ns(start) > 3'000'000; };
      while (next < parts.size() && !stop()) {
        const std::uint64_t before = d.log_size();
        auto r = d.merge_update_step(parts[next].entries(), stop);
        ++next;
        if (r && core->saved == before) core->saved = d.log_size();
      }
    }
    give_way();
  }

  // Phase 3: finish the load.
  bool refreshed_once = false;
  for (;;) {
    if (closing.load()) return;
    wait_local();
    model::document::StepResult step{model::document::StepResult::Progress{}};
    std::optional<ReadSnapshot> replaced;
    {
      DocumentLock core = document_quiet();
      ProjectDocument& d = core.doc();
      const auto start = Clock::now();
      int calls = 0;
      auto stop = [&] { return ++calls >= 100 || since_ns(start) > 3'000'000; };
      step = d.complete_step(stop);
      replaced = cache_read(*core);
    }
    replaced.reset();
    if (step.done()) break;
    if (step.needs_history()) {
      bool room = false;
      {
        auto guard = lock(folder_mutex);
        room = folder.room_hash.has_value();
      }
      // The load is complete once every event the snapshot names is held.
      bool missing = false;
      if (refreshed_once) {
        DocumentLock core = document();
        missing = history_missing(core.doc());
        if (!missing) core.doc().set_history_complete(true);
      }
      if (!refreshed_once) {
        refreshed_once = true;
        (void)refresh();
      } else if (room || missing) {
        // The room sends the older history; files that went missing may come
        // back. Until then the snapshot's song stays in use.
        std::this_thread::sleep_for(std::chrono::milliseconds(room ? 5 : 50));
        (void)refresh();
      }
    } else if (step.ready()) {
      const bool passed = std::get<2>(step.v).check.run();
      DocumentLock core = document();
      auto* opening = core.doc().opening();
      if (opening && opening->step == 2) {
        core->check_failed = !passed;
        opening->step = 3;
      }
    }
    give_way();
  }

  // Phase 4: conclude.
  if (closing.load()) return;
  {
    auto folder_guard = lock(folder_mutex);
    DocumentLock core = document();
    const bool pending = core.doc().opening() != nullptr;
    folder.snapshot_events = pending ? 0 : received;
    if (folder.room_hash) {
      folder.room_hash.reset();
      ::unlink(folder::join(update_folder, "room-snapshot.json").c_str());
      (void)folder::flush_folder(update_folder);
    }
    if (core->check_failed) {
      ::unlink(folder::join(update_folder, "snapshot.json").c_str());
      (void)folder::flush_folder(update_folder);
      folder.has_snapshot = false;
    }
  }
  wake();
}

}  // namespace velk::store::document
