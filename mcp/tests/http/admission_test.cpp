#include "velk/mcp/http/admission.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace velk::mcp::http {
namespace {

namespace bhttp = boost::beast::http;

std::optional<std::string> refusal(std::optional<std::string> host,
                                   std::optional<std::string> origin) {
  bhttp::fields headers;
  if (host) headers.insert(bhttp::field::host, *host);
  if (origin) headers.insert(bhttp::field::origin, *origin);
  auto answer = foreign(headers);
  if (!answer) return std::nullopt;
  EXPECT_EQ(answer->result_int(), 403);
  EXPECT_EQ((*answer)[bhttp::field::content_type], "application/json");
  return answer->body();
}

std::string body(std::string_view message) {
  return std::string(R"({"jsonrpc":"2.0","error":{"code":-32000,"message":")") +
         std::string(message) + R"("},"id":null})";
}

TEST(Foreign, AdmitsLoopbackHostsInEveryForm) {
  constexpr std::string_view hosts[] = {"localhost:3296", "127.0.0.1:9", "[::1]:80",
                                        "LOCALHOST",      "127.1",       "[0:0:0:0:0:0:0:1]",
                                        "localhost"};
  for (auto h : hosts) {
    SCOPED_TRACE(h);
    EXPECT_EQ(refusal(std::string(h), std::nullopt), std::nullopt);
    EXPECT_EQ(refusal(std::string(h), std::string("")), std::nullopt);
  }
}

TEST(Foreign, RefusesWithTheMessageOfTheFirstFailingCheck) {
  struct Case {
    std::optional<std::string> host, origin;
    std::string message;
  };
  const Case cases[] = {
      {std::nullopt, std::string("http://evil.example"), "Missing Host header"},
      {std::string(""), std::nullopt, "Missing Host header"},
      {std::string("local\x01host"), std::nullopt, "Missing Host header"},
      {std::string("localhost."), std::nullopt, "Invalid Host: localhost."},
      {std::string("Evil.Example.COM:8080"), std::nullopt, "Invalid Host: evil.example.com"},
      {std::string("evil.example"), std::string("http://evil.example"),
       "Invalid Host: evil.example"},
      {std::string("local host"), std::nullopt, "Invalid Host header: local host"},
      {std::string("localhost"), std::string("null"), "Invalid Origin header: null"},
      {std::string("localhost"), std::string("file:///home/a.html"),
       "Invalid Origin header: file:///home/a.html"},
      {std::string("localhost"), std::string("https://Evil.example:444"),
       "Invalid Origin: evil.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(refusal(c.host, c.origin), body(c.message));
  }
}

TEST(Foreign, AdmitsLoopbackOriginsWhateverSchemeAndPort) {
  constexpr std::string_view origins[] = {"http://localhost:5173", "https://127.0.0.1",
                                          "http://[::1]:1"};
  for (auto o : origins) {
    SCOPED_TRACE(o);
    EXPECT_EQ(refusal(std::string("127.0.0.1"), std::string(o)), std::nullopt);
  }
  // An Origin that is no visible text counts as absent.
  EXPECT_EQ(refusal(std::string("127.0.0.1"), std::string("http://\x7f")), std::nullopt);
}

TEST(Loopback, IsExactlyTheThreeNames) {
  EXPECT_TRUE(loopback("localhost"));
  EXPECT_TRUE(loopback("127.0.0.1"));
  EXPECT_TRUE(loopback("[::1]"));
  EXPECT_FALSE(loopback("LOCALHOST"));
  EXPECT_FALSE(loopback("::1"));
  EXPECT_FALSE(loopback("127.0.0.2"));
  EXPECT_FALSE(loopback(""));
}

TEST(ErrorAnswer, IsACompactJsonRpcErrorWithNullId) {
  auto res = error(404, -32001, "Session not found");
  EXPECT_EQ(res.result_int(), 404);
  EXPECT_EQ(res.body(),
            R"({"jsonrpc":"2.0","error":{"code":-32001,"message":"Session not found"},"id":null})");
  EXPECT_EQ(res[bhttp::field::content_type], "application/json");
}

}  // namespace
}  // namespace velk::mcp::http
