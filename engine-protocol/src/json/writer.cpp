#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <velk/base/assert.hpp>
#include <velk/engine_protocol/json.hpp>

namespace velk::engine_protocol::json {

namespace bj = boost::json;

void append_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 8:
        out += "\\b";
        break;
      case 9:
        out += "\\t";
        break;
      case 10:
        out += "\\n";
        break;
      case 12:
        out += "\\f";
        break;
      case 13:
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void append_real(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  out += text;
  // A whole real keeps a fraction so that it reads back as a real.
  if (text.find_first_of(".eEn") == std::string_view::npos) out += ".0";
}

void Writer::string_array(const std::vector<std::string>& list) {
  begin_array();
  for (const auto& s : list) string(s);
  end_array();
}

void Writer::uint_array(const std::vector<std::uint64_t>& list) {
  begin_array();
  for (auto n : list) uint(n);
  end_array();
}

// ---- TextWriter ----

void TextWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_entries_.empty()) {
    if (has_entries_.back()) out_ += ',';
    has_entries_.back() = true;
  }
}

void TextWriter::begin_object() {
  before_value();
  out_ += '{';
  has_entries_.push_back(false);
}

void TextWriter::end_object() {
  VELK_ASSERT(!has_entries_.empty() && !after_key_, "end_object without an open object");
  has_entries_.pop_back();
  out_ += '}';
}

void TextWriter::begin_array() {
  before_value();
  out_ += '[';
  has_entries_.push_back(false);
}

void TextWriter::end_array() {
  VELK_ASSERT(!has_entries_.empty(), "end_array without an open array");
  has_entries_.pop_back();
  out_ += ']';
}

void TextWriter::key(std::string_view k) {
  VELK_ASSERT(!has_entries_.empty() && !after_key_, "a key outside an object");
  if (has_entries_.back()) out_ += ',';
  has_entries_.back() = true;
  append_string(out_, k);
  out_ += ':';
  after_key_ = true;
}

void TextWriter::string(std::string_view s) {
  before_value();
  append_string(out_, s);
}

void TextWriter::uint(std::uint64_t v) {
  before_value();
  out_ += fmt::format("{}", v);
}

void TextWriter::sint(std::int64_t v) {
  before_value();
  out_ += fmt::format("{}", v);
}

void TextWriter::real(double v) {
  before_value();
  append_real(out_, v);
}

void TextWriter::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

void TextWriter::null() {
  before_value();
  out_ += "null";
}

// ---- TreeWriter ----

void TreeWriter::put(bj::value v) {
  if (stack_.empty()) {
    root_ = std::move(v);
    return;
  }
  auto& top = stack_.back();
  if (top.is_array()) {
    top.get_array().push_back(std::move(v));
  } else {
    VELK_ASSERT(!keys_.empty(), "a value in an object without its key");
    top.get_object().insert_or_assign(keys_.back(), std::move(v));
    keys_.pop_back();
  }
}

void TreeWriter::begin_object() { stack_.emplace_back(bj::object()); }

void TreeWriter::end_object() {
  VELK_ASSERT(!stack_.empty() && stack_.back().is_object(), "end_object without an open object");
  auto v = std::move(stack_.back());
  stack_.pop_back();
  put(std::move(v));
}

void TreeWriter::begin_array() { stack_.emplace_back(bj::array()); }

void TreeWriter::end_array() {
  VELK_ASSERT(!stack_.empty() && stack_.back().is_array(), "end_array without an open array");
  auto v = std::move(stack_.back());
  stack_.pop_back();
  put(std::move(v));
}

void TreeWriter::key(std::string_view k) { keys_.emplace_back(k); }
void TreeWriter::string(std::string_view s) { put(bj::value(bj::string(s))); }
void TreeWriter::uint(std::uint64_t v) { put(bj::value(v)); }
void TreeWriter::sint(std::int64_t v) { put(bj::value(v)); }

void TreeWriter::real(double v) {
  if (std::isfinite(v)) {
    put(bj::value(v));
  } else {
    put(bj::value(nullptr));
  }
}

void TreeWriter::boolean(bool v) { put(bj::value(v)); }
void TreeWriter::null() { put(bj::value(nullptr)); }

bj::value TreeWriter::take() {
  VELK_ASSERT(stack_.empty(), "take with open containers");
  return std::move(root_);
}

// ---- Value trees as text, without recursion ----

void write_value(Writer& w, const bj::value& root) {
  struct Frame {
    const bj::value* container;
    std::size_t next;
  };
  std::vector<Frame> stack;
  auto scalar_or_open = [&](const bj::value& v) {
    switch (v.kind()) {
      case bj::kind::null:
        w.null();
        break;
      case bj::kind::bool_:
        w.boolean(v.get_bool());
        break;
      case bj::kind::int64:
        w.sint(v.get_int64());
        break;
      case bj::kind::uint64:
        w.uint(v.get_uint64());
        break;
      case bj::kind::double_:
        w.real(v.get_double());
        break;
      case bj::kind::string:
        w.string(v.get_string());
        break;
      case bj::kind::array:
        w.begin_array();
        stack.push_back({&v, 0});
        break;
      case bj::kind::object:
        w.begin_object();
        stack.push_back({&v, 0});
        break;
    }
  };
  scalar_or_open(root);
  while (!stack.empty()) {
    auto& f = stack.back();
    if (f.container->is_array()) {
      const auto& a = f.container->get_array();
      if (f.next == a.size()) {
        stack.pop_back();
        w.end_array();
        continue;
      }
      scalar_or_open(a[f.next++]);
    } else {
      const auto& o = f.container->get_object();
      if (f.next == o.size()) {
        stack.pop_back();
        w.end_object();
        continue;
      }
      const auto& e = *(o.begin() + static_cast<std::ptrdiff_t>(f.next++));
      w.key(e.key());
      scalar_or_open(e.value());
    }
  }
}

std::string to_text(const bj::value& v) {
  TextWriter w;
  write_value(w, v);
  return w.take();
}

}  // namespace velk::engine_protocol::json
