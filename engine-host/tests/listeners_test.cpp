#include "velk/engine_host/listeners.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace velk::engine_host::listeners {
namespace {

using namespace std::chrono_literals;

TEST(ListenersTest, SubscriberThatReturnsFalseIsCalledOnceAndOthersStillRun) {
  Listeners<int> list;
  std::vector<std::string> calls;
  list.add([&](const int& v) {
    calls.push_back("a" + std::to_string(v));
    return true;
  });
  list.add([&](const int& v) {
    calls.push_back("b" + std::to_string(v));
    return false;
  });
  list.add([&](const int& v) {
    calls.push_back("c" + std::to_string(v));
    return true;
  });
  list.send(1);
  list.send(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2"}));
}

TEST(ListenersTest, ChannelSubscriberGoesWithItsReceiver) {
  Listeners<int> list;
  int wakes = 0;
  std::optional<channel::Receiver<int>> receiver = list.subscribe_with([&] { ++wakes; });
  int others = 0;
  list.on([&](const int&) { ++others; });
  list.send(7);
  std::optional<int> got;
  ASSERT_EQ(receiver->try_recv(got), channel::Got::Value);
  EXPECT_EQ(*got, 7);
  receiver.reset();
  list.send(8);  // removes the channel subscriber
  list.send(9);
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(others, 3);
}

TEST(ListenersTest, ClosedListDropsNewSubscribersAndSendsNothing) {
  Listeners<int> list;
  int calls = 0;
  list.on([&](const int&) { ++calls; });
  list.close();
  list.send(1);
  list.on([&](const int&) { ++calls; });
  auto receiver = list.subscribe_with();
  list.send(2);
  EXPECT_EQ(calls, 0);
  std::optional<int> got;
  EXPECT_EQ(receiver.recv_for(0ms, got), channel::Got::Disconnected);
  EXPECT_TRUE(list.is_closed());
}

}  // namespace
}  // namespace velk::engine_host::listeners
