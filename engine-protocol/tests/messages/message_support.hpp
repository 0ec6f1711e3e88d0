#pragma once
// Helpers of the message tests: decode a message of a known type, or compare
// the refusals of a table of texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <velk/engine_protocol/messages/engine_message.hpp>

#include "support.hpp"

namespace velk::engine_protocol::testing {

// The body of a message that must decode as `T`.
template <class T>
T decoded(std::string_view text) {
  auto m = messages::decode_engine_message(text);
  EXPECT_TRUE(m.has_value()) << text << ": " << (m ? "" : m.error());
  if (!m) return T{};
  EXPECT_TRUE(std::holds_alternative<T>(m->v)) << text;
  return std::holds_alternative<T>(m->v) ? std::get<T>(m->v) : T{};
}

struct RefusalCase {
  std::string in;
  std::string error;
};

inline void expect_refusals(const std::vector<RefusalCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(messages::decode_engine_message(c.in)), c.error);
  }
}

}  // namespace velk::engine_protocol::testing
