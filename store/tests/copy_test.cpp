#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "kit.hpp"
#include "velk/model/json/value.hpp"
#include "velk/store/document/copy.hpp"
#include "velk/store/document/store.hpp"
#include "velk/store/folder.hpp"

namespace velk::store {
namespace {

using document::Store;
using kit::ScratchFolder;
namespace schema = model::schema;

const std::string kHash(64, 'a');

// Adds an audio track with one clip playing the content file `hash`.
void add_audio(Store& s, const std::string& hash) {
  auto work = s.local_work();
  auto core = s.document();
  auto& d = core.doc();
  schema::Track t;
  t.id = model::id::TrackId(*d.allocate());
  t.type = schema::TrackType{schema::TrackType::Audio{}};
  t.name = model::json::Text::from("Voice");
  t.order = *d.order_between(nullptr, nullptr);
  schema::AudioClip c;
  c.id = model::id::ClipId(*d.allocate());
  c.track_id = t.id;
  c.name = model::json::Text::from("Take");
  c.length = 4;
  c.audio = schema::Audio{base::Str::from(hash), 0, {}};
  std::vector<schema::Op> ops;
  ops.push_back(schema::Op{schema::Op::Add{std::make_shared<const schema::Entity>(schema::Entity{std::move(t)})}});
  ops.push_back(schema::Op{schema::Op::Add{std::make_shared<const schema::Entity>(schema::Entity{std::move(c)})}});
  model::document::ChangeInput in{kit::human(), {}, {}, std::move(ops)};
  auto prepared = std::move(in).prepare();
  ASSERT_TRUE(prepared) << prepared.error();
  auto r = d.apply_prepared(std::move(*prepared));
  ASSERT_TRUE(r) << r.error().message();
}

TEST(CopyTest, StagedCopyIsANewProjectWithTheWholeHistory) {
  ScratchFolder dir;
  const std::string file = dir.file("src/Song.velk.json");
  std::filesystem::create_directories(dir.file("src/audio"));
  kit::write_all(dir.file("src/audio/" + kHash + ".wav"), "RIFF");
  Store s = kit::open(file);
  ASSERT_TRUE(s.init());
  add_audio(s, kHash);
  kit::rename_master(s, "Copied");
  ASSERT_TRUE(s.save());
  auto files = document::content_files_of(file);
  ASSERT_TRUE(files) << files.error().message();
  EXPECT_EQ(*files, std::vector<std::string>{kHash});

  const std::string target = dir.file("dst/Song Copy.velk.json");
  auto first = s.prepare_copy({});
  ASSERT_TRUE(first);
  auto second = s.prepare_copy({share::HistoryAuthor{"A", {"u"}, std::string("#fff")}});
  ASSERT_TRUE(second);
  auto a = std::move(*first).stage(target);
  ASSERT_TRUE(a) << a.error().message();
  auto b = std::move(*second).stage(target);
  ASSERT_TRUE(b) << b.error().message();
  EXPECT_NE(a->project_id, b->project_id);
  EXPECT_TRUE(a->project_id.starts_with("copy-"));
  EXPECT_EQ(a->project_id.size(), 21U);
  EXPECT_EQ(kit::read_all(a->staging + "/updates/history-authors.json"), "[]\n");
  EXPECT_EQ(kit::read_all(a->staging + "/audio/" + kHash + ".wav"), "RIFF");
  // Every event carries the new id; the revision opens as that project.
  auto log = folder::updates_of(a->revision, 0, target, a->project_id);
  ASSERT_TRUE(log) << log.error().message();
  auto update = model::document::Update::decode(log->updates.at(0));
  ASSERT_TRUE(update);
  EXPECT_EQ(update->size(), a->events);
  for (const auto& e : update->entries()) {
    EXPECT_TRUE(model::json::parse(e.text)->get("project")->as_text()->is(a->project_id));
  }
  std::filesystem::create_directories(dir.file("dst"));
  kit::write_all(target, a->revision);
  Store opened = kit::open(target);
  EXPECT_EQ(opened.project_id(), a->project_id);
  bool named = false;
  for (const auto& t : opened.read_snapshot().project->tracks) {
    named = named || t->as<schema::Track>()->name.is("Copied");
  }
  EXPECT_TRUE(named);
}

TEST(CopyTest, AMissingContentFileTheSongUsesStopsTheCopy) {
  ScratchFolder dir;
  const std::string file = dir.file("src/Song.velk.json");
  std::filesystem::create_directories(dir.file("src"));
  Store s = kit::open(file);
  ASSERT_TRUE(s.init());
  add_audio(s, kHash);
  auto copy = s.prepare_copy({});
  ASSERT_TRUE(copy) << copy.error().message();
  auto staged = std::move(*copy).stage(dir.file("dst/X.velk.json"));
  ASSERT_FALSE(staged);
  EXPECT_TRUE(staged.error().message().starts_with("Could not copy " + kHash + ".wav: "));
}

TEST(CopyTest, UnreadableFilesStopThePreparation) {
  ScratchFolder dir;
  const std::string file = dir.file("Song.velk.json");
  Store s = kit::open(file);
  ASSERT_TRUE(s.init());
  kit::write_all(folder::join(s.update_folder(), "00000000000000ff.update"), "{\"format\":\"velk.update\",\"version\":1,\"projectId\":\"Song\"}\nnot json\n{}\n");
  ASSERT_TRUE(s.refresh());
  auto r = s.prepare_copy({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Some project files cannot be read.");
}

TEST(CopyTest, ListingContentFilesWritesNothingIntoTheProject) {
  ScratchFolder dir;
  const std::string file = dir.file("Song.velk.json");
  {
    Store s = kit::open(file);
    ASSERT_TRUE(s.init());
    add_audio(s, kHash);
    ASSERT_TRUE(std::move(s).close());
  }
  const std::string updates = folder::update_dir_of(file);
  std::size_t before = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(updates)) ++before;
  ASSERT_EQ(::chmod(updates.c_str(), 0555), 0);
  auto files = document::content_files_of(file);
  ::chmod(updates.c_str(), 0755);
  ASSERT_TRUE(files) << files.error().message();
  EXPECT_EQ(*files, std::vector<std::string>{kHash});
  std::size_t after = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(updates)) ++after;
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace velk::store
