#pragma once
// The store of one open project folder: the project document under its
// document lock, the state of the folder's files, the cached read snapshot,
// the count of local work that merges defer to, and the background threads
// that write snapshots and load the older history.
//
// Lock order inside one store: the refresh lock, the folder-state mutex, the
// document lock, the snapshot cache, the waker slot. The local-work count is
// taken alone.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "velk/model/document/document.hpp"
#include "velk/model/document/update.hpp"
#include "velk/store/document/copy.hpp"
#include "velk/store/document/read_snapshot.hpp"
#include "velk/store/error.hpp"
#include "velk/store/folder.hpp"

namespace velk::store::document {

using model::document::ProjectDocument;
using model::document::Update;

// Locks any mutex of the store. A standard mutex cannot be left broken, so
// this never fails; every lock of the store goes through it.
inline std::unique_lock<std::mutex> lock(std::mutex& m) { return std::unique_lock<std::mutex>(m); }

// Wakes the project thread; may be called many times.
using Waker = std::function<void()>;

enum class OwnFile : std::uint8_t { Unwritten = 0, Current = 1, Rewrite = 2 };

struct FolderState {
  std::optional<std::string> save_error;
  std::optional<std::string> room_hash;
  std::map<std::string, folder::Seen> seen;
  std::map<std::string, std::string> unreadable;
  std::uint64_t snapshot_events = 0;
  bool has_snapshot = false;
  OwnFile own_file = OwnFile::Unwritten;
};

// What the document lock guards.
struct Core {
  bool cache_valid = false;
  std::uint64_t cached_state_version = 0;
  std::unique_ptr<ProjectDocument> document;
  // Leading log events known to be durable on disk.
  std::uint64_t saved = 0;
  std::uint64_t cached_local_version = 0;
  // Set after the check of a finished older-history load failed.
  bool check_failed = false;
};

// The document lock held: reach the document and the saved count through it.
class DocumentLock {
 public:
  DocumentLock(std::unique_lock<std::mutex> lock, Core& core) : lock_(std::move(lock)), core_(&core) {}
  Core* operator->() const noexcept { return core_; }
  Core& operator*() const noexcept { return *core_; }
  ProjectDocument& doc() const noexcept { return *core_->document; }
  void unlock() { lock_.unlock(); }

 private:
  std::unique_lock<std::mutex> lock_;
  Core* core_;
};

struct Shared {
  std::string project_file;
  std::string update_folder;
  std::string project_id;
  std::string replica;
  std::optional<std::string> copy_note;
  std::uint64_t seed = 0;

  mutable std::mutex folder_mutex;
  FolderState folder;
  std::mutex refresh_mutex;
  std::mutex core_mutex;
  Core core;
  mutable std::mutex cache_mutex;
  std::optional<ReadSnapshot> cache;
  std::atomic<std::uint64_t> waiting{0};
  std::mutex local_mutex;
  std::uint64_t local_count = 0;
  std::condition_variable local_done;
  std::atomic<std::uint64_t> merging{0};
  std::mutex waker_mutex;
  std::optional<Waker> waker;
  std::atomic<bool> closing{false};
  std::atomic<bool> snapshotting{false};

  // The document lock, announced to the threads that give way.
  DocumentLock document();
  // The document lock without announcing (completion, init).
  DocumentLock document_quiet();
  // Waits up to 3 ms while local work is in progress.
  void wait_local();
  // Yields while another thread waits for the document lock, at most 5 ms.
  void give_way() const;
  // Publishes a new read snapshot when the document has one to give; gives
  // back the replaced one for the caller to drop after unlocking.
  std::optional<ReadSnapshot> cache_read(Core& core);
  void wake();
  ReadSnapshot read_snapshot() const;

  std::string own_file_path() const;
  std::expected<bool, Error> refresh();
  std::expected<void, Error> merge_parts(std::vector<Update> updates, bool durable);
  void complete(std::vector<folder::Covered> covered);
  std::expected<void, Error> save();
  bool snapshot_due();
  void write_snapshot();
};

// One unit of local work in progress; ends when dropped.
class LocalWork {
 public:
  explicit LocalWork(std::shared_ptr<Shared> shared);
  LocalWork(LocalWork&&) noexcept = default;
  LocalWork& operator=(LocalWork&&) noexcept = default;
  LocalWork(const LocalWork&) = delete;
  LocalWork& operator=(const LocalWork&) = delete;
  ~LocalWork();

