#pragma once
// Which kind of agent an MCP client is, and under which name its turns show,
// from what the client says about itself at "initialize".

#include <optional>
#include <string>

#include "velk/model/json/text.hpp"
#include "velk/model/schema/author.hpp"

namespace velk::mcp {

// The "clientInfo" of "initialize": the client's name and optional title.
struct ClientInfo {
  std::string name;
  std::optional<std::string> title;
};

struct Identity {
  model::schema::Client client = model::schema::Client::Other;
  // At most 64 UTF-16 code units, never empty, no white space at either end.
  std::optional<model::json::Text> name;
};

// The client kind from the name and title, the display name from the title
// alone. Stateless; the same input always gives the same result.
Identity identity(const ClientInfo& info);

}  // namespace velk::mcp
