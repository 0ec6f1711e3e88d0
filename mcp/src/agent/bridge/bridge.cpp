#include "velk/mcp/agent/bridge.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "http/url.hpp"
#include "velk/base/utf8.hpp"
#include "velk/mcp/http/admission.hpp"

namespace velk::mcp::agent::bridge {
namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
namespace json = boost::json;
using asio::ip::tcp;

namespace {

// Reason phrases of RFC 9110 (with those of RFC 6585 and the WebDAV codes).
std::string_view reason(unsigned code) {
  struct Phrase {
    unsigned code;
    std::string_view text;
  };
  static constexpr Phrase kPhrases[] = {{100, "Continue"},
                                        {101, "Switching Protocols"},
                                        {102, "Processing"},
                                        {103, "Early Hints"},
                                        {200, "OK"},
                                        {201, "Created"},
                                        {202, "Accepted"},
                                        {203, "Non-Authoritative Information"},
                                        {204, "No Content"},
                                        {205, "Reset Content"},
                                        {206, "Partial Content"},
                                        {207, "Multi-Status"},
                                        {208, "Already Reported"},
                                        {226, "IM Used"},
                                        {300, "Multiple Choices"},
                                        {301, "Moved Permanently"},
                                        {302, "Found"},
                                        {303, "See Other"},
                                        {304, "Not Modified"},
                                        {305, "Use Proxy"},
                                        {307, "Temporary Redirect"},
                                        {308, "Permanent Redirect"},
                                        {400, "Bad Request"},
                                        {401, "Unauthorized"},
                                        {402, "Payment Required"},
                                        {403, "Forbidden"},
                                        {404, "Not Found"},
                                        {405, "Method Not Allowed"},
                                        {406, "Not Acceptable"},
                                        {407, "Proxy Authentication Required"},
                                        {408, "Request Timeout"},
                                        {409, "Conflict"},
                                        {410, "Gone"},
                                        {411, "Length Required"},
                                        {412, "Precondition Failed"},
                                        {413, "Content Too Large"},
                                        {414, "URI Too Long"},
                                        {415, "Unsupported Media Type"},
                                        {416, "Range Not Satisfiable"},
                                        {417, "Expectation Failed"},
                                        {421, "Misdirected Request"},
                                        {422, "Unprocessable Content"},
                                        {423, "Locked"},
                                        {424, "Failed Dependency"},
                                        {426, "Upgrade Required"},
                                        {428, "Precondition Required"},
                                        {429, "Too Many Requests"},
                                        {431, "Request Header Fields Too Large"},
                                        {451, "Unavailable For Legal Reasons"},
                                        {500, "Internal Server Error"},
                                        {501, "Not Implemented"},
                                        {502, "Bad Gateway"},
                                        {503, "Service Unavailable"},
                                        {504, "Gateway Timeout"},
                                        {505, "HTTP Version Not Supported"},
                                        {506, "Variant Also Negotiates"},
                                        {507, "Insufficient Storage"},
                                        {508, "Loop Detected"},
                                        {510, "Not Extended"},
                                        {511, "Network Authentication Required"}};
  for (const auto& p : kPhrases) {
    if (p.code == code) return p.text;
  }
  return "<unknown status code>";
}

bool white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && white(s.front())) s.remove_prefix(1);
  while (!s.empty() && white(s.back())) s.remove_suffix(1);
  return s;
}

struct Answer {
  unsigned status = 0;
  std::string content_type;
  std::string body;
};

