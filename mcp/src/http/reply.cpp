#include "velk/mcp/http/reply.hpp"

#include <string_view>

namespace velk::mcp::http {
namespace json = boost::json;

std::variant<json::object, RpcError> reply(const json::value& answer) {
  constexpr std::int64_t kInvalidParams = -32602;
  constexpr std::int64_t kInternal = -32603;
  const json::object* obj = answer.if_object();
  if (obj) {
    if (const json::value* err = obj->if_contains("error")) {
      std::string message;
      if (const json::object* e = err->if_object()) {
        if (const json::value* m = e->if_contains("message"); m && m->is_string()) {
          message = m->get_string();
        }
      }
      return RpcError{.code = kInvalidParams, .message = std::move(message)};
    }
  }
  auto unreadable = [&](std::string_view why) {
    return RpcError{.code = kInternal,
                    .message = "The tool's answer is not a tool result: " + std::string(why)};
  };
  if (!obj) return unreadable("it is not an object.");
  if (const json::value* kind = obj->if_contains("resultType");
      kind && !(kind->is_string() && kind->get_string() == "complete")) {
    return unreadable("its result type is not complete.");
  }
  const json::value* content = obj->if_contains("content");
  const json::value* structured = obj->if_contains("structuredContent");
  const json::value* is_error = obj->if_contains("isError");
  if (!content && !structured && !is_error) {
    return unreadable("it has no content.");
  }
  json::object result;
  if (content) {
    if (!content->is_array()) return unreadable("its content is not a list.");
    for (const auto& item : content->get_array()) {
      const json::object* o = item.if_object();
      const json::value* type = o ? o->if_contains("type") : nullptr;
      if (!type || !type->is_string()) return unreadable("a content item has no type.");
      if (type->get_string() == "text") {
        const json::value* text = o->if_contains("text");
        if (!text || !text->is_string()) return unreadable("a text item has no text.");
      }
    }
    result["content"] = *content;
  } else {
    result["content"] = json::array{};
  }
  if (structured) {
    if (!structured->is_object()) return unreadable("its structured content is not an object.");
    result["structuredContent"] = *structured;
  }
  if (is_error) {
    if (!is_error->is_bool()) return unreadable("its error flag is not true or false.");
    if (is_error->get_bool()) result["isError"] = true;
  }
  if (const json::value* meta = obj->if_contains("_meta")) {
    if (!meta->is_object()) return unreadable("its _meta is not an object.");
    result["_meta"] = *meta;
  }
  return result;
}

}  // namespace velk::mcp::http
