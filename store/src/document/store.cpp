#include "velk/store/document/store.hpp"

#include <sched.h>

#include <chrono>
#include <fmt/format.h>

#include "velk/model/document/document.hpp"
#include "velk/base/try.hpp"
#include "velk/platform/secrets.hpp"

namespace velk::store::document {

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t since_ns(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

}  // namespace

std::optional<ReadSnapshot> read_snapshot_of(ProjectDocument& d) {
  auto& st = d.state();
  if (st.has_work()) return std::nullopt;
  if (!st.read_step([] { return true; })) return std::nullopt;
  ReadSnapshot r;
  r.project = std::make_shared<const model::schema::Project>(st.project());
  r.changes = st.changes();
  r.state_version = state_version(d);
  r.local_version = local_version(d);
  return r;
}

DocumentLock Shared::document() {
  waiting.fetch_add(1);
  auto guard = lock(core_mutex);
  waiting.fetch_sub(1);
  return DocumentLock(std::move(guard), core);
}

DocumentLock Shared::document_quiet() { return DocumentLock(lock(core_mutex), core); }

void Shared::wait_local() {
  const auto start = Clock::now();
  auto guard = lock(local_mutex);
  while (local_count > 0) {
    const std::uint64_t waited = since_ns(start);
    if (waited > 3'000'000) return;
    local_done.wait_for(guard, std::chrono::nanoseconds(3'000'000 - waited));
  }
}

void Shared::give_way() const {
  const auto start = Clock::now();
  while (waiting.load() > 0 && since_ns(start) < 5'000'000) sched_yield();
}

std::optional<ReadSnapshot> Shared::cache_read(Core& c) {
  ProjectDocument& d = *c.document;
  if (c.cache_valid && c.cached_state_version == state_version(d)) return std::nullopt;
  auto fresh = read_snapshot_of(d);
  if (!fresh) return std::nullopt;
  c.cache_valid = true;
  c.cached_state_version = fresh->state_version;
  c.cached_local_version = fresh->local_version;
  std::optional<ReadSnapshot> old;
  {
    auto guard = lock(cache_mutex);
    old = std::exchange(cache, std::move(fresh));
  }
  wake();
  return old;
}

void Shared::wake() {
  auto guard = lock(waker_mutex);
  if (waker && *waker) (*waker)();
}

ReadSnapshot Shared::read_snapshot() const {
  auto guard = lock(cache_mutex);
  return *cache;
}

std::string Shared::own_file_path() const { return folder::join(update_folder, replica + ".update"); }

LocalWork::LocalWork(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
  auto guard = lock(shared_->local_mutex);
  ++shared_->local_count;
}

LocalWork::~LocalWork() {
  if (!shared_) return;
  {
    auto guard = lock(shared_->local_mutex);
    --shared_->local_count;
  }
  shared_->local_done.notify_all();
}

Store::Store(std::shared_ptr<Shared> shared)
    : shared_(std::move(shared)), slots_(std::make_unique<Slots>()) {}
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&& other) noexcept {
  if (this != &other) {
    stop_threads();
    shared_ = std::move(other.shared_);
    slots_ = std::move(other.slots_);
  }
  return *this;
}

Store::~Store() { stop_threads(); }

void Store::stop_threads() {
  if (!shared_ || !slots_) return;
  shared_->closing.store(true);
  std::optional<std::thread> completion;
  {
    auto guard = lock(slots_->completion_mutex);
    completion = std::exchange(slots_->completion, std::nullopt);
  }
  if (completion && completion->joinable()) completion->join();
  std::optional<std::thread> snapshot;
  {
    auto guard = lock(slots_->snapshot_mutex);
    snapshot = std::exchange(slots_->snapshot, std::nullopt);
  }
  if (snapshot && snapshot->joinable()) snapshot->join();
}

ReadSnapshot Store::read_current_snapshot() { return read_until(true); }
ReadSnapshot Store::read_local_snapshot() { return read_until(false); }

ReadSnapshot Store::read_until(bool current) {
  LocalWork work = local_work();
  Shared& s = *shared_;
  for (;;) {
    bool done = false;
    std::optional<ReadSnapshot> replaced;
    {
      DocumentLock core = s.document();
      const auto up_to_date = [&] {
        ProjectDocument& d = core.doc();
        if (current) return core->cache_valid && core->cached_state_version == state_version(d);
        return core->cached_local_version == local_version(d);
      };
      if (up_to_date()) return s.read_snapshot();
      const bool stale =
          !core->cache_valid || core->cached_state_version != state_version(core.doc());
      if (current || stale) {
        const auto start = Clock::now();
        auto stop = [&] { return since_ns(start) > 2'999'999; };
        core.doc().state().read_step(stop);
      }
      replaced = s.cache_read(*core);
      done = up_to_date();
    }
    replaced.reset();
    if (done) return s.read_snapshot();
    s.give_way();
    sched_yield();
  }
}

void Store::set_waker(Waker waker) {
  auto guard = lock(shared_->waker_mutex);
  shared_->waker = std::move(waker);
}

std::optional<std::string> Store::save_error() const {
  auto guard = lock(shared_->folder_mutex);
  return shared_->folder.save_error;
}

std::vector<std::pair<std::string, std::string>> Store::unreadable() const {
  auto guard = lock(shared_->folder_mutex);
  return {shared_->folder.unreadable.begin(), shared_->folder.unreadable.end()};
}

std::expected<std::uint64_t, Error> fresh_replica(const std::string& update_folder) {
  for (;;) {
    auto token = platform::secrets::random_token();
    if (!token) return std::unexpected(Error::from(token.error()));
    const std::uint64_t replica = std::stoull(token->substr(0, 16), nullptr, 16);
    if (!folder::exists(
            folder::join(update_folder, model::document::replica_text(replica) + ".update"))) {
      return replica;
    }
  }
}

std::expected<Store, Error> Store::open_fresh(const std::string& project_file, std::uint64_t seed) {
  VELK_TRY(const std::uint64_t replica, fresh_replica(folder::update_dir_of(project_file)));
  return open(project_file, replica, seed);
}

}  // namespace velk::store::document
