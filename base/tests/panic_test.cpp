#include "velk/base/assert.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(Panic, AssertThrowsPanicWithTheFormattedSentenceAndPlace) {
  try {
    const int index = 4, length = 3;
    VELK_ASSERT(index < length, "insert index {} above length {}", index, length);
    FAIL() << "the assertion did not fire";
  } catch (const velk::Panic& p) {
    const std::string m = p.message();
    EXPECT_EQ(m.rfind("insert index 4 above length 3 (", 0), 0u) << m;
    EXPECT_NE(m.find("panic_test.cpp:"), std::string::npos) << m;
  }
}

TEST(Panic, HoldingAssertionDoesNothing) {
  EXPECT_NO_THROW(VELK_ASSERT(1 + 1 == 2, "arithmetic"));
}

TEST(Panic, PanicCarriesItsMessage) {
  EXPECT_THROW(velk::panic("row {} is missing", 12), velk::Panic);
  try {
    velk::panic("row {} is missing", 12);
  } catch (const velk::Panic& p) {
    EXPECT_STREQ(p.what(), "row 12 is missing");
  }
}
