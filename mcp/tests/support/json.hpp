#pragma once
// JSON literals for the tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "velk/model/json.hpp"

namespace velk::mcp::testing {

inline model::json::Json js(std::string_view text) {
  auto v = model::json::parse(text);
  if (!v) {
    ADD_FAILURE() << "bad JSON literal " << text << ": " << v.error();
    return model::json::Json();
  }
  return std::move(*v);
}

inline std::string write(const model::json::Json& v) { return v.write(); }

}  // namespace velk::mcp::testing
