#include "velk/mcp/http/reply.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace velk::mcp::http {
namespace {

namespace json = boost::json;

TEST(Reply, ToolAnswersBecomeResults) {
  struct Case {
    std::string_view answer, result;
  };
  constexpr Case cases[] = {
      {R"({"content":[{"type":"text","text":"{\"a\":1}"}]})",
       R"({"content":[{"type":"text","text":"{\"a\":1}"}]})"},
      {R"({"isError":true,"content":[{"type":"text","text":"No clip has ID \"x\"."}]})",
       R"({"content":[{"type":"text","text":"No clip has ID \"x\"."}],"isError":true})"},
      {R"({"isError":false,"content":[]})", R"({"content":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto r = reply(json::parse(c.answer));
    ASSERT_TRUE(std::holds_alternative<json::object>(r));
    EXPECT_EQ(json::serialize(std::get<json::object>(r)), c.result);
  }
}

TEST(Reply, ErrorsOfTheAnswer) {
  struct Case {
    std::string_view answer;
    std::int64_t code;
    std::string_view message;
  };
  constexpr Case cases[] = {
      {R"({"error":{"code":-32602,"message":"Tool play not found"}})", -32602,
       "Tool play not found"},
      {R"({"error":{"code":1,"message":7}})", -32602, ""},
      {R"({"error":"nope"})", -32602, ""},
      {R"({"text":"x"})", -32603, ""},
      {R"({"content":"x"})", -32603, ""},
      {R"({"content":[],"resultType":"partial"})", -32603, ""},
      {R"([1])", -32603, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto r = reply(json::parse(c.answer));
    ASSERT_TRUE(std::holds_alternative<RpcError>(r));
    EXPECT_EQ(std::get<RpcError>(r).code, c.code);
    if (c.code == -32602) {
      EXPECT_EQ(std::get<RpcError>(r).message, c.message);
    }
    EXPECT_TRUE(std::get<RpcError>(r).data.is_null());
  }
}

}  // namespace
}  // namespace velk::mcp::http
