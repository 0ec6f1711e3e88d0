#include "velk/base/mailbox.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using velk::base::Mailbox;
using namespace std::chrono_literals;

TEST(Mailbox, DeliversInOrderAcrossThreads) {
  Mailbox<int> box;
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(box.push(i));
  });
  for (int i = 0; i < 1000; ++i) {
    auto m = box.pop();
    ASSERT_TRUE(m);
    ASSERT_EQ(*m, i);
  }
  producer.join();
}

TEST(Mailbox, CloseWakesAWaitingReceiver) {
  Mailbox<std::string> box;
  std::optional<std::string> got = std::string("unset");
  std::thread receiver([&] { got = box.pop(); });
  std::this_thread::sleep_for(20ms);  // let it wait; the test is correct without this too
  box.close();
  receiver.join();
  EXPECT_FALSE(got.has_value());
}

TEST(Mailbox, ClosedMailboxRefusesPushesButDrainsWhatItHolds) {
  Mailbox<int> box;
  box.push(1);
  box.push(2);
  box.close();
  EXPECT_TRUE(box.is_closed());
  EXPECT_FALSE(box.push(3));
  EXPECT_EQ(box.pop(), 1);
  EXPECT_EQ(box.try_pop(), 2);
  EXPECT_FALSE(box.pop().has_value());
}

TEST(Mailbox, PopForGivesNothingWhenNoMessageComes) {
  Mailbox<int> box;
  EXPECT_FALSE(box.pop_for(5ms).has_value());
  box.push(7);
  EXPECT_EQ(box.pop_for(5ms), 7);
}
