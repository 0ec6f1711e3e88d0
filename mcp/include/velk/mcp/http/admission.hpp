#pragma once
// The Host and Origin check that both local MCP servers run on every request
// before anything else, and the JSON-RPC error answers they refuse with.
//
// Listening on 127.0.0.1 does not stop a web page in the user's browser from
// reaching the servers (directly, or through a DNS name that resolves to the
// loopback address), so the Host must name the loopback interface and an
// Origin, when sent, must be a loopback page.

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velk::mcp::http {

using Response = boost::beast::http::response<boost::beast::http::string_body>;

// An HTTP answer with the given status whose body is the compact JSON-RPC
// error {"jsonrpc":"2.0","error":{"code":code,"message":message},"id":null}.
Response error(std::uint16_t status, std::int64_t code, std::string_view message);

// True for exactly "localhost", "127.0.0.1" and "[::1]".
bool loopback(std::string_view host) noexcept;

// Nothing to admit the request, or the 403 answer that refuses it.
std::optional<Response> foreign(const boost::beast::http::fields& headers);

// True when every byte is a tab or lies in 0x20 to 0x7E.
bool visible_text(std::string_view value) noexcept;

}  // namespace velk::mcp::http
