#pragma once
// A small set of read-only tools behind the servers' tool interface, for
// driving the servers end to end: "echo" answers its text, "whoami" the
// identity its connection was made with, "wait" sleeps and records when it
// ran, "fail" fails as a tool does. Calls of a name that is not offered are
// answered as unknown tools, as the real connection does.

#include <atomic>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "velk/mcp/tool_connection.hpp"

namespace velk::mcp::testing {

inline boost::json::object tool_definition(std::string_view name, std::string_view description,
                                           boost::json::object properties) {
  boost::json::object schema{{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                             {"type", "object"},
                             {"properties", std::move(properties)}};
  return {{"name", name},
          {"title", name},
          {"description", description},
          {"inputSchema", std::move(schema)},
          {"annotations", {{"readOnlyHint", true}}}};
}

inline boost::json::value text_result(std::string text, bool is_error = false) {
  boost::json::object item{{"type", "text"}, {"text", std::move(text)}};
  boost::json::object result{{"content", boost::json::array{std::move(item)}}};
  if (is_error) result["isError"] = true;
  return result;
}

// When each "wait" call started and ended, in steady-clock microseconds.
struct CallLog {
  std::mutex mutex;
  std::vector<std::pair<std::int64_t, std::int64_t>> waits;
  std::atomic<int> connections_made = 0;
  std::atomic<int> calls = 0;
  std::atomic<int> changes_cleared = 0;
};

inline std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class EchoConnection final : public ToolConnection {
 public:
  EchoConnection(Identity who, std::shared_ptr<CallLog> log, boost::json::array tools)
      : who_(std::move(who)), log_(std::move(log)), tools_(std::move(tools)) {}

  std::expected<boost::json::array, std::string> available_tools() override { return tools_; }

  void clear_change_applied() override { ++log_->changes_cleared; }

  boost::json::value call(std::string_view name, boost::json::object args) override {
    ++log_->calls;
    bool offered = false;
    for (const auto& t : tools_) offered = offered || t.at("name").as_string() == name;
    if (!offered) {
      return boost::json::object{
          {"error", {{"code", -32602}, {"message", "Tool " + std::string(name) + " not found"}}}};
    }
    if (name == "echo") {
      const auto* text = args.if_contains("text");
      if (!text || !text->is_string()) {
        return text_result("Input validation error: Invalid arguments for tool echo: text", true);
      }
      return text_result(boost::json::serialize(boost::json::object{{"text", *text}}));
    }
    if (name == "whoami") {
      std::string client(model::schema::name(who_.client));
      std::string display = who_.name ? who_.name->to_string_lossy() : "";
      return text_result(boost::json::serialize(
          boost::json::object{{"client", client}, {"name", display}, {"args", args}}));
    }
    if (name == "wait") {
      const auto start = now_us();
      std::int64_t ms = 200;
      if (const auto* v = args.if_contains("ms"); v && v->is_int64()) ms = v->as_int64();
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      const auto end = now_us();
      std::lock_guard lock(log_->mutex);
      log_->waits.emplace_back(start, end);
      return text_result("{}");
    }
    return text_result("The tool failed on purpose.", true);
  }

 private:
  Identity who_;
  std::shared_ptr<CallLog> log_;
  boost::json::array tools_;
};

inline boost::json::array echo_definitions() {
  return {tool_definition("echo", "Answers its text.", {{"text", {{"type", "string"}}}}),
          tool_definition("whoami", "Answers the caller's identity.", {}),
          tool_definition("wait", "Waits a while.", {{"ms", {{"type", "integer"}}}}),
          tool_definition("fail", "Always fails.", {})};
}

class EchoTools final : public AppTools {
 public:
  explicit EchoTools(std::shared_ptr<CallLog> log = std::make_shared<CallLog>())
      : log_(std::move(log)) {}
  boost::json::array definitions() override { return echo_definitions(); }
  std::unique_ptr<ToolConnection> connect(const Identity& caller) override {
    ++log_->connections_made;
    return std::make_unique<EchoConnection>(caller, log_, echo_definitions());
  }
  const std::shared_ptr<CallLog>& log() const { return log_; }

 private:
  std::shared_ptr<CallLog> log_;
};

}  // namespace velk::mcp::testing
