#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "kit.hpp"
#include "velk/store/document/store.hpp"
#include "velk/store/folder.hpp"

namespace velk::store {
namespace {

using document::Store;
using kit::ScratchFolder;

// A new project with the given number of tempo changes, saved and closed.
std::string make_project(const ScratchFolder& dir, int edits, std::string_view name = "Song") {
  const std::string file = dir.file(std::string(name) + ".velk.json");
  Store s = kit::open(file);
  EXPECT_TRUE(s.init());
  for (int i = 0; i < edits; ++i) kit::set_tempo(s, 100 + i);
  EXPECT_TRUE(s.save());
  EXPECT_TRUE(std::move(s).close());
  return file;
}

std::vector<std::string> update_files(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().extension() == ".update") out.push_back(e.path().native());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StoreTest, SavedProjectReopensWithTheSameBytes) {
  ScratchFolder dir;
  const std::string file = dir.file("Song.velk.json");
  std::string before;
  {
    Store s = kit::open(file);
    ASSERT_TRUE(s.init());
    kit::rename_master(s, "Main");
    kit::set_tempo(s, 97);
    ASSERT_TRUE(s.save());
    kit::set_tempo(s, 98);
    ASSERT_TRUE(std::move(s).close());
  }
  {
    Store s = kit::open(file);
    before = kit::project_bytes(s);
    EXPECT_NE(before.find("Main"), std::string::npos);
    EXPECT_EQ(s.save_error(), std::nullopt);
  }
  Store again = kit::open(file);
  EXPECT_EQ(kit::project_bytes(again), before);
  EXPECT_EQ(again.read_snapshot().project->tracks.size(), 1U);
}

TEST(StoreTest, InitRefusesAnExistingProjectFile) {
  ScratchFolder dir;
  const std::string file = make_project(dir, 1);
  const std::string bytes = kit::read_all(file);
  Store s = kit::open(file);
  auto r = s.init();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), file + " exists already.");
  EXPECT_EQ(kit::read_all(file), bytes);
}

TEST(StoreTest, FirstSaveWritesHeaderAndOnlyNewEvents) {
  ScratchFolder dir;
  const std::string file = make_project(dir, 0);
  Store s = kit::open(file);
  ASSERT_TRUE(s.save());
  const std::string own = folder::join(s.update_folder(), s.replica() + ".update");
  EXPECT_EQ(kit::read_all(own), folder::update_header(s.project_id()));
  const std::string id = kit::set_tempo(s, 120);
  ASSERT_TRUE(s.save());
  const std::string bytes = kit::read_all(own);
  EXPECT_NE(bytes.find(id), std::string::npos);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);
}

TEST(StoreTest, SaveRewritesAnOwnFileDeletedBehindItsBack) {
  ScratchFolder dir;
  const std::string file = make_project(dir, 0);
  Store s = kit::open(file);
  const std::string a = kit::set_tempo(s, 120);
  ASSERT_TRUE(s.save());
  const std::string own = folder::join(s.update_folder(), s.replica() + ".update");
  ASSERT_EQ(::unlink(own.c_str()), 0);
  const std::string b = kit::set_tempo(s, 121);
  ASSERT_TRUE(s.save());
  const std::string bytes = kit::read_all(own);
  EXPECT_NE(bytes.find(a), std::string::npos);
  EXPECT_NE(bytes.find(b), std::string::npos);
  EXPECT_EQ(s.save_error(), std::nullopt);
}

