#pragma once
// Small helpers of the decoding tests: parsed JSON and issue counts.

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "velk/model/decode/dec.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::decode::test {

inline Json parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : Json();
}

// Issue counts by kind.
struct Counts {
  std::size_t soft = 0, rule = 0, failed = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "{soft " << c.soft << ", rule " << c.rule << ", failed " << c.failed << "}";
  }
};

inline Counts counts(const Dec& d) {
  Counts c;
  for (const Issue& i : d.issues) {
    if (i.failed) {
      ++c.failed;
    } else if (i.rule) {
      ++c.rule;
    } else {
      ++c.soft;
    }
  }
  return c;
}

}  // namespace velk::model::decode::test
