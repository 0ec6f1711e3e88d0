// Graph sends and listening on one connection: the engine's side is played
// by the test, which answers each command.

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "support/peer.hpp"

namespace velk::engine_host::connection {
namespace {

using namespace std::chrono_literals;
using testing::Peer;

std::uint64_t id_of(const std::string& payload) {
  const auto at = payload.rfind("\"id\":");
  return std::stoull(payload.substr(at + 5));
}

bool has(const std::string& payload, std::string_view text) {
  return payload.find(text) != std::string::npos;
}

msg::Graph song(double clip_length = 4) {
  msg::Graph g;
  msg::TrackNode t;
  t.id = "t1";
  t.kind = msg::TrackKind::Midi;
  g.tracks.push_back(t);
  msg::ClipNode c;
  c.id = "c1";
  c.track = "t1";
  c.length = clip_length;
  c.content.v = msg::MidiContent{};
  g.clips.push_back(c);
  return g;
}

struct Link {
  Link() : c(peer.connect()) { peer.hello(); }

  // Runs `call` while answering each command it sends, refusing those for
  // which `refuse` says so; the payloads the engine received.
  template <class F>
  auto answer(F call, std::vector<std::string>& got,
              std::function<bool(const std::string&)> refuse = nullptr) {
    auto result = std::async(std::launch::async, call);
    while (result.wait_for(20ms) != std::future_status::ready) {
      std::string payload = peer.next_within(20);
      if (payload.empty()) continue;
      got.push_back(payload);
      if (refuse && refuse(payload)) {
        peer.send(R"({"type":"reply","id":)" + std::to_string(id_of(payload)) +
                  R"(,"error":{"code":"bad-revision","message":"No."}})");
      } else {
        peer.reply(id_of(payload));
      }
    }
    return result.get();
  }