TEST(StoreTest, AFailedAppendIsKeptAsTheSaveErrorAndTheNextSaveRewritesTheFile) {
  ScratchFolder dir;
  const std::string file = make_project(dir, 0);
  Store s = kit::open(file);
  const std::string a = kit::set_tempo(s, 120);
  ASSERT_TRUE(s.save());
  const std::string own = folder::join(s.update_folder(), s.replica() + ".update");
  // Something else took the file's place: the append cannot open it.
  ASSERT_EQ(::unlink(own.c_str()), 0);
  ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
  const std::string b = kit::set_tempo(s, 121);
  auto failed = s.save();
  ASSERT_FALSE(failed);
  EXPECT_EQ(s.save_error(), failed.error().message());
  ASSERT_EQ(::rmdir(own.c_str()), 0);
  const std::string c = kit::set_tempo(s, 122);
  ASSERT_TRUE(s.save());
  EXPECT_EQ(s.save_error(), std::nullopt);
  const std::string bytes = kit::read_all(own);
  for (const std::string& id : {a, b, c}) EXPECT_NE(bytes.find(id), std::string::npos) << id;
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);  // header and one whole line
}

TEST(StoreTest, EveryOpeningGetsAFreshReplica) {
  ScratchFolder dir;
  const std::string file = make_project(dir, 1);
  std::set<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    Store s = kit::open(file);
    kit::set_tempo(s, 130 + i);
    EXPECT_TRUE(seen.insert(s.replica()).second);
    ASSERT_TRUE(std::move(s).close());
  }
  Store s = kit::open(file);
  // Every opening's edit survives: none overwrote another's file.
  EXPECT_EQ(update_files(s.update_folder()).size(), 6U);
  auto core = s.document();
  EXPECT_EQ(core.doc().log_size(), 6U);
}

TEST(StoreTest, RefreshSeesAnotherOpeningsSavesAndConverges) {
  ScratchFolder dir;
  const std::string file = make_project(dir, 1);
  Store a = kit::open(file);
  Store b = kit::open(file);
  const std::string ea = kit::set_tempo(a, 141);
  ASSERT_TRUE(a.save());
  auto changed = b.refresh();
  ASSERT_TRUE(changed);
  EXPECT_TRUE(*changed);
  EXPECT_NE(kit::all_events(b).find(ea), std::string::npos);
  const std::string eb = kit::rename_master(b, "B");
  ASSERT_TRUE(b.save());
  ASSERT_TRUE(a.refresh());
  EXPECT_NE(kit::all_events(a).find(eb), std::string::npos);
  EXPECT_EQ(kit::project_bytes(a), kit::project_bytes(b));
  // Nothing new: nothing changes.
  auto again = a.refresh();
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  // The current read snapshot shows the merged change.
  const auto snap = a.read_current_snapshot();
  EXPECT_EQ(snap.state_version, document::state_version(a.document().doc()));
  EXPECT_EQ(snap.project->tracks.size(), 1U);
}

TEST(StoreTest, EventsMergedFromAFlushedFileAreNotWrittenAgain) {
  ScratchFolder dir;
  const std::string file = make_project(dir, 0);
  Store a = kit::open(file);
  Store b = kit::open(file);
  ASSERT_TRUE(b.save());
  kit::set_tempo(a, 150);
  ASSERT_TRUE(a.save());
  ASSERT_TRUE(b.refresh());
  ASSERT_TRUE(b.save());
  const std::string own = folder::join(b.update_folder(), b.replica() + ".update");
  EXPECT_EQ(kit::read_all(own), folder::update_header(b.project_id()));
}

TEST(StoreTest, SnapshotIsWrittenAtTwoThousandEventsAndOpensTheSameProject) {
  ScratchFolder dir;
  const std::string file = dir.file("Big.velk.json");
  std::string bytes;
  {
    Store s = kit::open(file);
    ASSERT_TRUE(s.init());
    for (int i = 0; i < 1999; ++i) kit::set_tempo(s, 60 + (i % 100));
    ASSERT_TRUE(s.save());
    s.renew_snapshot();
    EXPECT_FALSE(folder::exists(folder::join(s.update_folder(), "snapshot.json")));
    kit::rename_master(s, "Last");
    ASSERT_TRUE(s.save());
    s.renew_snapshot();
    EXPECT_TRUE(folder::exists(folder::join(s.update_folder(), "snapshot.json")));
    bytes = kit::project_bytes(s);
    ASSERT_TRUE(std::move(s).close());
  }
  Store s = kit::open(file);
  {
    auto core = s.document();
    EXPECT_NE(core.doc().opening(), nullptr);  // started from the snapshot
  }
  EXPECT_EQ(s.read_snapshot().project->tracks.size(), 1U);
  kit::wait_loaded(s);
  EXPECT_EQ(kit::project_bytes(s), bytes);
  auto core = s.document();
  EXPECT_EQ(core.doc().log_size(), 2000U);
}

