// The JSON writer: the bytes a JavaScript engine's JSON.stringify gives for the
// same value, with no whitespace.

#include <charconv>
#include <cmath>
#include <cstring>

#include "json/utf.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// 0: copied as is; 1: escaped with a short letter or \u00xx.
constexpr auto kEscape = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = 1;
  t['\\'] = 1;
  return t;
}();

// Writes the escape of one byte that kEscape marks at w; gives the end.
inline char* put_escape(char* w, unsigned char c) noexcept {
  *w++ = '\\';
  switch (c) {
    case '"':
      *w++ = '"';
      return w;
    case '\\':
      *w++ = '\\';
      return w;
    case 0x08:
      *w++ = 'b';
      return w;
    case 0x0C:
      *w++ = 'f';
      return w;
    case 0x0A:
      *w++ = 'n';
      return w;
    case 0x0D:
      *w++ = 'r';
      return w;
    case 0x09:
      *w++ = 't';
      return w;
    default:
      *w++ = 'u';
      *w++ = '0';
      *w++ = '0';
      *w++ = kHex[c >> 4];
      *w++ = kHex[c & 0xF];
      return w;
  }
}

}  // namespace

void escape_into(std::string& out, std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    const auto* run = p;
    while (p < end && !kEscape[*p]) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p < end) {
      char buf[6];
      out.append(buf, put_escape(buf, *p++));
    }
  }
}

void write_string(std::string& out, std::string_view utf8) {
  out.push_back('"');
  escape_into(out, utf8);
  out.push_back('"');
}

void write_text(std::string& out, const Text& t) {
  const std::u16string_view u = t.units();
  out.push_back('"');
  // Worst case per unit: 6 bytes (\u00xx or \udxxx); size once, write
  // through a pointer, trim at the end.
  const std::size_t base = out.size();
  const std::size_t n = u.size();
  out.resize_and_overwrite(base + n * 6 + 1, [&](char* data, std::size_t) {
    char* w = data + base;
    for (std::size_t i = 0; i < n; ++i) {
      const char16_t c = u[i];
      if (c < 0x80) {
        if (!kEscape[c]) {
          *w++ = static_cast<char>(c);
          continue;
        }
        w = put_escape(w, static_cast<unsigned char>(c));
      } else if (!utf::is_surrogate(c)) {
        w += utf::put8(w, c);
      } else if (utf::is_high(c) && i + 1 < n && utf::is_low(u[i + 1])) {
        const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                            (static_cast<char32_t>(u[i + 1]) - 0xDC00);
        w += utf::put8(w, cp);
        ++i;
      } else {
        // An unpaired surrogate: JSON.stringify writes it as a lowercase escape.
        *w++ = '\\';
        *w++ = 'u';
        *w++ = kHex[(c >> 12) & 0xF];
        *w++ = kHex[(c >> 8) & 0xF];
        *w++ = kHex[(c >> 4) & 0xF];
        *w++ = kHex[c & 0xF];
      }
    }
    *w++ = '"';
    return static_cast<std::size_t>(w - data);
  });
}

void write_number(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out.append("null");
    return;
  }
  if (d == 0) {
    out.push_back('0');
    return;
  }
  // Integers below 2^53 print as their exact digits, which is also what the
  // shortest-digits rule gives for them (n <= 21, zeros filled in).
  if (std::fabs(d) < 9007199254740992.0) {
    const auto i = static_cast<std::int64_t>(d);
    if (static_cast<double>(i) == d) {
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, i);
      out.append(buf, r.ptr);
      return;
    }
  }
  // Shortest round-trip digits and exponent: "d.ddde+XX" or "de-XX".
  char sci[40];
  const auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  const char* p = sci;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[24];
  int k = 0;
  digits[k++] = *p++;
  if (*p == '.') {
    ++p;
    while (*p != 'e') digits[k++] = *p++;
  }
  ++p;  // 'e'
  int exp = 0;
  std::from_chars(*p == '+' ? p + 1 : p, r.ptr, exp);
  const int n = exp + 1;  // value = 0.d1...dk * 10^n
  char buf[40];
  char* w = buf;
  if (k <= n && n <= 21) {
    std::memcpy(w, digits, static_cast<std::size_t>(k));
    w += k;
    std::memset(w, '0', static_cast<std::size_t>(n - k));
    w += n - k;
  } else if (0 < n && n <= 21) {
    std::memcpy(w, digits, static_cast<std::size_t>(n));
    w += n;
    *w++ = '.';
    std::memcpy(w, digits + n, static_cast<std::size_t>(k - n));
    w += k - n;
  } else if (-6 < n && n <= 0) {
    *w++ = '0';
    *w++ = '.';
    std::memset(w, '0', static_cast<std::size_t>(-n));
    w += -n;
    std::memcpy(w, digits, static_cast<std::size_t>(k));
    w += k;
  } else {
    *w++ = digits[0];
    if (k > 1) {
      *w++ = '.';
      std::memcpy(w, digits + 1, static_cast<std::size_t>(k - 1));
      w += k - 1;
    }
    *w++ = 'e';
    const int e = n - 1;
    *w++ = e >= 0 ? '+' : '-';
    w = std::to_chars(w, buf + sizeof buf, e >= 0 ? e : -e).ptr;
  }
  out.append(buf, w);
}

void Json::write_into(std::string& out) const {
  struct Frame {
    const Json* container;
    std::size_t next;
  };
  std::vector<Frame> stack;
  const Json* v = this;
  for (;;) {
    // Write v: a scalar completely, a container's opening (and, when empty,
    // its closing) bracket.
    switch (v->kind()) {
      case Kind::Null:
        out.append("null");
        break;
      case Kind::Bool:
        out.append(*v->as_bool() ? "true" : "false");
        break;
      case Kind::Number:
        write_number(out, *v->as_number());
        break;
      case Kind::String:
        write_text(out, *v->as_text());
        break;
      case Kind::Array:
        if (v->as_array()->empty()) {
          out.append("[]");
        } else {
          out.push_back('[');
          stack.push_back({v, 0});
        }
        break;
      case Kind::Object:
        if (v->as_object()->empty()) {
          out.append("{}");
        } else {
          out.push_back('{');
          stack.push_back({v, 0});
        }
        break;
    }
    // Find the next value to write, closing finished containers.
    v = nullptr;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (const auto* a = f.container->as_array()) {
        if (f.next < a->size()) {
          if (f.next > 0) out.push_back(',');
          v = &(*a)[f.next++];
          break;
        }
        out.push_back(']');
      } else {
        const auto* o = f.container->as_object();
        if (f.next < o->size()) {
          if (f.next > 0) out.push_back(',');
          const auto& entry = (*o)[f.next++];
          write_text(out, entry.first);
          out.push_back(':');
          v = &entry.second;
          break;
        }
        out.push_back('}');
      }
      stack.pop_back();
    }
    if (!v) return;
  }
}

std::string Json::write() const {
  std::string out;
  write_into(out);
  return out;
}

}  // namespace velk::model::json