  Peer peer;
  Connection c;
};

TEST(GraphSendTest, FirstSendLoadsThenChangesGoAsUpdates) {
  Link link;
  std::vector<std::string> got;
  auto first = link.answer([&] { return link.c.send_graph(song()); }, got);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(**first, (GraphSent{1, false}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(has(got[0], R"("type":"graph.load","revision":1)")) << got[0];
  EXPECT_TRUE(has(got[0], R"("pending":[])")) << got[0];

  auto same = link.answer([&] { return link.c.send_graph(song()); }, got);
  ASSERT_TRUE(same.has_value());
  EXPECT_FALSE(same->has_value());
  EXPECT_EQ(got.size(), 1u);

  auto second = link.answer([&] { return link.c.send_graph(song(8)); }, got);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(**second, (GraphSent{2, true}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(has(got[1], R"("type":"graph.update","revision":2)")) << got[1];
}

TEST(GraphSendTest, NextBarPutsEveryChangeInNextBarAndAppliedReleasesIt) {
  Link link;
  std::vector<std::string> got;
  ASSERT_TRUE(link.answer([&] { return link.c.send_graph(song()); }, got).has_value());
  auto update =
      link.answer([&] { return link.c.send_graph(song(8), GraphChange::next_bar()); }, got);
  ASSERT_TRUE(update.has_value());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(has(got[1], R"("nextBar":{)")) << got[1];
  EXPECT_FALSE(has(got[1], R"("now":{)")) << got[1];
  ASSERT_EQ(link.c.session().heard->pending.size(), 1u);
  link.peer.send(R"({"type":"graph.applied","revision":2,"beat":4.0})");
  for (int i = 0; i < 100 && !link.c.session().heard->pending.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  const auto session = link.c.session();
  EXPECT_TRUE(session.heard->pending.empty());
  EXPECT_EQ(session.last_applied, 2u);
  EXPECT_EQ(session.target->graph.clips[0].length, 8.0);
}

TEST(GraphSendTest, RefusedUpdateRollsBackAndReloads) {
  Link link;
  std::vector<std::string> got;
  ASSERT_TRUE(link.answer([&] { return link.c.send_graph(song()); }, got).has_value());
  auto refused = link.answer([&] { return link.c.send_graph(song(8)); }, got,
                             [](const std::string& p) { return has(p, "graph.update"); });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "bad-revision: No.");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(has(got[2], R"("type":"graph.load","revision":3)")) << got[2];
  EXPECT_TRUE(has(got[2], R"("length":4.0)")) << got[2];
  EXPECT_EQ(link.c.session().target->graph.clips[0].length, 4.0);
}

TEST(GraphSendTest, BrokenGraphIsRefusedBeforeSending) {
  Link link;
  msg::Graph broken = song();
  broken.clips[0].track = "t9";
  std::vector<std::string> got;
  auto sent = link.answer([&] { return link.c.send_graph(broken); }, got);
  ASSERT_FALSE(sent.has_value());
  EXPECT_TRUE(sent.error().is(Error::Kind::Graph));
  EXPECT_EQ(sent.error().to_string(), "clip c1 is on missing t9");
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(link.c.session().revision, 0u);
}

TEST(GraphSendTest, SlotChangeRemovesSlotClipsNoLongerShown) {
  Link link;
  std::vector<std::string> got;
  ASSERT_TRUE(link.answer([&] { return link.c.send_graph(song()); }, got).has_value());
  msg::Graph with_slot = song();
  msg::ClipNode slot = with_slot.clips[0];
  slot.id = "c2@scene-loop";
  with_slot.clips.push_back(slot);
  ASSERT_TRUE(
      link.answer([&] { return link.c.send_graph(with_slot, GraphChange::next_bar()); }, got)
          .has_value());
  // The slot clip is still pending when the next slot change leaves it out.
  auto next = link.answer([&] { return link.c.send_graph(song(8), GraphChange::slot()); }, got);
  ASSERT_TRUE(next.has_value()) << next.error().to_string();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(has(got[2], R"("c2@scene-loop")")) << got[2];
}

TEST(GraphSendTest, ListeningSendsOnlyWhatChanged) {
  Link link;
  std::vector<std::string> got;
  engine_protocol::graph::Listening listening;
  listening.midi_monitors["t1"] = {"Keys B", "Keys A"};
  ASSERT_TRUE(link.answer([&] { return link.c.listen(listening, std::nullopt); }, got));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(has(got[0], R"({"type":"midi.monitor","tracks":[{"track":"t1","port":"Keys A"},)"
                          R"({"track":"t1","port":"Keys B"}])"))
      << got[0];
  ASSERT_TRUE(link.answer([&] { return link.c.listen(listening, std::nullopt); }, got));
  EXPECT_EQ(got.size(), 1u);
  ASSERT_TRUE(link.answer([&] { return link.c.listen({}, std::nullopt); }, got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(has(got[1], R"({"type":"midi.monitor","tracks":[])")) << got[1];
}

TEST(GraphSendTest, RefusedMonitorStopsTheRestAndIsSentAgain) {
  Link link;
  std::vector<std::string> got;
  engine_protocol::graph::Listening listening;
  listening.midi_monitors["t1"] = {"Keys"};
  listening.audio_monitors["t1"] = {1};
  auto refused = link.answer([&] { return link.c.listen(listening, std::nullopt); }, got,
                             [](const std::string& p) { return has(p, "midi.monitor"); });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(link.c.session().sent_midi.empty());
  ASSERT_TRUE(link.answer([&] { return link.c.listen(listening, std::nullopt); }, got));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(has(got[1], "midi.monitor"));
  EXPECT_TRUE(has(got[2], "audio.monitor"));
}

TEST(GraphSendTest, SoloHeardByTheEngine) {
  Link link;
  std::vector<std::string> got;
  msg::Graph two = song();
  msg::TrackNode t2 = two.tracks[0];
  t2.id = "t2";
  two.tracks.push_back(t2);
  ASSERT_TRUE(link.answer([&] { return link.c.send_graph(two); }, got).has_value());
  engine_protocol::graph::Listening solo;
  solo.soloed_tracks = {"t1"};
  ASSERT_TRUE(link.answer([&] { return link.c.listen(solo, two); }, got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(has(got[1], "graph.update") || has(got[1], "graph.load")) << got[1];
  const auto heard = link.c.session().heard->graph;
  EXPECT_FALSE(heard.tracks[0].muted);
  EXPECT_TRUE(heard.tracks[1].muted);
}

}  // namespace
}  // namespace velk::engine_host::connection