// Damaged files: each is refused or skipped with its sentence, the project
// opens where it should, and nothing saved is lost.
TEST(StoreTest, GarbageInAnUpdateFileIsReportedAndTheRestStillOpens) {
  ScratchFolder dir;
  const std::string file = make_project(dir, 2);
  const std::string folder = folder::update_dir_of(file);
  const std::string bad = folder::join(folder, "00000000000000aa.update");
  kit::write_all(bad, folder::update_header("Song") + "{\"events\":[\"nonsense\"]}\n");
  Store s = kit::open(file);
  auto list = s.unreadable();
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0].first, bad);
  EXPECT_FALSE(list[0].second.empty());
  EXPECT_EQ(list[0].second.back(), '.');
  {
    auto core = s.document();
    EXPECT_EQ(core.doc().log_size(), 2U);
  }
  // Removing the file clears the entry.
  ASSERT_EQ(::unlink(bad.c_str()), 0);
  ASSERT_TRUE(s.refresh());
  EXPECT_TRUE(s.unreadable().empty());
}

TEST(StoreTest, AnUpdateFileOfAnotherProjectIsSkippedWithItsSentence) {
  ScratchFolder dir;
  const std::string file = make_project(dir, 1);
  const std::string folder = folder::update_dir_of(file);
  const std::string other = folder::join(folder, "00000000000000bb.update");
  kit::write_all(other, folder::update_header("Other"));
  Store s = kit::open(file);
  auto list = s.unreadable();
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0].second, other + " is not a velk update file for project \"Song\".");
  auto core = s.document();
  EXPECT_EQ(core.doc().log_size(), 1U);
}

TEST(StoreTest, AnUpdateFileOfANewerVersionRefusesTheOpen) {
  ScratchFolder dir;
  const std::string file = make_project(dir, 1);
  const std::string folder = folder::update_dir_of(file);
  const std::string newer = folder::join(folder, "00000000000000cc.update");
  kit::write_all(newer, R"({"format":"velk.update","version":2,"projectId":"Song"})" "\n");
  auto s = Store::open_fresh(file, 7);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().is_other_version());
  EXPECT_EQ(s.error().message(), newer + " is update file version 2; this velk reads version 1.");
}

TEST(StoreTest, AProjectFileOfAnotherProjectIdRefusesTheOpen) {
  ScratchFolder dir;
  const std::string file = dir.file("Song.velk.json");
  kit::write_all(file, folder::encode_base("Song", "{\"events\":[]}", std::nullopt));
  // The stored id is "Song"; a wrong id inside an update file is skipped,
  // a project file whose id cannot be read falls back to the name.
  const std::string wrong = dir.file("Wrong.velk.json");
  kit::write_all(wrong, R"({"format":"velk.project","version":2,"projectId":"a/b","log":""})" "\n");
  auto s = Store::open_fresh(wrong, 7);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "Wrong.velk.json is not a velk project file.");
}

TEST(StoreTest, ATruncatedSnapshotIsIgnoredAndNothingIsLost) {
  ScratchFolder dir;
  const std::string file = dir.file("Big.velk.json");
  std::string bytes;
  std::string folder;
  {
    Store s = kit::open(file);
    ASSERT_TRUE(s.init());
    for (int i = 0; i < 2000; ++i) kit::set_tempo(s, 60 + (i % 100));
    ASSERT_TRUE(s.save());
    s.renew_snapshot();
    bytes = kit::project_bytes(s);
    folder = s.update_folder();
    ASSERT_TRUE(std::move(s).close());
  }
  const std::string snap = folder::join(folder, "snapshot.json");
  std::string whole = kit::read_all(snap);
  ASSERT_GT(whole.size(), 100U);
  kit::write_all(snap, whole.substr(0, whole.size() / 2));
  Store s = kit::open(file);
  {
    auto core = s.document();
    EXPECT_EQ(core.doc().opening(), nullptr);  // opened from the files
    EXPECT_EQ(core.doc().log_size(), 2000U);
  }
  EXPECT_EQ(kit::project_bytes(s), bytes);
  // The damaged snapshot is left alone at open.
  EXPECT_EQ(kit::read_all(snap).size(), whole.size() / 2);
}

