#include "velk/mcp/definitions.hpp"

#include <boost/json/parse.hpp>

#include "velk/mcp/args/tool.hpp"

namespace velk::mcp {

boost::json::array definitions(bool plugins_usable) {
  boost::json::array out;
  for (const auto& definition : args::Tool::definitions()) {
    // The model's writer keeps the member order and the numbers' own form;
    // the wire writer keeps both again.
    boost::json::value wire = boost::json::parse(definition.write());
    const auto& name = wire.as_object().at("name").as_string();
    if (!plugins_usable && (name == "list_plugins" || name == "add_device")) continue;
    out.push_back(std::move(wire));
  }
  return out;
}

}  // namespace velk::mcp
