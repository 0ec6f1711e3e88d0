#pragma once
// A URL parser after the WHATWG URL Standard, for the parts the local MCP
// servers and the bridge look at: scheme, host, port and path. Hosts are
// normalised as the standard does (lower-case domains, IPv4 numbers in any of
// their short forms written out in dotted decimal, IPv6 addresses compressed
// inside brackets), so a check that compares hosts compares what a browser
// would connect to.
//
// Domains that hold characters outside ASCII would need the full IDNA
// mapping; they fail to parse instead, which for every caller here means a
// refusal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::mcp::http::url {

struct Url {
  std::string scheme;                 // lower case, without ":"
  std::optional<std::string> host;    // serialised; absent for URLs without an authority
  std::optional<std::uint16_t> port;  // absent when not given or equal to the scheme's default
  std::string path;                   // serialised path ("/" for an empty special path)
  std::optional<std::string> query;   // without "?"
};

// Parses an absolute URL (no base). Nothing when it does not parse.
std::optional<Url> parse(std::string_view input);

}  // namespace velk::mcp::http::url