TEST(StoreTest, ASnapshotWhoseCoveredFileIsMissingStillOpensWithAllSavedEvents) {
  ScratchFolder dir;
  const std::string file = dir.file("Big.velk.json");
  std::string folder;
  std::string last;
  {
    Store s = kit::open(file);
    ASSERT_TRUE(s.init());
    ASSERT_TRUE(std::move(s).close());
  }
  {
    // A first opening that the snapshot will cover and that then vanishes.
    Store s = kit::open(file);
    kit::set_tempo(s, 61);
    ASSERT_TRUE(std::move(s).close());
  }
  {
    Store s = kit::open(file);
    for (int i = 0; i < 2000; ++i) kit::set_tempo(s, 60 + (i % 100));
    last = kit::rename_master(s, "Kept");
    ASSERT_TRUE(s.save());
    s.renew_snapshot();
    folder = s.update_folder();
    ASSERT_TRUE(std::move(s).close());
  }
  // Remove the second opening's file: its header and one line of one event.
  int removed = 0;
  for (const std::string& f : update_files(folder)) {
    const std::string bytes = kit::read_all(f);
    if (std::count(bytes.begin(), bytes.end(), '\n') == 2 && bytes.size() < 2000) {
      ASSERT_EQ(::unlink(f.c_str()), 0);
      ++removed;
    }
  }
  ASSERT_EQ(removed, 1);
  Store s = kit::open(file);
  // The load of the older history cannot finish; the snapshot's song, with
  // every saved change, stays in use meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  bool on_disk = false;
  for (const std::string& f : update_files(folder)) {
    on_disk = on_disk || kit::read_all(f).find(last) != std::string::npos;
  }
  EXPECT_TRUE(on_disk);
  const auto snap = s.read_current_snapshot();
  bool kept = false;
  for (const auto& track : snap.project->tracks) {
    if (const auto* t = track->as<model::schema::Track>()) kept = kept || t->name.is("Kept");
  }
  EXPECT_TRUE(kept);
  // Closing stops the waiting load.
  ASSERT_TRUE(std::move(s).close());
}

TEST(StoreTest, ACopyOfTheProjectFileDoesNotSave) {
  ScratchFolder dir;
  const std::string file = make_project(dir, 1);
  const std::string copy = dir.file("Copy.velk.json");
  // A project file beside it that names the same update folder.
  std::string bytes = kit::read_all(file);
  kit::write_all(copy, bytes);
  Store s = kit::open(copy);
  ASSERT_TRUE(s.save_error());
  EXPECT_EQ(*s.save_error(),
            copy + " is a copy of the project in " + folder::update_dir_of(file) +
                ", and this velk cannot give a copy its own update folder yet: it does not save "
                "the copy.");
  kit::set_tempo(s, 99);
  auto r = s.save();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), *s.save_error());
}

TEST(StoreTest, ReadLocalSnapshotMayLagBehindARemoteMerge) {
  ScratchFolder dir;
  const std::string file = make_project(dir, 1);
  Store a = kit::open(file);
  Store b = kit::open(file);
  const auto before = a.read_local_snapshot();
  kit::set_tempo(b, 171);
  ASSERT_TRUE(b.save());
  ASSERT_TRUE(a.refresh());
  const auto current = a.read_current_snapshot();
  EXPECT_GT(current.state_version, before.state_version);
  kit::set_tempo(a, 172);
  const auto local = a.read_local_snapshot();
  EXPECT_EQ(local.local_version, document::local_version(a.document().doc()));
}

