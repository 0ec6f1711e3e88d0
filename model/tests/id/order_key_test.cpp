#include <gtest/gtest.h>

#include <string>

#include "velk/model/order.hpp"

namespace velk::model::order {
namespace {

TEST(OrderKey, AcceptsOnlyTheSegmentShape) {
  const std::string tail22(22, 'x');
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"a0V." + tail22, true},
      {"a0V." + std::string(22, '0'), true},
      {"a0." + tail22, false},                 // not longer than L = 2
      {"a10." + tail22, false},                // ends in the digit 0
      {"a0V." + std::string(21, 'x'), false},  // 21 after the dot
      {"a0V." + tail22 + "b00V." + tail22, true},
      {"a0V." + tail22 + "b00V.", false},
      {"Z0V." + tail22, true},   // Z gives L = 2
      {"Y0V." + tail22, false},  // Y gives L = 3
      {"0aV." + tail22, false},  // must start with a letter
      {"a0V" + tail22, false},   // no dot
      {"a0-V." + tail22, false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_order_key(c.text), c.ok);
  }
}

}  // namespace
}  // namespace velk::model::order