 private:
  std::shared_ptr<Shared> shared_;
};

// Why a room's snapshot was not taken.
struct LoadRoomError {
  struct NotEmpty {};
  struct Unloadable {
    std::string text;
  };
  std::variant<NotEmpty, Unloadable, Error> v;
  bool not_empty() const noexcept { return v.index() == 0; }
  bool unloadable() const noexcept { return v.index() == 1; }
  std::string message() const;
};

class Store {
 public:
  // Opens the project file's folder as replica `replica` (its own update
  // file is named by the replica); the file need not exist yet.
  static std::expected<Store, Error> open(const std::string& project_file, std::uint64_t replica,
                                          std::uint64_t seed);
  // Opens with a replica id drawn fresh for this opening.
  static std::expected<Store, Error> open_fresh(const std::string& project_file,
                                                std::uint64_t seed);

  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  // Stops the background threads; saves nothing.
  ~Store();

  DocumentLock document() { return shared_->document(); }
  LocalWork local_work() { return LocalWork(shared_); }
  ReadSnapshot read_snapshot() const { return shared_->read_snapshot(); }
  ReadSnapshot read_current_snapshot();
  ReadSnapshot read_local_snapshot();
  void set_waker(Waker waker);
  std::optional<std::string> save_error() const;
  std::vector<std::pair<std::string, std::string>> unreadable() const;

  std::expected<bool, Error> refresh() { return shared_->refresh(); }
  std::expected<void, Error> merge_parts(std::vector<Update> updates, bool durable) {
    return shared_->merge_parts(std::move(updates), durable);
  }
  // Writes the unsaved events and, when enough piled up, starts a snapshot.
  std::expected<void, Error> save();
  // Waits for the snapshot writer, then writes a snapshot when one is due.
  void renew_snapshot();
  // Stops the background threads, saves and writes a due snapshot.
  std::expected<void, Error> close() &&;
  // Writes the project file and the update folder of a new project.
  std::expected<void, Error> init();

  // Makes a room's snapshot this empty store's document, keeps it on disk as
  // "room-snapshot.json" and starts loading the older history from the room.
  std::expected<void, LoadRoomError> load_room_snapshot(std::string_view hash,
                                                        std::string_view vector,
                                                        std::string_view body);
  // The hash of the room snapshot while its older history still loads.
  std::optional<std::string> room_snapshot();

  // A consistent copy of the whole history and the song, for a copy of the
  // project under a new name.
  std::expected<copy::ProjectCopy, Error> prepare_copy(std::vector<share::HistoryAuthor> authors);

  const std::shared_ptr<Shared>& shared() const noexcept { return shared_; }
  const std::string& project_file() const noexcept { return shared_->project_file; }
  const std::string& update_folder() const noexcept { return shared_->update_folder; }
  const std::string& project_id() const noexcept { return shared_->project_id; }
  const std::string& replica() const noexcept { return shared_->replica; }

 private:
  struct Slots {
    std::mutex completion_mutex;
    std::optional<std::thread> completion;
    std::mutex snapshot_mutex;
    std::optional<std::thread> snapshot;
  };
  explicit Store(std::shared_ptr<Shared> shared);
  ReadSnapshot read_until(bool current);
  std::expected<void, LoadRoomError> install_room(const std::string& bytes,
                                                  std::unique_ptr<ProjectDocument> doc,
                                                  std::string_view hash);
  void stop_threads();

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Slots> slots_;
};

// The content files the song of the project file uses. Opens the project
// without saving anything into it, reads and drops it.
std::expected<std::vector<std::string>, Error> content_files_of(const std::string& project_file);

// A replica id for a new opening: drawn at random, drawn again while the
// update folder already holds a file of that replica.
std::expected<std::uint64_t, Error> fresh_replica(const std::string& update_folder);

}  // namespace velk::store::document