TEST(StoreTest, ErrorConversionsKeepTheirSentences) {
  EXPECT_TRUE(Error::from(model::document::Error::not_complete()).is_not_complete());
  EXPECT_EQ(Error::from(model::document::Error::not_complete()).message(),
            "The older History of this project still loads. Try again in a few seconds.");
  EXPECT_EQ(Error::from(model::document::Error::too_large()).message(),
            "This change is larger than 1 MiB. Make it in smaller changes.");
  EXPECT_EQ(Error::other("X.").to_io().message(), "X.");
}

}  // namespace
}  // namespace velk::store

namespace velk::store {
namespace {

using document::Store;
using kit::ScratchFolder;

constexpr const char* kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A room's snapshot: the body of a store's song and the vector it covers.
struct Room {
  std::string body;
  std::string vector;
  std::string events;  // the room's history as one update
};

Room room_of(Store& s) {
  kit::wait_loaded(s);
  auto core = s.document();
  auto value = core.doc().snapshot_value();
  EXPECT_TRUE(value);
  Room r;
  r.body = model::snapshot::encode_snapshot(*value);
  r.vector = model::json::parse(r.body)->get("vector")->write();
  r.events = model::document::encode_update(core.doc().events_since(0));
  return r;
}

TEST(RoomSnapshotTest, LoadsIntoAnEmptyStoreAndFinishesWithTheRoomsHistory) {
  ScratchFolder room_dir;
  ScratchFolder dir;
  Room room;
  std::string expected;
  {
    Store a = kit::open(room_dir.file("Song.velk.json"));
    kit::rename_master(a, "Room");
    kit::set_tempo(a, 111);
    room = room_of(a);
    expected = kit::project_bytes(a);
  }
  const std::string file = dir.file("Song.velk.json");
  {
    Store b = kit::open(file);
    auto bad = b.load_room_snapshot("0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef",
                                    room.vector, room.body);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Invalid snapshot hash.");
    ASSERT_TRUE(b.load_room_snapshot(kHash, room.vector, room.body)) ;
    EXPECT_TRUE(folder::exists(folder::join(b.update_folder(), "room-snapshot.json")));
    EXPECT_EQ(b.room_snapshot(), std::optional<std::string>(kHash));
    bool named = false;
    for (const auto& t : b.read_snapshot().project->tracks) {
      named = named || t->as<model::schema::Track>()->name.is("Room");
    }
    EXPECT_TRUE(named);
  }
  // Reopened before the older history came: the room snapshot again.
  Store c = kit::open(file);
  EXPECT_EQ(c.room_snapshot(), std::optional<std::string>(kHash));
  auto update = model::document::Update::decode(room.events);
  ASSERT_TRUE(update);
  std::vector<model::document::Update> updates;
  updates.push_back(std::move(*update));
  ASSERT_TRUE(c.merge_parts(std::move(updates), false));
  kit::wait_loaded(c);
  for (int i = 0; i < 2000 && folder::exists(folder::join(c.update_folder(), "room-snapshot.json")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(folder::exists(folder::join(c.update_folder(), "room-snapshot.json")));
  EXPECT_EQ(c.room_snapshot(), std::nullopt);
  EXPECT_EQ(kit::project_bytes(c), expected);
}

TEST(RoomSnapshotTest, AStoreHoldingEventsRefusesIt) {
  ScratchFolder room_dir;
  ScratchFolder dir;
  Room room;
  {
    Store a = kit::open(room_dir.file("Song.velk.json"));
    kit::set_tempo(a, 111);
    room = room_of(a);
  }
  Store b = kit::open(dir.file("Song.velk.json"));
  kit::set_tempo(b, 90);
  auto r = b.load_room_snapshot(kHash, room.vector, room.body);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().not_empty());
  EXPECT_EQ(r.error().message(), "The document holds events already.");
  EXPECT_FALSE(folder::exists(folder::join(b.update_folder(), "room-snapshot.json")));
}

}  // namespace
}  // namespace velk::store
