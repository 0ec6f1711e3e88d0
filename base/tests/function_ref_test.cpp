#include "velk/base/function_ref.hpp"

#include <gtest/gtest.h>

using velk::FunctionRef;

namespace {

int run_until_stop(FunctionRef<bool()> should_stop) {
  int steps = 0;
  while (!should_stop()) ++steps;
  return steps;
}

int twice(FunctionRef<int(int)> f, int x) { return f(f(x)); }

int add_one(int x) { return x + 1; }

}  // namespace

TEST(FunctionRef, CallsLambdasWithStateAndPlainFunctions) {
  int calls = 0;
  EXPECT_EQ(run_until_stop([&] { return ++calls > 3; }), 3);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(twice(add_one, 1), 3);
  const auto times3 = [](int x) { return x * 3; };
  EXPECT_EQ(twice(times3, 2), 18);
}
