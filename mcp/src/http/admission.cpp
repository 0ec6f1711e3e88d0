#include "velk/mcp/http/admission.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <string>

#include "http/url.hpp"

namespace velk::mcp::http {
namespace beast_http = boost::beast::http;

Response error(std::uint16_t status, std::int64_t code, std::string_view message) {
  boost::json::object err;
  err["code"] = code;
  err["message"] = message;
  boost::json::object body;
  body["jsonrpc"] = "2.0";
  body["error"] = std::move(err);
  body["id"] = nullptr;
  Response res{static_cast<beast_http::status>(status), 11};
  res.set(beast_http::field::content_type, "application/json");
  res.body() = boost::json::serialize(body);
  res.prepare_payload();
  return res;
}

bool loopback(std::string_view host) noexcept {
  if (host.size() == 5) return host == "[::1]";
  if (host.size() == 9) return host == "localhost" || host == "127.0.0.1";
  return false;
}

bool visible_text(std::string_view value) noexcept {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

std::optional<Response> foreign(const beast_http::fields& headers) {
  constexpr int kRefused = -32000;
  const auto host_it = headers.find(beast_http::field::host);
  const std::string_view host_value =
      host_it == headers.end() ? std::string_view{} : std::string_view(host_it->value());
  if (host_value.empty() || !visible_text(host_value)) {
    return error(403, kRefused, "Missing Host header");
  }
  const auto host_url = url::parse(std::string("http://").append(host_value));
  if (!host_url)
    return error(403, kRefused, std::string("Invalid Host header: ").append(host_value));
  const std::string host = host_url->host.value_or("");
  if (!loopback(host)) return error(403, kRefused, "Invalid Host: " + host);

  const auto origin_it = headers.find(beast_http::field::origin);
  const std::string_view origin =
      origin_it == headers.end() ? std::string_view{} : std::string_view(origin_it->value());
  if (origin.empty() || !visible_text(origin)) return std::nullopt;
  const auto origin_url = url::parse(origin);
  if (!origin_url) {
    return error(403, kRefused, std::string("Invalid Origin header: ").append(origin));
  }
  if (origin_url->host && loopback(*origin_url->host)) return std::nullopt;
  if (!origin_url->host || origin_url->host->empty()) {
    return error(403, kRefused, std::string("Invalid Origin header: ").append(origin));
  }
  return error(403, kRefused, "Invalid Origin: " + *origin_url->host);
}

}  // namespace velk::mcp::http
