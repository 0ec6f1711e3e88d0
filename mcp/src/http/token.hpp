#pragma once
// Secrets made at run time from the system's random source.

#include <cstddef>
#include <expected>
#include <string>

namespace velk::mcp::http::detail {

// `bytes` random bytes as lowercase hexadecimal, or nothing when the random
// source fails.
std::expected<std::string, std::string> random_token_of(std::size_t bytes);

// 64 lowercase hexadecimal characters from 32 random bytes, or the error
// "random source unavailable".
std::expected<std::string, std::string> random_token();

// A session id: 32 hexadecimal characters. Sessions are behind the secret
// path, so a failing random source here is a broken system.
std::string random_hex(std::size_t bytes);

}  // namespace velk::mcp::http::detail
