// Saving the events of this opening, writing snapshots, creating a new
// project folder and closing the store.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>

#include "velk/base/try.hpp"
#include "velk/base/utf8.hpp"
#include "velk/model/snapshot/body.hpp"
#include "velk/platform/fs/stamp.hpp"
#include "velk/platform/fs/sys.hpp"
#include "velk/platform/fs/write.hpp"
#include "velk/platform/unique_fd.hpp"
#include "velk/store/document/store.hpp"

namespace velk::store::document {

namespace fs = std::filesystem;
using platform::IoError;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSnapshotEvery = 2000;

// Appends the bytes to an existing file and forces them to the disk.
std::expected<void, IoError> append_synced(const std::string& path, std::string_view bytes) {
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(IoError::last_os());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os());
    }
    if (n == 0) return std::unexpected(IoError::of(IoError::Kind::WriteZero, "failed to write whole buffer"));
    done += static_cast<std::size_t>(n);
  }
  return platform::fs::sys::full_sync(fd.get());
}

std::string update_line(const std::vector<model::document::Str>& events) {
  std::string line = model::document::encode_update(events);
  line += '\n';
  return line;
}

// The name of a covered file: relative to the project's folder, "/" between parts.
std::string entry_name(const std::string& base, const std::string& path) {
  const fs::path rel = fs::path(path).lexically_relative(base);
  const bool below = !rel.empty() && !rel.native().starts_with("..");
  std::string name = base::utf8::decode_lossy(below ? rel.native() : path);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace

std::expected<void, Error> Shared::save() {
  if (copy_note) return std::unexpected(Error::other(*copy_note));
  auto folder_guard = lock(folder_mutex);
  const std::string own = own_file_path();
  const auto result = [&]() -> std::expected<void, Error> {
    std::uint64_t length = 0;
    std::vector<model::document::Str> fresh;
    std::vector<model::document::Str> all;
    {
      DocumentLock core = document();
      length = core.doc().log_size();
      if (core->saved < length) fresh = core.doc().events_since(core->saved);
      if (folder.own_file == OwnFile::Rewrite) all = core.doc().events_since(0);
    }
    if (folder.own_file == OwnFile::Current && fresh.empty()) return {};
    const auto mark_saved = [&] {
      DocumentLock core = document();
      core->saved = std::max(core->saved, length);
    };
    if (folder.own_file == OwnFile::Current) {
      auto appended = append_synced(own, update_line(fresh));
      if (appended) {
        mark_saved();
        return {};
      }
      folder.own_file = OwnFile::Rewrite;
      if (appended.error().raw_os_error() != ENOENT) {
        return std::unexpected(Error::from(appended.error()));
      }
      DocumentLock core = document();
      all = core.doc().events_since(0);
      length = core.doc().log_size();
    }
    std::string body;
    if (folder.own_file == OwnFile::Rewrite) {
      body = update_line(all);
    } else if (!fresh.empty()) {
      body = update_line(fresh);
    }
    if (!folder::is_folder(update_folder)) {
      if (auto r = folder::make_folder(update_folder); !r) return std::unexpected(Error::from(r.error()));
    }
    std::string bytes = folder::update_header(project_id);
    bytes += body;
    if (auto r = platform::fs::write_through_temp(own, bytes, platform::fs::sys::replace); !r) {
      return std::unexpected(Error::from(r.error()));
    }
    folder.own_file = OwnFile::Current;
    mark_saved();
    return {};
  }();
  if (result) {
    folder.save_error.reset();
  } else {
    folder.save_error = result.error().message();
  }
  return result;
}

bool Shared::snapshot_due() {
  if (merging.load() > 0) return false;
  auto folder_guard = lock(folder_mutex);
  DocumentLock core = document();
  const ProjectDocument& d = core.doc();
  if (d.opening() != nullptr) return false;
  const std::uint64_t log = d.log_size();
  if (log < kSnapshotEvery) return false;
  return !folder.has_snapshot || log - std::min(log, folder.snapshot_events) >= kSnapshotEvery;
}

void Shared::write_snapshot() {
  for (;;) {
    wait_local();
    bool read = false;
    std::optional<ReadSnapshot> replaced;
    {
      DocumentLock core = document();
      const auto start = Clock::now();
      auto stop = [&] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() >
               3'000'000;
      };
      read = core.doc().state().read_step(stop);
      replaced = cache_read(*core);
    }
    replaced.reset();
    if (read) break;
    give_way();
  }
  std::string bytes;
  std::uint64_t count = 0;
  {
    auto folder_guard = lock(folder_mutex);
    if (folder.save_error || folder.own_file != OwnFile::Current) return;
    const std::string base = folder::parent_of(project_file);
    std::vector<folder::Covered> entries;
    for (const auto& [path, seen] : folder.seen) {
      if (!folder::is_update_name(fs::path(path).filename().native())) continue;
      if (folder.unreadable.contains(path)) continue;
      entries.push_back(
          folder::Covered{seen.resume_id.inode, entry_name(base, path), seen.resume.value_or(seen.end)});
    }
    const std::string own = own_file_path();
    auto fid = platform::fs::file_id_at(own);
    auto stamp = platform::fs::file_stamp(own);
    if (!fid || !stamp) return;
    entries.push_back(folder::Covered{fid->inode, entry_name(base, own), stamp->size});
    std::optional<model::snapshot::SnapshotValue> value;
    {
      DocumentLock core = document();
      ProjectDocument& d = core.doc();
      if (core->saved != d.log_size() || !read_snapshot_of(d)) return;
      count = d.log_size();
      auto v = d.snapshot_value();
      if (!v) return;
      value = std::move(*v);
    }
    bytes = folder::snapshot_header(project_id, entries);
    folder_guard.unlock();
    bytes += model::snapshot::encode_snapshot(*value);
  }
  if (!platform::fs::write_through_temp(folder::join(update_folder, "snapshot.json"), bytes,
                                        platform::fs::sys::replace)) {
    return;
  }
  auto folder_guard = lock(folder_mutex);
  folder.snapshot_events = count;
  folder.has_snapshot = true;
}

