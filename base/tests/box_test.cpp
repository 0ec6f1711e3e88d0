#include "velk/base/box.hpp"

#include <gtest/gtest.h>

#include <string>

using velk::base::Box;

TEST(Box, CopyIsDeep) {
  Box<std::string> a(std::string("rack"));
  Box<std::string> b = a;
  *b += "s";
  EXPECT_EQ(*a, "rack");
  EXPECT_EQ(*b, "racks");
  EXPECT_NE(a.get(), b.get());
}

TEST(Box, EmptyBoxesCompareAndCopy) {
  Box<int> empty;
  Box<int> copy = empty;
  EXPECT_FALSE(copy);
  EXPECT_EQ(empty, copy);
  EXPECT_NE(empty, Box<int>(0));
  EXPECT_EQ(Box<int>(4), Box<int>(4));
  copy = Box<int>(7);
  EXPECT_EQ(*copy, 7);
}
