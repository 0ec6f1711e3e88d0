#include "http/wire.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace velk::mcp::http::detail {
namespace {

TEST(WireJson, WritesCompactlyWithShortestNumbers) {
  struct Case {
    std::string_view in, out;
  };
  constexpr Case cases[] = {
      {R"({"maximum":0.8,"minimum":0.015625,"n":-3,"u":18446744073709551615})",
       R"({"maximum":0.8,"minimum":0.015625,"n":-3,"u":18446744073709551615})"},
      {R"([ 1e21 , 1.5e-7, 2.0 ])", R"([1e+21,1.5e-07,2])"},
      {R"({"a":{"b":[[],{}],"c":null},"d":"\u0001\"\\é"})",
       R"({"a":{"b":[[],{}],"c":null},"d":"\u0001\"\\é"})"},
      {R"([true,false,{"":""}])", R"([true,false,{"":""}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(write_json(boost::json::parse(c.in)), c.out);
  }
}

}  // namespace
}  // namespace velk::mcp::http::detail
