#include "velk/mcp/http/handler.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "support/echo_tools.hpp"

namespace velk::mcp::http {
namespace {

namespace json = boost::json;

json::object params(std::string_view text) { return json::parse(text).as_object(); }

TEST(Handler, NegotiatesTheProtocolVersion) {
  struct Case {
    std::string_view asked, granted;
  };
  constexpr Case cases[] = {{"2025-06-18", "2025-06-18"}, {"2024-11-05", "2024-11-05"},
                            {"2025-03-26", "2025-03-26"}, {"2026-07-28", "2025-11-25"},
                            {"2023-01-01", "2025-11-25"}, {"latest", "2025-11-25"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    Handler h(std::make_shared<testing::EchoTools>());
    auto step = h.handle_request("initialize", json::object{{"protocolVersion", c.asked}});
    ASSERT_TRUE(std::holds_alternative<json::object>(step));
    EXPECT_EQ(std::get<json::object>(step).at("protocolVersion").as_string(), c.granted);
  }
}

TEST(Handler, DefaultAnswersOfAToolsOnlyServer) {
  Handler h(std::make_shared<testing::EchoTools>());
  (void)h.handle_request("initialize", params(R"({"clientInfo":{"name":"x"}})"));
  struct Case {
    std::string_view method, answer;
  };
  constexpr Case cases[] = {
      {"ping", "{}"},
      {"prompts/list", R"({"prompts":[]})"},
      {"resources/list", R"({"resources":[]})"},
      {"resources/templates/list", R"({"resourceTemplates":[]})"},
      {"completion/complete", R"({"completion":{"values":[]}})"},
      {"resources/read", "-32601 resources/read"},
      {"logging/setLevel", "-32601 logging/setLevel"},
      {"no/such/method", "-32601 no/such/method"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    auto step = h.handle_request(c.method, {});
    if (auto* e = std::get_if<RpcError>(&step)) {
      EXPECT_EQ(std::to_string(e->code) + " " + e->message, c.answer);
      EXPECT_TRUE(e->data.is_null());
    } else {
      EXPECT_EQ(json::serialize(std::get<json::object>(step)), c.answer);
    }
  }
}

TEST(Handler, ToolsListIgnoresTheCursorAndSendsNoNextCursor) {
  Handler h(std::make_shared<testing::EchoTools>());
  (void)h.handle_request("initialize", {});
  auto step = h.handle_request("tools/list", params(R"({"cursor":"abc"})"));
  const auto& result = std::get<json::object>(step);
  EXPECT_EQ(result.size(), 1u);
  EXPECT_EQ(result.at("tools").as_array().size(), testing::echo_definitions().size());
}

TEST(Handler, MetaChecksBeforeTheHandler) {
  Handler fresh(std::make_shared<testing::EchoTools>());
  // A session without "initialize" must name both keys.
  auto missing = fresh.handle_request("tools/list", {});
  ASSERT_TRUE(std::holds_alternative<RpcError>(missing));
  EXPECT_EQ(std::get<RpcError>(missing).code, -32602);
  EXPECT_EQ(std::get<RpcError>(missing).message,
            "request _meta is missing or has malformed required fields: "
            "io.modelcontextprotocol/protocolVersion, io.modelcontextprotocol/clientCapabilities");
  const auto meta = params(R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-11-25",)"
                           R"("io.modelcontextprotocol/clientCapabilities":{}}})");
  EXPECT_TRUE(std::holds_alternative<json::object>(fresh.handle_request("tools/list", meta)));
  // ping admitted through "_meta" alone is not answered.
  auto ping = fresh.handle_request("ping", meta);
  ASSERT_TRUE(std::holds_alternative<RpcError>(ping));
  EXPECT_EQ(std::get<RpcError>(ping).message, "ping");
  // A call admitted so runs with an empty client name.
  auto call = fresh.handle_request("tools/call", meta);
  ASSERT_TRUE(std::holds_alternative<RpcError>(call));  // no tool name
  json::object with_name = meta;
  with_name["name"] = "whoami";
  auto step = fresh.handle_request("tools/call", with_name);
  ASSERT_TRUE(std::holds_alternative<Handler::Call>(step));
  EXPECT_EQ(std::get<Handler::Call>(step).caller.name, "");
  EXPECT_TRUE(std::get<Handler::Call>(step).arguments.empty());

  Handler h(std::make_shared<testing::EchoTools>());
  (void)h.handle_request("initialize", {});
  auto old = h.handle_request(
      "tools/list",
      params(R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}})"));
  ASSERT_TRUE(std::holds_alternative<RpcError>(old));
  const auto& e = std::get<RpcError>(old);
  EXPECT_EQ(e.code, -32022);
  EXPECT_EQ(e.message, "Unsupported protocol version");
  EXPECT_EQ(
      json::serialize(e.data),
      R"({"requested":"2026-07-28","supported":["2025-11-25","2025-06-18","2025-03-26","2024-11-05"]})");
}

TEST(Handler, FirstCallFixesTheSessionsIdentityAndConnection) {
  auto tools = std::make_shared<testing::EchoTools>();
  Handler h(tools);
  (void)h.handle_request("initialize",
                         params(R"({"clientInfo":{"name":"claude-code","title":" Claude "}})"));
  auto step = h.handle_request("tools/call", params(R"({"name":"whoami"})"));
  auto answer = h.run_call(std::get<Handler::Call>(step));
  const auto& result = std::get<json::object>(answer);
  const auto text = result.at("content").as_array()[0].at("text").as_string();
  EXPECT_EQ(json::parse(text), json::parse(R"({"client":"claude","name":"Claude","args":{}})"));
  // A failing tool is a result with isError, and the session goes on.
  auto failed = h.run_call(
      std::get<Handler::Call>(h.handle_request("tools/call", params(R"({"name":"fail"})"))));
  EXPECT_TRUE(std::get<json::object>(failed).at("isError").as_bool());
  auto unknown = h.run_call(
      std::get<Handler::Call>(h.handle_request("tools/call", params(R"({"name":"play"})"))));
  EXPECT_EQ(std::get<RpcError>(unknown).code, -32602);
  EXPECT_EQ(std::get<RpcError>(unknown).message, "Tool play not found");
  EXPECT_EQ(tools->log()->connections_made.load(), 1);
}

}  // namespace
}  // namespace velk::mcp::http