// One HTTP/1.1 exchange on a connection of its own.
std::optional<Answer> request(const Target& t, const std::string& path, std::string_view body) {
  try {
    asio::io_context io;
    tcp::socket socket(io);
    const auto colon = t.authority.rfind(':');
    const tcp::endpoint endpoint(
        asio::ip::make_address_v4(t.authority.substr(0, colon)),
        static_cast<std::uint16_t>(std::stoul(t.authority.substr(colon + 1))));
    socket.connect(endpoint);
    // The head is written by hand so that every byte is the one given: a
    // header writer would drop the space of "Bearer " before an empty token.
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + t.authority +
                          "\r\nAuthorization: Bearer " + t.token +
                          "\r\nContent-Type: application/json\r\n"
                          "Accept: application/json, text/event-stream\r\n"
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n";
    request += body;
    asio::write(socket, asio::buffer(request));
    boost::beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::string_body> parser;
    parser.body_limit(boost::none);
    parser.header_limit(1u << 20);
    bhttp::read(socket, buffer, parser);
    auto res = parser.release();
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    return Answer{.status = res.result_int(),
                  .content_type = std::string(res[bhttp::field::content_type]),
                  .body = std::move(res.body())};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string error_line(const json::value& id, std::string_view text) {
  json::object err;
  err["code"] = -32000;
  err["message"] = text;
  json::object line;
  line["jsonrpc"] = "2.0";
  line["id"] = id;
  line["error"] = std::move(err);
  return json::serialize(line);
}

std::optional<json::object> as_object(std::string_view text) {
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  if (ec || !v.is_object()) return std::nullopt;
  return std::move(v.get_object());
}

}  // namespace

std::string unreachable() { return "velk is not reachable."; }

std::expected<Target, Error> Target::make(std::string_view url_text, std::string_view token) {
  const auto url = mcp::http::url::parse(url_text);
  if (!url || !url->host || url->host->empty() || !url->port) {
    return std::unexpected(Error{"Invalid prompt URL"});
  }
  if (url->scheme != "http" || *url->host != "127.0.0.1") {
    return std::unexpected(Error{"The prompt URL is not on this computer"});
  }
  // A token that cannot travel as a header value would change the request
  // itself (a line break starts a new header), so it is refused at start.
  if (!mcp::http::visible_text(token)) return std::unexpected(Error{"Invalid prompt token"});
  return Target{.authority = "127.0.0.1:" + std::to_string(*url->port),
                .path = url->path,
                .token = std::string(token)};
}

std::vector<std::string> Target::send(std::string_view line) const {
  std::optional<json::value> id;
  if (auto obj = as_object(line)) {
    if (const json::value* v = obj->if_contains("id")) id = *v;
  }
  auto failed = [&](std::string_view text) -> std::vector<std::string> {
    if (!id) return {};
    return {error_line(*id, text)};
  };
  const auto answer = request(*this, path, line);
  if (!answer) return failed(unreachable());
  const std::string body = base::utf8::decode_lossy(answer->body);
  if (answer->status == 202) return {};
  if (answer->status == 401) {
    return failed("This prompt ended. If you have another velk server, call the tool there.");
  }
  if (answer->status < 200 || answer->status > 299) {
    return failed("velk refused the call (" + std::to_string(answer->status) + " " +
                  std::string(reason(answer->status)) + ").");
  }
  const std::string_view type = answer->content_type;
  const bool stream = mcp::http::visible_text(type) && type.starts_with("text/event-stream");
  if (!stream) return {std::string(trim(body))};
  std::vector<std::string> messages;
  std::string_view rest = body;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view l = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (!l.starts_with("data:")) continue;
    const std::string_view data = trim(l.substr(5));
    if (!data.empty()) messages.emplace_back(data);
  }
  return messages;
}

void Target::listed() const { (void)request(*this, path + "/listed", ""); }

std::expected<void, Error> relay(const Target& target, std::FILE* in, std::FILE* out) {
  char* raw = nullptr;
  std::size_t capacity = 0;
  struct Free {
    char*& p;
    ~Free() { std::free(p); }
  } free_line{raw};
  for (;;) {
    errno = 0;
    const ssize_t n = ::getline(&raw, &capacity, in);
    if (n < 0) {
      if (std::ferror(in)) return std::unexpected(Error{std::strerror(errno ? errno : EIO)});
      return {};
    }
    std::string_view line(raw, static_cast<std::size_t>(n));
    if (!line.empty() && line.back() == '\n') {
      line.remove_suffix(1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    if (!base::utf8::is_valid(line)) {
      return std::unexpected(Error{"stream did not contain valid UTF-8"});
    }
    if (trim(line).empty()) continue;
    bool tools_list = false;
    if (auto obj = as_object(line)) {
      const json::value* m = obj->if_contains("method");
      tools_list = m && m->is_string() && m->get_string() == "tools/list";
    }
    const auto texts = target.send(line);
    bool delivered = false;
    for (const auto& t : texts) {
      if (tools_list) {
        if (auto obj = as_object(t); obj && obj->contains("result")) delivered = true;
      }
      if (std::fwrite(t.data(), 1, t.size(), out) != t.size() || std::fputc('\n', out) == EOF) {
        return std::unexpected(Error{std::strerror(errno ? errno : EIO)});
      }
    }
    if (std::fflush(out) != 0) return std::unexpected(Error{std::strerror(errno ? errno : EIO)});
    if (delivered) target.listed();
  }
}

std::expected<void, Error> run() {
  const char* url = std::getenv("VELK_PROMPT_URL");
  if (!url || !base::utf8::is_valid(url)) return std::unexpected(Error{"No prompt URL"});
  const char* token = std::getenv("VELK_PROMPT_TOKEN");
  if (!token || !base::utf8::is_valid(token)) return std::unexpected(Error{"No prompt token"});
  auto target = Target::make(url, token);
  if (!target) return std::unexpected(target.error());
  // A closed standard output must end the bridge with an error, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  return relay(*target, stdin, stdout);
}

}  // namespace velk::mcp::agent::bridge
