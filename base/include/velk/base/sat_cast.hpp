#pragma once
// sat_cast<Int>(double): float to integer conversion that saturates, as the
// stored formats require ("clamped at 0", "stored as 255"). Out-of-range
// conversion is undefined behaviour in C++; this never is. NaN becomes 0;
// other values truncate toward zero and clamp to the integer's range.

#include <cmath>
#include <concepts>
#include <limits>

namespace velk::base {

template <std::integral Int>
constexpr Int sat_cast(double x) noexcept {
  using L = std::numeric_limits<Int>;
  if (x != x) return 0;  // NaN
  // 2^digits is exactly representable and is one above the largest value.
  constexpr double kAboveMax = static_cast<double>(L::max() / 2 + 1) * 2.0;
  constexpr double kMin = static_cast<double>(L::min());  // 0 or -2^digits, exact
  if (x >= kAboveMax) return L::max();
  if (x <= kMin) return L::min();
  return static_cast<Int>(x);
}

}  // namespace velk::base

namespace velk {
using base::sat_cast;
}