std::expected<void, Error> Store::save() {
  VELK_TRY_VOID(shared_->save());
  if (shared_->snapshot_due() && !shared_->snapshotting.exchange(true)) {
    auto guard = lock(slots_->snapshot_mutex);
    if (slots_->snapshot && slots_->snapshot->joinable()) slots_->snapshot->join();
    slots_->snapshot.reset();
    try {
      std::shared_ptr<Shared> keep = shared_;
      slots_->snapshot.emplace([keep] {
        pthread_setname_np(pthread_self(), "velk-snapshot");
        keep->write_snapshot();
        keep->snapshotting.store(false);
      });
    } catch (const std::system_error& e) {
      shared_->snapshotting.store(false);
      return std::unexpected(Error::other(e.what()));
    }
  }
  return {};
}

void Store::renew_snapshot() {
  {
    auto guard = lock(slots_->snapshot_mutex);
    if (slots_->snapshot && slots_->snapshot->joinable()) slots_->snapshot->join();
    slots_->snapshot.reset();
  }
  if (shared_->snapshot_due()) shared_->write_snapshot();
}

std::expected<void, Error> Store::close() && {
  stop_threads();
  auto saved = shared_->save();
  if (saved && shared_->snapshot_due()) shared_->write_snapshot();
  shared_->wake();
  return saved;
}

std::expected<void, Error> Store::init() {
  Shared& s = *shared_;
  std::vector<model::document::Str> events;
  std::uint64_t length = 0;
  {
    DocumentLock core = s.document_quiet();
    events = core.doc().events_since(0);
    length = core.doc().log_size();
  }
  std::optional<std::string> updates_name;
  if (std::string n = folder::file_name_text(s.update_folder); !n.empty()) updates_name = n;
  const std::string bytes =
      folder::encode_base(s.project_id, model::document::encode_update(events), updates_name);
  if (auto r = platform::fs::write_through_temp(s.project_file, bytes, platform::fs::sys::create);
      !r) {
    if (r.error().kind() == IoError::Kind::AlreadyExists || r.error().raw_os_error() == EEXIST) {
      return std::unexpected(Error::other(fmt::format("{} exists already.", s.project_file)));
    }
    return std::unexpected(Error::from(r.error()));
  }
  {
    DocumentLock core = s.document_quiet();
    core->saved = length;
  }
  if (!folder::is_folder(s.update_folder)) {
    if (auto r = folder::make_folder(s.update_folder); !r) return std::unexpected(Error::from(r.error()));
  }
  if (auto r = folder::write_owner(s.update_folder, s.project_file, s.project_id); !r) {
    return std::unexpected(Error::from(r.error()));
  }
  return {};
}

}  // namespace velk::store::document
