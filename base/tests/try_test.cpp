#include "velk/base/try.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>

namespace {

std::expected<int, std::string> parse_digit(char c) {
  if (c < '0' || c > '9') return std::unexpected(std::string("Not a digit."));
  return c - '0';
}

std::expected<void, std::string> check_even(int v) {
  if (v % 2) return std::unexpected(std::string("Odd."));
  return {};
}

std::expected<int, std::string> sum_even_digits(char a, char b) {
  VELK_TRY(const int x, parse_digit(a));
  VELK_TRY(const int y, parse_digit(b));
  VELK_TRY_VOID(check_even(x + y));
  return x + y;
}

}  // namespace

TEST(Try, ReturnsTheFirstErrorOrTheValue) {
  EXPECT_EQ(sum_even_digits('3', '5'), 8);
  EXPECT_EQ(sum_even_digits('x', '5').error(), "Not a digit.");
  EXPECT_EQ(sum_even_digits('3', 'y').error(), "Not a digit.");
  EXPECT_EQ(sum_even_digits('3', '4').error(), "Odd.");
}
