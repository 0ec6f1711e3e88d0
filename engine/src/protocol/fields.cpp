#include "velk/engine/protocol/fields.hpp"

#include <fmt/format.h>
#include <juce_core/juce_core.h>

#include <algorithm>

namespace velk::engine::protocol {
namespace json = boost::json;

void fail(std::string_view path, std::string_view sentence) {
  if (path.empty()) throw Failure{std::string(sentence)};
  throw Failure{fmt::format("{}: {}", path, sentence)};
}

std::string child(std::string_view path, std::string_view key) {
  if (path.empty()) return std::string(key);
  return fmt::format("{}.{}", path, key);
}

std::string element(std::string_view path, std::size_t index) {
  return fmt::format("{}[{}]", path, index);
}

std::string Reader::missing(std::string_view key) { return fmt::format("missing key \"{}\"", key); }

void Reader::signedInteger(std::string_view key, std::int64_t& field) {
  const json::value* value = object_.if_contains(key);
  if (value == nullptr) fail(path_, missing(key));
  const std::int64_t* integer = value->if_int64();
  if (integer == nullptr || *integer < -kMaxSafeInteger || *integer > kMaxSafeInteger) {
    fail(child(path_, key), kExpectedSignedInteger);
  }
  field = *integer;
  consumed_.push_back(key);
}

void Reader::finish() const {
  for (const auto& member : object_) {
    const std::string_view key = member.key();
    if (std::find(consumed_.begin(), consumed_.end(), key) == consumed_.end()) {
      fail(path_, fmt::format("unknown key \"{}\"", key));
    }
  }
}

void readNumber(const json::value& value, double& out, const std::string& path) {
  if (const std::int64_t* integer = value.if_int64()) {
    out = static_cast<double>(*integer);
  } else if (const double* number = value.if_double()) {
    out = *number;
  } else {
    fail(path, "expected a number");
  }
}

void readInteger(const json::value& value, std::int64_t& out, const std::string& path) {
  const std::int64_t* integer = value.if_int64();
  if (integer == nullptr || *integer < 0 || *integer > kMaxSafeInteger) {
    fail(path, kExpectedInteger);
  }
  out = *integer;
}

void readFlag(const json::value& value, bool& out, const std::string& path) {
  const bool* flag = value.if_bool();
  if (flag == nullptr) fail(path, "expected true or false");
  out = *flag;
}

void readText(const json::value& value, std::string& out, const std::string& path) {
  const json::string* text = value.if_string();
  if (text == nullptr) fail(path, "expected a string");
  out.assign(text->data(), text->size());
}

void readMap(const json::value& value, NumberMap& out, const std::string& path) {
  const json::object* object = value.if_object();
  if (object == nullptr) fail(path, "expected an object");
  NumberMap map;
  for (const auto& member : *object) {
    double number = 0;
    readNumber(member.value(), number, child(path, member.key()));
    map.emplace(std::string(member.key()), number);
  }
  out = std::move(map);
}

std::string formatDouble(double value) {
  if (!std::isfinite(value)) return "null";
  // The engine's number form is the one of its audio library's JSON writer.
  return juce::var(value).toString().toStdString();
}

namespace {

void writeString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void writeScalar(std::string& out, const json::value& value) {
  switch (value.kind()) {
    case json::kind::null:
      out += "null";
      break;
    case json::kind::bool_:
      out += value.get_bool() ? "true" : "false";
      break;
    case json::kind::int64:
      out += fmt::format("{}", value.get_int64());
      break;
    case json::kind::uint64:
      out += fmt::format("{}", value.get_uint64());
      break;
    case json::kind::double_:
      out += formatDouble(value.get_double());
      break;
    case json::kind::string:
      writeString(out, value.get_string());
      break;
    default:
      break;
  }
}

}  // namespace

std::string serialize(const json::object& root) {
  // An explicit stack instead of recursion: the depth follows the data.
  struct Frame {
    const json::object* object = nullptr;
    const json::array* array = nullptr;
    std::size_t index = 0;
    json::object::const_iterator member{};
  };
  std::string out;
  std::vector<Frame> stack;
  out.push_back('{');
  stack.push_back(Frame{.object = &root, .member = root.begin()});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const json::value* next = nullptr;
    if (top.object != nullptr) {
      if (top.member == top.object->end()) {
        out.push_back('}');
        stack.pop_back();
        continue;
      }
      if (top.member != top.object->begin()) out.push_back(',');
      writeString(out, top.member->key());
      out.push_back(':');
      next = &top.member->value();
      ++top.member;
    } else {
      if (top.index == top.array->size()) {
        out.push_back(']');
        stack.pop_back();
        continue;
      }
      if (top.index != 0) out.push_back(',');
      next = &(*top.array)[top.index];
      ++top.index;
    }
    if (const json::object* object = next->if_object()) {
      out.push_back('{');
      stack.push_back(Frame{.object = object, .member = object->begin()});
    } else if (const json::array* array = next->if_array()) {
      out.push_back('[');
      stack.push_back(Frame{.array = array});
    } else {
      writeScalar(out, *next);
    }
  }
  return out;
}

}  // namespace velk::engine::protocol
