// The tool definitions and the parsing of a call.

#include "velk/mcp/args/tool.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "velk/mcp/args/refine.hpp"
#include "velk/mcp/validation.hpp"

namespace velk::mcp::args {

namespace {

using model::json::Json;
using model::json::Text;

struct Ops {
  Json (*schema)();
  std::expected<ToolArgs, std::string> (*decode)(Json);
};

template <std::size_t I>
std::expected<ToolArgs, std::string> decode_as(Json v) {
  using Record = std::variant_alternative_t<I, ToolArgs>;
  auto r = Record::decode(std::move(v));
  if (!r) return std::unexpected(std::move(r.error()));
  return ToolArgs(std::in_place_index<I>, std::move(*r));
}

template <std::size_t... I>
constexpr std::array<Ops, sizeof...(I)> make_ops(std::index_sequence<I...>) {
  return {Ops{&std::variant_alternative_t<I, ToolArgs>::schema, &decode_as<I>}...};
}

constexpr auto kOps = make_ops(std::make_index_sequence<kToolCount>());

// The catalogue position of a name, compared byte for byte.
std::optional<std::size_t> find(std::string_view name) {
  const auto entries = catalogue();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name.size() == name.size() && entries[i].name == name) return i;
  }
  return std::nullopt;
}

Json string(std::string_view s) { return Json(Text::from(s)); }

// Sentences that keep the cross-field rules from running: a missing field, a
// value of a wrong kind or outside an enum.
bool blocks_rules(const std::vector<std::string>& sentences) {
  for (const auto& s : sentences) {
    if (s.find("Invalid input: expected") != std::string::npos ||
        s.find("Invalid option:") != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<Json> Tool::definitions() {
  std::vector<Json> out;
  out.reserve(kToolCount);
  const auto entries = catalogue();
  for (std::size_t i = 0; i < kToolCount; ++i) {
    Json schema = kOps[i].schema();
    auto& members = *schema.as_object_mut();
    bool replaced = false;
    for (auto& [key, value] : members) {
      if (key.is("$schema")) {
        value = string(kSchemaDialect);
        replaced = true;
      }
    }
    if (!replaced) members.emplace_back(Text::from("$schema"), string(kSchemaDialect));
    out.push_back(Json::obj({
        {"name", string(entries[i].name)},
        {"title", string(entries[i].title)},
        {"description", string(entries[i].description)},
        {"inputSchema", std::move(schema)},
        {"annotations", Json::obj({{"readOnlyHint", Json(entries[i].read_only)},
                                   {"destructiveHint", Json(false)},
                                   {"openWorldHint", Json(false)}})},
    }));
  }
  return out;
}

Json Tool::schema_of(std::string_view name) {
  const auto at = find(name);
  if (!at) return Json();
  return kOps[*at].schema();
}

std::expected<Tool, std::string> Tool::parse(std::string_view name, const Json& arguments) {
  const auto at = find(name);
  if (!at) return std::unexpected(fmt::format("Tool {} not found", name));
  const Json schema = kOps[*at].schema();
  std::vector<std::string> sentences;
  validation::check(schema, &arguments, "", sentences);
  if (!blocks_rules(sentences)) refine(name, arguments, sentences);
  if (!sentences.empty()) {
    return std::unexpected(fmt::format("Input validation error: Invalid arguments for tool {}: {}",
                                       name, fmt::join(sentences, ", ")));
  }
  auto decoded = kOps[*at].decode(arguments.clone());
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  return Tool{std::move(*decoded)};
}

}  // namespace velk::mcp::args
