#include "http/wire.hpp"

#include <boost/json/serialize.hpp>
#include <charconv>
#include <cmath>
#include <vector>

namespace velk::mcp::http::detail {
namespace json = boost::json;

namespace {

void write_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";  // JSON has no such number
    return;
  }
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, end);
}

// One step of the walk: a value to write, or the text that closes a container.
struct Step {
  const json::value* value;
  const char* close;
  bool comma;
  bool has_key;
  json::string_view key;
};
Step write(const json::value* v, bool comma) { return {v, nullptr, comma, false, {}}; }
Step close(const char* text) { return {nullptr, text, false, false, {}}; }

}  // namespace

std::string write_json(const json::value& root) {
  std::string out;
  std::vector<Step> stack{write(&root, false)};
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    if (step.comma) out += ',';
    if (step.close) {
      out += step.close;
      continue;
    }
    if (step.has_key) {
      out += json::serialize(step.key);
      out += ':';
    }
    const json::value& v = *step.value;
    switch (v.kind()) {
      case json::kind::null:
        out += "null";
        break;
      case json::kind::bool_:
        out += v.get_bool() ? "true" : "false";
        break;
      case json::kind::int64:
        out += std::to_string(v.get_int64());
        break;
      case json::kind::uint64:
        out += std::to_string(v.get_uint64());
        break;
      case json::kind::double_:
        write_double(out, v.get_double());
        break;
      case json::kind::string:
        out += json::serialize(v.get_string());
        break;
      case json::kind::array: {
        const auto& a = v.get_array();
        out += '[';
        stack.push_back(close("]"));
        for (std::size_t i = a.size(); i-- > 0;) {
          stack.push_back(write(&a[i], i != 0));
        }
        break;
      }
      case json::kind::object: {
        const auto& o = v.get_object();
        out += '{';
        stack.push_back(close("}"));
        for (std::size_t i = o.size(); i-- > 0;) {
          const auto& member = o.begin()[i];
          stack.push_back({&member.value(), nullptr, i != 0, true, member.key()});
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace velk::mcp::http::detail
