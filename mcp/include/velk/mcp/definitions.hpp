#pragma once
// The tool definitions of the catalogue in their wire form, as the servers
// list them to agents.

#include <boost/json/array.hpp>

namespace velk::mcp {

// Every tool definition in catalogue order, without "list_plugins" and
// "add_device" when plug-ins cannot be used now. Built anew on every call.
boost::json::array definitions(bool plugins_usable);

}  // namespace velk::mcp
