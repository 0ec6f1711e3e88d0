#include "velk/engine_host/connection.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/peer.hpp"

namespace velk::engine_host::connection {
namespace {

using namespace std::chrono_literals;
using testing::Peer;

msg::CommandBody ping() { return msg::CommandBody{msg::command::Ping{}}; }

// Waits up to 5 s for the connection to close; its reason.
std::string closed_with(const Connection& c) {
  for (int i = 0; i < 500 && !c.is_closed(); ++i) std::this_thread::sleep_for(10ms);
  auto reason = c.close_reason();
  return reason ? reason->to_string() : std::string("(open)");
}

TEST(ConnectionTest, RepliesCompleteTheirCommandsAndRefusalsStayEngineErrors) {
  Peer peer;
  auto c = peer.connect();
  peer.hello();
  auto first = c.send(ping());
  auto second = c.send(msg::CommandBody{msg::command::AppActive{true}});
  EXPECT_EQ(first.id(), 1u);
  EXPECT_EQ(second.id(), 2u);
  EXPECT_EQ(peer.next(), R"({"type":"ping","id":1})");
  EXPECT_EQ(peer.next(), R"({"type":"app.active","active":true,"id":2})");
  EXPECT_FALSE(first.poll(0ns).has_value());
  peer.send(R"({"type":"reply","id":2,"error":{"code":"unsupported","message":"Not yet."}})");
  peer.reply(1);
  EXPECT_TRUE(first.wait().has_value());
  auto refused = second.wait();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "unsupported: Not yet.");
  EXPECT_FALSE(c.is_closed());
  EXPECT_EQ(c.replies_received(), 2u);
}

TEST(ConnectionTest, EngineClosingFailsWaitingCommandsAndRemembersThem) {
  Peer peer;
  auto c = peer.connect();
  peer.hello();
  auto a = c.send(ping());
  auto b = c.send(ping());
  ASSERT_FALSE(peer.next().empty());
  peer.reply(1);
  EXPECT_TRUE(a.wait().has_value());
  peer.close_control();
  auto lost = b.wait();
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().to_string(), "The engine closed the connection.");
  EXPECT_TRUE(c.owed_at_close(2));
  EXPECT_FALSE(c.owed_at_close(1));
  // Closed: the next command fails at once but still takes an id.
  auto late = c.send(ping());
  EXPECT_FALSE(late.queued());
  EXPECT_EQ(late.id(), 3u);
  EXPECT_EQ(late.wait().error().to_string(), "The engine closed the connection.");
  c.close_with(Error::closed("Another reason."));
  EXPECT_EQ(c.close_reason()->to_string(), "The engine closed the connection.");
}

TEST(ConnectionTest, ProtocolFaultsCloseWithTheirSentences) {
  struct Case {
    std::string name;
    std::function<void(Peer&)> act;
    std::string reason;
  };
  const Case cases[] = {
      {"message before hello",
       [](Peer& p) { p.send(R"({"type":"graph.applied","revision":1,"beat":null})"); },
       "The engine sent graph.applied before hello."},
      {"unknown reply id",
       [](Peer& p) {
         p.hello();
         p.reply(7);
       },
       "The engine replied to unknown command 7."},
      {"frame too long",
       [](Peer& p) {
         p.hello();
         p.raw(Peer::header(67108865));
       },
       "The engine sent a malformed frame: A frame of 67108865 bytes is longer than 67108864."},
      {"not json",
       [](Peer& p) {
         p.hello();
         p.send("this is not json");
       },
       ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Peer peer;
    auto c = peer.connect();
    k.act(peer);
    const std::string reason = closed_with(c);
    if (k.reason.empty()) {
      EXPECT_TRUE(reason.starts_with("The engine sent a malformed frame: Bad message: ")) << reason;
      EXPECT_TRUE(reason.ends_with(".")) << reason;
    } else {
      EXPECT_EQ(reason, k.reason);
    }
  }
}

TEST(ConnectionTest, CrashBeforeHelloIsKeptAndFramesAfterAMalformedOneAreDropped) {
  Peer peer;
  auto c = peer.connect();
  auto seen = c.messages().subscribe_with();
  peer.send(R"({"type":"crash","signal":"SIGSEGV","device":"d1"})");
  peer.hello();
  std::string chunk;
  for (const char* p : {R"({"type":"graph.applied","revision":1,"beat":null})", "nonsense",
                        R"({"type":"graph.applied","revision":2,"beat":null})"}) {
    chunk += Peer::header(static_cast<std::uint32_t>(std::strlen(p))) + p;
  }
  peer.raw(chunk);
  closed_with(c);
  ASSERT_TRUE(c.crash().has_value());
  EXPECT_EQ(c.crash()->device, "d1");
  std::optional<msg::EngineMessage> m;
  ASSERT_EQ(seen.recv_for(1s, m), channel::Got::Value);
  EXPECT_EQ(std::get<msg::GraphApplied>(m->v).revision, 1u);
  m.reset();
  EXPECT_EQ(seen.recv_for(100ms, m), channel::Got::Disconnected);
}

TEST(ConnectionTest, StreamEndLeavesTheConnectionOpen) {
  Peer peer;
  auto c = peer.connect();
  peer.hello();
  peer.close_stream();
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(c.is_closed());
  auto sent = c.send(ping());
  ASSERT_FALSE(peer.next().empty());
  peer.reply(sent.id());
  EXPECT_TRUE(sent.wait().has_value());
}

TEST(ConnectionTest, ReplyThatNeverComesIsOnlyDrainedNotAnswered) {
  Peer peer;
  auto c = peer.connect();
  peer.hello();
  auto sent = c.send(ping());
  ASSERT_FALSE(peer.next().empty());
  EXPECT_FALSE(sent.poll(200ms).has_value());
  EXPECT_TRUE(c.drained());  // the reader handled everything the engine sent
  EXPECT_FALSE(c.answered({sent.id()}, false));
  EXPECT_TRUE(c.is_pending(sent.id()));
}

TEST(ConnectionTest, HangMidReplyKeepsTheCommandWaiting) {
  Peer peer;
  auto c = peer.connect();
  peer.hello();
  auto sent = c.send(ping());
  ASSERT_FALSE(peer.next().empty());
  const std::string reply = R"({"type":"reply","id":1,"error":null})";
  peer.raw(Peer::header(static_cast<std::uint32_t>(reply.size())) + reply.substr(0, 10));
  EXPECT_FALSE(sent.poll(200ms).has_value());
  EXPECT_FALSE(c.answered({1}, false));
  peer.raw(reply.substr(10));
  EXPECT_TRUE(sent.wait().has_value());
}

TEST(ConnectionTest, OversizedCommandIsRefusedBeforeSending) {
  Peer peer;
  auto c = peer.connect();
  peer.hello();
  msg::command::PeaksRead big;
  const std::string frame_overhead = R"({"type":"peaks.read","path":"","samplesPerPeak":0,"id":1})";
  big.path.assign(67108864 - frame_overhead.size() + 1, 'a');
  auto sent = c.send(msg::CommandBody{big});
  EXPECT_FALSE(sent.queued());
  EXPECT_EQ(sent.wait().error().to_string(), "A frame of 67108865 bytes is longer than 67108864.");
}

}  // namespace
}  // namespace velk::engine_host::connection
