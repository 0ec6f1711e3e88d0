#include <gtest/gtest.h>

#include <velk/engine_protocol/messages/graph.hpp>

using namespace velk::engine_protocol::messages;
namespace json = velk::engine_protocol::json;

namespace {

constexpr std::string_view kEmptyPutRemove =
    R"("put":{"tracks":[],"clips":[],"devices":[]},"remove":{"tracks":[],"clips":[],"devices":[]})";

}  // namespace

TEST(GraphJson, WritesEmptyListsAfterTheSong) {
  EXPECT_EQ(to_text(Graph{.song = Song{.tempo = 120}}),
            R"({"song":{"tempo":120.0,"numerator":4,"denominator":4,"swing":null},)"
            R"("tracks":[],"clips":[],"devices":[]})");
}

TEST(GraphJson, WritesASongOnlyChangeSet) {
  GraphChanges c{.song = Song{.tempo = 90}};
  EXPECT_EQ(to_text(c),
            std::string(R"({"song":{"tempo":90.0,"numerator":4,"denominator":4,"swing":null},)") +
                std::string(kEmptyPutRemove) + R"(,"order":null})");
}

TEST(GraphJson, WritesPutRemoveAndOrderInListOrder) {
  GraphChanges c;
  c.put.tracks = {TrackNode{.id = "t2", .kind = TrackKind::Audio}};
  c.put.devices = {DeviceNode{.id = "d", .processor = Processor{BuiltinProcessor{}}}};
  c.remove = Removals{.tracks = {"t9", "t1"}, .clips = {"c"}, .devices = {}};
  c.order = std::vector<std::string>{"t2", "t0"};
  EXPECT_EQ(to_text(c),
            R"({"song":null,"put":{"tracks":[{"id":"t2","kind":"audio","midiOut":null,)"
            R"("output":null,"gain":1.0,"pan":0.0,"muted":false,"swing":null,"sends":[],)"
            R"("chain":[]}],"clips":[],"devices":[{"id":"d","processor":{"kind":"builtin",)"
            R"("type":"eq"},"enabled":true,"params":{},"state":null}]},)"
            R"("remove":{"tracks":["t9","t1"],"clips":["c"],"devices":[]},"order":["t2","t0"]})");
}

TEST(GraphJson, WritesAPendingUpdateRevisionFirst) {
  EXPECT_EQ(to_text(PendingUpdate{.revision = 7}), std::string(R"({"revision":7,"song":null,)") +
                                                       std::string(kEmptyPutRemove) +
                                                       R"(,"order":null})");
}

TEST(GraphJson, PendingChangesAreACopyWithoutTheRevision) {
  PendingUpdate p{.revision = 3};
  p.remove.clips = {"c1"};
  auto c = p.changes();
  EXPECT_EQ(c.song, std::nullopt);
  EXPECT_EQ(c.order, std::nullopt);
  EXPECT_EQ(c.remove.clips, std::vector<std::string>{"c1"});
  c.remove.clips.push_back("c2");
  c.put.tracks.push_back(TrackNode{.id = "x"});
  EXPECT_EQ(p.remove.clips, std::vector<std::string>{"c1"});
  EXPECT_TRUE(p.put.tracks.empty());
  EXPECT_EQ(to_text(p).substr(std::string_view(R"({"revision":3,)").size()),
            to_text(p.changes()).substr(1));
}

TEST(GraphJson, WritesChangesAndMutedRowsUnderAKey) {
  json::TextWriter w;
  w.begin_object();
  write_changes_under(w, "now", GraphChanges{});
  write_changes_under(w, "nextBar", std::nullopt);
  write_muted_rows_under(w, "tracks", {MutedRowsTrack{.track = "t1", .muted = {36, 38}}});
  write_muted_rows_under(w, "none", {});
  w.end_object();
  EXPECT_EQ(w.text(), std::string(R"({"now":{"song":null,)") + std::string(kEmptyPutRemove) +
                          R"(,"order":null},"nextBar":null,)"
                          R"("tracks":[{"track":"t1","muted":[36,38]}],"none":[]})");
}

TEST(GraphChanges, IsEmptyOnlyWithoutSongOrderAndNodes) {
  EXPECT_TRUE(GraphChanges{}.empty());
  EXPECT_FALSE(GraphChanges{.song = Song{}}.empty());
  EXPECT_FALSE(GraphChanges{.order = std::vector<std::string>{}}.empty());
  GraphChanges put;
  put.put.clips.push_back(ClipNode{.id = "c"});
  EXPECT_FALSE(put.empty());
  GraphChanges removed;
  removed.remove.devices.push_back("d");
  EXPECT_FALSE(removed.empty());
}
