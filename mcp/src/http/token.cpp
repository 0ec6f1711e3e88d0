#include "http/token.hpp"

#include <openssl/rand.h>

#include <vector>

#include "velk/base/assert.hpp"

namespace velk::mcp::http::detail {

std::expected<std::string, std::string> random_token_of(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    return std::unexpected(std::string("random source unavailable"));
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : raw) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

std::expected<std::string, std::string> random_token() { return random_token_of(32); }

std::string random_hex(std::size_t bytes) {
  auto token = random_token_of(bytes);
  if (!token) velk::panic("the random source failed while making a session id");
  return *token;
}

}  // namespace velk::mcp::http::detail
