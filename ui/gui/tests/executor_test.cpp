#include "velk/gui/executor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "velk/gui/testing/manual_clock.hpp"

namespace {

using namespace std::chrono_literals;
using velk::gui::ForegroundExecutor;
using velk::gui::testing::ManualClock;

TEST(ForegroundExecutor, TimersFireWhenTheClockReachesThemInDueThenSchedulingOrder) {
  ManualClock clock;
  ForegroundExecutor ex(clock);
  std::vector<std::string> log;
  ex.schedule_after(20ms, [&] { log.push_back("b 20"); });
  ex.schedule_after(10ms, [&] { log.push_back("a 10"); });
  ex.schedule_after(20ms, [&] { log.push_back("c 20"); });
  auto cancelled = ex.schedule_after(15ms, [&] { log.push_back("cancelled"); });
  ex.cancel(cancelled);
  ex.run_until_parked();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(ex.next_deadline(), std::chrono::nanoseconds(10ms));
  clock.advance(19ms);
  ex.run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"a 10"}));
  clock.advance(1ms);
  ex.run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"a 10", "b 20", "c 20"}));
  EXPECT_FALSE(ex.next_deadline().has_value());
}

TEST(ForegroundExecutor, PostsFromOtherThreadsRunOnTheDrivingThreadInOrderAndWakeTheLoop) {
  ManualClock clock;
  ForegroundExecutor ex(clock);
  std::atomic<int> wakes = 0;
  ex.set_waker([&] { ++wakes; });
  std::vector<int> seen;
  std::thread::id ran_on;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i)
      ex.post([&, i] {
        seen.push_back(i);
        ran_on = std::this_thread::get_id();
      });
  });
  poster.join();
  EXPECT_EQ(wakes.load(), 100);
  ex.run_until_parked();
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

}  // namespace
