#pragma once
// The real tool catalogue behind the servers' tool interface, as far as it
// goes without the application: the list follows a switch that stands for
// the engine status, and a call is checked against the available tools and
// parsed by the catalogue (a refusal is the tool's error result). Running an
// accepted call needs the application's tool connection, which is not part
// of these tests; such a call fails the worker.

#include <atomic>
#include <memory>

#include "http/wire.hpp"
#include "support/echo_tools.hpp"
#include "velk/base/assert.hpp"
#include "velk/mcp/args/tool.hpp"
#include "velk/mcp/definitions.hpp"
#include "velk/mcp/tool_connection.hpp"

namespace velk::mcp::testing {

class CatalogueConnection final : public ToolConnection {
 public:
  explicit CatalogueConnection(std::shared_ptr<std::atomic<bool>> plugins)
      : plugins_(std::move(plugins)) {}

  std::expected<boost::json::array, std::string> available_tools() override {
    return definitions(*plugins_);
  }

  boost::json::value call(std::string_view name, boost::json::object arguments) override {
    bool available = false;
    for (const auto& d : definitions(*plugins_))
      available = available || d.at("name").as_string() == name;
    if (!available) {
      return boost::json::object{
          {"error", {{"code", -32602}, {"message", "Tool " + std::string(name) + " not found"}}}};
    }
    auto json = model::json::parse(http::detail::write_json(arguments));
    VELK_ASSERT(json.has_value(), "the arguments did not read back");
    auto parsed = args::Tool::parse(name, *json);
    if (!parsed) return text_result(parsed.error(), true);
    velk::panic("running {} needs the application's tool connection", name);
  }

 private:
  std::shared_ptr<std::atomic<bool>> plugins_;
};

class CatalogueTools final : public AppTools {
 public:
  boost::json::array definitions() override { return mcp::definitions(*plugins); }
  std::unique_ptr<ToolConnection> connect(const Identity&) override {
    return std::make_unique<CatalogueConnection>(plugins);
  }
  std::shared_ptr<std::atomic<bool>> plugins = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace velk::mcp::testing
