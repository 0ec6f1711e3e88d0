#include "velk/base/sat_cast.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using velk::sat_cast;

TEST(SatCast, SaturatesTruncatesAndMapsNanToZero) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double in;
    std::uint8_t u8;
    std::int32_t i32;
    std::uint64_t u64;
    std::int64_t i64;
  };
  const Case cases[] = {
      {0.0, 0, 0, 0, 0},
      {-0.0, 0, 0, 0, 0},
      {nan, 0, 0, 0, 0},
      {-nan, 0, 0, 0, 0},
      {inf, 255, INT32_MAX, UINT64_MAX, INT64_MAX},
      {-inf, 0, INT32_MIN, 0, INT64_MIN},
      {255.9, 255, 255, 255, 255},
      {256.0, 255, 256, 256, 256},
      {-1.5, 0, -1, 0, -1},
      {2.9, 2, 2, 2, 2},
      {2147483647.5, 255, INT32_MAX, 2147483647, 2147483647},
      {2147483648.0, 255, INT32_MAX, 2147483648ULL, 2147483648LL},
      {-2147483649.0, 0, INT32_MIN, 0, -2147483649LL},
      {9223372036854775808.0, 255, INT32_MAX, 9223372036854775808ULL, INT64_MAX},
      {18446744073709551616.0, 255, INT32_MAX, UINT64_MAX, INT64_MAX},
      {-9223372036854775808.0, 0, INT32_MIN, 0, INT64_MIN},
      {1e300, 255, INT32_MAX, UINT64_MAX, INT64_MAX},
      {5e-324, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(sat_cast<std::uint8_t>(c.in), c.u8);
    EXPECT_EQ(sat_cast<std::int32_t>(c.in), c.i32);
    EXPECT_EQ(sat_cast<std::uint64_t>(c.in), c.u64);
    EXPECT_EQ(sat_cast<std::int64_t>(c.in), c.i64);
  }
}

TEST(SatCast, IsUsableAtCompileTime) {
  static_assert(sat_cast<std::uint16_t>(70000.0) == 65535);
  static_assert(sat_cast<std::int8_t>(-200.0) == -128);
}
