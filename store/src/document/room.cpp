// A room's snapshot as the starting point of a store joined to a shared
// project.

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>

#include "velk/base/utf8.hpp"
#include "velk/platform/fs/sys.hpp"
#include "velk/platform/fs/write.hpp"
#include "velk/store/document/store.hpp"

namespace velk::store::document {

namespace {

constexpr const char* kRoomFile = "room-snapshot.json";

// The one go signal of the room completion; dropping the sender unanswered
// tells the thread to end without work.
struct Go {
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<bool> go;
  void send(bool value) {
    {
      auto guard = lock(mutex);
      go = value;
    }
    cv.notify_all();
  }
  bool wait() {
    auto guard = lock(mutex);
    cv.wait(guard, [&] { return go.has_value(); });
    return *go;
  }
};

bool empty(const ProjectDocument& d) {
  return d.log_size() == 0 && d.opening() == nullptr && !d.covered().has_value();
}

}  // namespace

std::string LoadRoomError::message() const {
  switch (v.index()) {
    case 0:
      return "The document holds events already.";
    case 1:
      return std::get<1>(v).text;
    default:
      return std::get<2>(v).message();
  }
}

std::expected<void, LoadRoomError> Store::load_room_snapshot(std::string_view hash,
                                                             std::string_view vector,
                                                             std::string_view body) {
  const auto other = [](std::string text) {
    return std::unexpected(LoadRoomError{Error::other(std::move(text))});
  };
  const bool hash_ok = hash.size() == 64 && std::all_of(hash.begin(), hash.end(), [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                       });
  if (!hash_ok) return other("Invalid snapshot hash.");
  Shared& s = *shared_;
  if (s.copy_note) return other(*s.copy_note);
  std::uint64_t replica = 0;
  try {
    std::size_t used = 0;
    replica = std::stoull(s.replica, &used, 16);
    if (used != s.replica.size()) return other("The replica id is not a hexadecimal number.");
  } catch (const std::exception& e) {
    return other(e.what());
  }
  auto made = ProjectDocument::make(s.project_id, replica, s.seed);
  if (!made) return other(made.error().message());
  auto doc = std::make_unique<ProjectDocument>(std::move(*made));
  auto loaded = doc->load_snapshot(body, vector);
  if (!loaded) return std::unexpected(LoadRoomError{LoadRoomError::Unloadable{loaded.error()}});
  if (*loaded != ProjectDocument::Load::Loaded) {
    return std::unexpected(LoadRoomError{LoadRoomError::Unloadable{"The document holds events already."}});
  }
  while (!doc->state().read_step([] { return false; })) {
  }
  if (!base::utf8::is_valid(vector)) return other("The room's version vector is not valid UTF-8.");
  std::string bytes = R"({"format":"velk.room-snapshot","version":1,"projectId":)";
  model::json::write_string(bytes, s.project_id);
  bytes += R"(,"hash":)";
  model::json::write_string(bytes, hash);
  bytes += R"(,"vector":)";
  bytes += vector;
  bytes += "}\n";
  bytes += body;

  auto go = std::make_shared<Go>();
  std::thread thread;
  try {
    std::shared_ptr<Shared> keep = shared_;
    thread = std::thread([keep, go] {
      pthread_setname_np(pthread_self(), "velk-room-compl");
      if (go->wait()) keep->complete({});
    });
  } catch (const std::system_error& e) {
    return other(e.what());
  }
  auto installed = install_room(bytes, std::move(doc), hash);
  if (!installed) {
    go->send(false);
    thread.join();
    return installed;
  }
  std::optional<std::thread> previous;
  {
    auto guard = lock(slots_->completion_mutex);
    previous = std::exchange(slots_->completion, std::move(thread));
  }
  go->send(true);
  if (previous && previous->joinable()) previous->join();
  return {};
}

std::expected<void, LoadRoomError> Store::install_room(const std::string& bytes,
                                                       std::unique_ptr<ProjectDocument> doc,
                                                       std::string_view hash) {
  Shared& s = *shared_;
  auto folder_guard = lock(s.folder_mutex);
  {
    DocumentLock core = s.document();
    if (!empty(core.doc())) return std::unexpected(LoadRoomError{LoadRoomError::NotEmpty{}});
  }
  const std::string path = folder::join(s.update_folder, kRoomFile);
  if (!folder::is_folder(s.update_folder)) {
    if (auto r = folder::make_folder(s.update_folder); !r) {
      return std::unexpected(LoadRoomError{Error::from(r.error())});
    }
  }
  if (auto r = platform::fs::write_through_temp(path, bytes, platform::fs::sys::replace); !r) {
    return std::unexpected(LoadRoomError{Error::from(r.error())});
  }
  std::unique_ptr<ProjectDocument> old;
  std::optional<ReadSnapshot> replaced;
  {
    DocumentLock core = s.document();
    if (!empty(core.doc())) {
      core.unlock();
      ::unlink(path.c_str());
      (void)folder::flush_folder(s.update_folder);
      return std::unexpected(LoadRoomError{LoadRoomError::NotEmpty{}});
    }
    old = std::exchange(core->document, std::move(doc));
    core->cache_valid = false;
    replaced = s.cache_read(*core);
    core->saved = 0;
  }
  s.folder.room_hash = std::string(hash);
  s.folder.has_snapshot = false;
  return {};
}

std::optional<std::string> Store::room_snapshot() {
  Shared& s = *shared_;
  auto folder_guard = lock(s.folder_mutex);
  DocumentLock core = s.document();
  if (core.doc().opening() == nullptr) return std::nullopt;
  return s.folder.room_hash;
}

}  // namespace velk::store::document
