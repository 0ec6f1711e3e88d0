#pragma once
// Helpers of the store tests: scratch folders, edits through the document's
// change API, and the song's bytes to compare openings by.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "velk/model/document/document.hpp"
#include "velk/model/snapshot/body.hpp"
#include "velk/store/document/store.hpp"

namespace velk::store::kit {

using document::Store;

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  // Under `base`, or the system's temporary folder.
  explicit ScratchFolder(std::string base = {}) {
    if (base.empty()) base = std::filesystem::temp_directory_path().native();
    std::string pattern = base + "/velk-store-XXXXXX";
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

inline model::schema::Author human() {
  return model::schema::Author{
      model::schema::Author::Human{model::id::UserId{model::json::Text::from("u")}}};
}

// Sets the song's tempo as one change of its own turn; gives the event id.
inline std::string set_tempo(Store& store, double bpm) {
  auto work = store.local_work();
  model::schema::Patch p;
  p.set(model::schema::Kind::Song, model::schema::Field::Tempo,
        model::schema::PatchValue{model::schema::Val{bpm}});
  std::vector<model::schema::Op> ops;
  ops.push_back(model::schema::Op{
      model::schema::Op::Patch{model::schema::Kind::Song, base::Str::from("song"), std::move(p)}});
  model::document::ChangeInput in{human(), {}, {}, std::move(ops)};
  auto prepared = std::move(in).prepare();
  if (!prepared) {
    ADD_FAILURE() << prepared.error();
    return {};
  }
  auto core = store.document();
  auto id = core.doc().apply_prepared(std::move(*prepared));
  if (!id) {
    ADD_FAILURE() << id.error().message();
    return {};
  }
  return id->to_string();
}

// Renames the master track; gives the event id.
inline std::string rename_master(Store& store, std::string_view name) {
  auto work = store.local_work();
  model::schema::Patch p;
  p.set(model::schema::Kind::Track, model::schema::Field::Name,
        model::schema::PatchValue{model::schema::Val{model::json::Text::from(name)}});
  std::vector<model::schema::Op> ops;
  ops.push_back(model::schema::Op{
      model::schema::Op::Patch{model::schema::Kind::Track, base::Str::from("master"), std::move(p)}});
  model::document::ChangeInput in{human(), {}, {}, std::move(ops)};
  auto prepared = std::move(in).prepare();
  if (!prepared) {
    ADD_FAILURE() << prepared.error();
    return {};
  }
  auto core = store.document();
  auto id = core.doc().apply_prepared(std::move(*prepared));
  if (!id) {
    ADD_FAILURE() << id.error().message();
    return {};
  }
  return id->to_string();
}

// Waits until the older history behind a snapshot has loaded.
inline void wait_loaded(Store& store) {
  for (int i = 0; i < 20000; ++i) {
    {
      auto core = store.document();
      if (core.doc().opening() == nullptr) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "the older history did not load";
}

// The song as the snapshot body writes it: equal bytes, equal projects.
inline std::string project_bytes(Store& store) {
  wait_loaded(store);
  auto core = store.document();
  auto& d = core.doc();
  while (!d.state().read_step([] { return false; })) {
  }
  auto value = d.snapshot_value();
  if (!value) {
    ADD_FAILURE() << value.error().message();
    return {};
  }
  return model::snapshot::encode_snapshot(*value);
}

// Every event text of the document, joined.
inline std::string all_events(Store& store) {
  auto core = store.document();
  std::string out;
  for (const auto& e : core.doc().events_since(0)) {
    out += e.view();
    out += '\n';
  }
  return out;
}

inline std::string read_all(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

inline void write_all(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Opens (fresh replica) and fails the test on an error.
inline Store open(const std::string& project_file) {
  auto s = Store::open_fresh(project_file, 7);
  if (!s) {
    ADD_FAILURE() << s.error().message();
    std::abort();
  }
  return std::move(*s);
}

}  // namespace velk::store::kit
