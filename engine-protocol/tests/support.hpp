#pragma once
// Small helpers shared by the tests of this folder.

#include <gtest/gtest.h>

#include <string_view>
#include <velk/engine_protocol/json.hpp>

namespace velk::engine_protocol::testing {

// A value tree from JSON text that the test knows to be well formed.
inline boost::json::value J(std::string_view text) {
  auto v = json::parse_strict(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error());
  return v ? *v : boost::json::value();
}

// The refusal of a read, or "(accepted)" when it did not refuse.
template <class R>
std::string refusal(const R& r) {
  return r.has_value() ? std::string("(accepted)") : std::string(r.error());
}

}  // namespace velk::engine_protocol::testing
