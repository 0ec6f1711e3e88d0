#include "velk/base/guarded.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using velk::base::Guarded;

TEST(Guarded, ConcurrentUpdatesThroughTheLockAreNotLost) {
  Guarded<std::vector<int>> g;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&g, t] {
      for (int i = 0; i < 1000; ++i) g.lock()->push_back(t);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(g.lock()->size(), 4000u);
  EXPECT_EQ(g.with([](std::vector<int>& v) { return v.size(); }), 4000u);
}

TEST(Guarded, ValueStaysUsableAfterAHolderThrows) {
  Guarded<int> g(5);
  EXPECT_THROW(g.with([](int& v) {
    v = 6;
    throw std::runtime_error("failed holder");
  }),
               std::runtime_error);
  EXPECT_EQ(*g.lock(), 6);
}
