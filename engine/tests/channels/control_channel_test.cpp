#include "velk/engine/channels/control_channel.hpp"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "channels/socket_pair.hpp"
#include "velk/base/diagnostics.hpp"
#include "velk/base/mailbox.hpp"
#include "velk/engine/protocol/frame.hpp"

namespace velk::engine {
namespace {

using namespace std::chrono_literals;

using testing::SocketPair;

std::string framed(std::string_view text) {
  const auto block = protocol::frame(text);
  return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// Stands for the message thread: posted calls wait here until the test runs
// them, one at a time, in the order posted.
struct MessageThread {
  base::Mailbox<std::function<void()>> calls;
  std::vector<std::string> frames;
  int closedCalls = 0;

  ControlChannel::Post post() {
    return [this](std::function<void()> call) { calls.push(std::move(call)); };
  }
  ControlChannel::FrameCallback onFrame() {
    return [this](const juce::MemoryBlock& payload) {
      frames.emplace_back(static_cast<const char*>(payload.getData()), payload.getSize());
    };
  }
  ControlChannel::ClosedCallback onClosed() {
    return [this] { ++closedCalls; };
  }
  // Runs posted calls until `done` holds.
  template <class Done>
  void runUntil(Done done) {
    while (!done()) {
      auto call = calls.pop_for(10s);
      ASSERT_TRUE(call.has_value()) << "the channel posted nothing more";
      (*call)();
    }
  }
  void runQueued() {
    while (auto call = calls.try_pop()) (*call)();
  }
};

template <class Flag>
void waitFor(Flag flag) {
  for (int i = 0; i < 10000 && !flag(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(flag());
}

TEST(ControlChannel, ReassemblesFramesSplitAcrossWrites) {
  SocketPair pair;
  MessageThread loop;
  ControlChannel channel(pair.engine, loop.post());
  channel.start(loop.onFrame(), loop.onClosed());
  const std::string stream = framed(R"({"type":"ping","id":1})") + framed("") + framed("[2]");
  for (const char byte : stream) {
    pair.appWrites(std::string_view(&byte, 1));
    std::this_thread::yield();
  }
  loop.runUntil([&] { return loop.frames.size() == 3; });
  EXPECT_EQ(loop.frames, (std::vector<std::string>{R"({"type":"ping","id":1})", "", "[2]"}));
  EXPECT_FALSE(channel.closed());
}

TEST(ControlChannel, EndOfStreamSetsTheClosedFlagAndCallsClosedOnce) {
  SocketPair pair;
  MessageThread loop;
  ControlChannel channel(pair.engine, loop.post());
  channel.start(loop.onFrame(), loop.onClosed());
  pair.appWrites(framed("a"));
  loop.runUntil([&] { return loop.frames.size() == 1; });
  pair.closeApp();
  loop.runUntil([&] { return loop.closedCalls == 1; });
  EXPECT_TRUE(channel.closed());
  loop.runQueued();
  EXPECT_EQ(loop.closedCalls, 1);
}

TEST(ControlChannel, DropsFramesStillQueuedWhenTheConnectionEnds) {
  SocketPair pair;
  MessageThread loop;
  ControlChannel channel(pair.engine, loop.post());
  channel.start(loop.onFrame(), loop.onClosed());
  pair.appWrites(framed("1") + framed("2") + framed("3"));
  pair.closeApp();
  waitFor([&] { return channel.closed(); });
  loop.runUntil([&] { return loop.closedCalls == 1; });
  EXPECT_TRUE(loop.frames.empty());
}

TEST(ControlChannel, AHeaderAboveTheLimitClosesWithoutDeliveringTheReadItCameIn) {
  SocketPair pair;
  MessageThread loop;
  ControlChannel channel(pair.engine, loop.post());
  channel.start(loop.onFrame(), loop.onClosed());
  pair.appWrites(framed("before"));
  loop.runUntil([&] { return loop.frames.size() == 1; });
  pair.appWrites(framed("same read") + std::string("\x01\x00\x00\x04", 4));
  loop.runUntil([&] { return loop.closedCalls == 1; });
  EXPECT_EQ(loop.frames, std::vector<std::string>{"before"});
  EXPECT_TRUE(channel.closed());
}

TEST(ControlChannel, DestroyingItWhileTheReaderWaitsPostsNoClosedCall) {
  SocketPair pair;
  MessageThread loop;
  {
    ControlChannel channel(pair.engine, loop.post());
    channel.start(loop.onFrame(), loop.onClosed());
    pair.appWrites(framed("x"));
    loop.runUntil([&] { return loop.frames.size() == 1; });
  }
  loop.runQueued();
  EXPECT_EQ(loop.closedCalls, 0);
}

TEST(ControlChannel, CallsPostedBeforeDestructionDoNothingAfterIt) {
  SocketPair pair;
  MessageThread loop;
  {
    ControlChannel channel(pair.engine, loop.post());
    channel.start(loop.onFrame(), loop.onClosed());
    pair.appWrites(framed("late"));
    waitFor([&] { return loop.calls.size() == 1; });
  }
  loop.runQueued();
  EXPECT_TRUE(loop.frames.empty());
}

TEST(ControlChannel, MessagesFromTwoThreadsArriveAsWholeFrames) {
  SocketPair pair;
  MessageThread loop;
  ControlChannel channel(pair.engine, loop.post());
  constexpr int kEach = 300;
  std::vector<std::thread> senders;
  for (int t = 0; t < 2; ++t) {
    senders.emplace_back([&channel, t] {
      for (int i = 0; i < kEach; ++i) {
        channel.send(protocol::ErrorEvent{
            .code = "busy",
            .message = std::string(3000, static_cast<char>('a' + t)),
            .target = protocol::ErrorTarget{.kind = protocol::TargetKind::Device,
                                            .id = std::to_string(i)}});
      }
    });
  }
  protocol::FrameReader frames;
  std::vector<char> buffer(4096);
  int seen[2] = {0, 0};
  while (seen[0] + seen[1] < 2 * kEach) {
    const ssize_t n = ::read(pair.app, buffer.data(), buffer.size());
    ASSERT_GT(n, 0);
    ASSERT_TRUE(frames.push(buffer.data(), static_cast<std::size_t>(n)).has_value());
    juce::MemoryBlock payload;
    while (frames.next(payload)) {
      protocol::Message message;
      const auto result = protocol::decode(payload, message);
      ASSERT_TRUE(result.has_value()) << result.error().message();
      const auto& event = std::get<protocol::ErrorEvent>(message);
      const int t = event.message[0] - 'a';
      EXPECT_EQ(event.target->id, std::to_string(seen[t]));
      ++seen[t];
    }
  }
  for (auto& s : senders) s.join();
  EXPECT_FALSE(channel.broken());
}

TEST(ControlChannel, SendingAfterTheAppHasGoneReturns) {
  SocketPair pair;
  MessageThread loop;
  ControlChannel channel(pair.engine, loop.post());
  pair.closeApp();
  channel.send(protocol::Hello{.protocol = 5, .engineVersion = "0.1.0"});
  channel.send(protocol::Hello{.protocol = 5, .engineVersion = "0.1.0"});
  // Each frame failed before its first byte: nothing was cut off.
  EXPECT_FALSE(channel.broken());
}

TEST(ControlChannel, RunsCallbacksOnTheJuceMessageThread) {
  juce::ScopedJuceInitialiser_GUI juce;
  auto* manager = juce::MessageManager::getInstance();
  manager->setCurrentThreadAsMessageThread();
  SocketPair pair;
  std::vector<std::string> frames;
  bool closed = false;
  bool onMessageThread = true;
  {
    ControlChannel channel(pair.engine);
    channel.start(
        [&](const juce::MemoryBlock& payload) {
          onMessageThread = onMessageThread && manager->isThisTheMessageThread();
          frames.emplace_back(static_cast<const char*>(payload.getData()), payload.getSize());
        },
        [&] {
          onMessageThread = onMessageThread && manager->isThisTheMessageThread();
          closed = true;
        });
    pair.appWrites(framed("one") + framed("two"));
    for (int i = 0; i < 1000 && frames.size() < 2; ++i) manager->runDispatchLoopUntil(10);
    pair.closeApp();
    for (int i = 0; i < 1000 && !closed; ++i) manager->runDispatchLoopUntil(10);
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(frames, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(onMessageThread);
}

TEST(ControlChannelDeathTest, EndsTheProcessWhenNotDestroyedInTimeAfterClosing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        base::diagnostics::set_program(base::diagnostics::Program::Engine);
        SocketPair pair;
        auto channel = std::make_unique<ControlChannel>(pair.engine, [](std::function<void()>) {});
        channel->start([](const juce::MemoryBlock&) {}, [] {});
        pair.closeApp();
        for (;;) ::pause();
      },
      ::testing::ExitedWithCode(0),
      "velk-engine: the app closed the control channel, and the engine did not stop in time\\.");
}

}  // namespace
}  // namespace velk::engine
