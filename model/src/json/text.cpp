#include "velk/model/json/text.hpp"

#include "json/utf.hpp"

namespace velk::model::json {

void append_utf16(std::u16string& out, std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  const std::size_t base = out.size();
  out.resize(base + utf8.size());  // never more units than bytes
  char16_t* w = out.data() + base;
  while (p < end) {
    if (*p < 0x80) {
      *w++ = *p++;
      continue;
    }
    char32_t c;
    const int n = utf::decode(p, end, c);
    if (n > 0) {
      w += utf::put16(w, c);
      p += n;
    } else {
      *w++ = u'\uFFFD';
      p += -n;
    }
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

void append_utf8_lossy(std::string& out, std::u16string_view units) {
  const std::size_t base = out.size();
  out.resize(base + units.size() * 3);  // a unit gives at most 3 bytes; a pair 4 for 2
  char* w = out.data() + base;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u < 0x80) {
      *w++ = static_cast<char>(u);
    } else if (!utf::is_surrogate(u)) {
      w += utf::put8(w, u);
    } else if (utf::is_high(u) && i + 1 < units.size() && utf::is_low(units[i + 1])) {
      const char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                         (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      w += utf::put8(w, c);
      ++i;
    } else {
      w += utf::put8(w, 0xFFFD);
    }
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

Text Text::from(std::string_view utf8) {
  bool ascii = true;
  for (const char ch : utf8) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    return make(utf8.size(), [&](char16_t* out) {
      for (std::size_t i = 0; i < utf8.size(); ++i) out[i] = static_cast<unsigned char>(utf8[i]);
    });
  }
  std::u16string units;
  append_utf16(units, utf8);
  return from_units(std::u16string_view(units));
}

std::string Text::to_string_lossy() const {
  std::string out;
  append_utf8_lossy(out, units());
  return out;
}

namespace {

// Yields the UTF-16 units of a UTF-8 string one at a time.
class Units16 {
 public:
  explicit Units16(std::string_view s) noexcept
      : p_(reinterpret_cast<const unsigned char*>(s.data())), end_(p_ + s.size()) {}

  // Next unit, or -1 at the end.
  std::int32_t next() noexcept {
    if (pending_ != 0) return std::exchange(pending_, 0);
    if (p_ >= end_) return -1;
    if (*p_ < 0x80) return *p_++;
    char32_t c;
    const int n = utf::decode(p_, end_, c);
    if (n > 0) {
      p_ += n;
    } else {
      c = 0xFFFD;
      p_ += -n;
    }
    char16_t buf[2];
    if (utf::put16(buf, c) == 2) pending_ = buf[1];
    return buf[0];
  }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
  char16_t pending_ = 0;  // a low surrogate still to give (never 0)
};

}  // namespace

bool Text::is(std::string_view utf8) const noexcept {
  // Plain ASCII, the usual case of keys and names: one unit per byte.
  std::size_t ascii = 0;
  while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
  if (ascii == utf8.size()) {
    if (size() != ascii) return false;
    const char16_t* u = data();
    for (std::size_t i = 0; i < ascii; ++i) {
      if (u[i] != static_cast<unsigned char>(utf8[i])) return false;
    }
    return true;
  }
  // A UTF-8 byte gives at most one unit, and three bytes at least one.
  if (size() > utf8.size() || size() * 3 < utf8.size()) return false;
  Units16 other(utf8);
  for (const char16_t u : units()) {
    if (other.next() != u) return false;
  }
  return other.next() < 0;
}

std::strong_ordering js_cmp(std::string_view a, std::string_view b) noexcept {
  // Equal bytes up to the first difference give equal units, and the first
  // differing unit lies in the character holding the first differing byte, so
  // start decoding at the start of that character.
  std::size_t i = 0;
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  while (i < n && a[i] == b[i]) ++i;
  const auto continues = [&](std::size_t k) {
    return (k < a.size() && (static_cast<unsigned char>(a[k]) & 0xC0) == 0x80) ||
           (k < b.size() && (static_cast<unsigned char>(b[k]) & 0xC0) == 0x80);
  };
  while (i > 0 && continues(i)) --i;
  Units16 ua(a.substr(i)), ub(b.substr(i));
  for (;;) {
    const std::int32_t x = ua.next();
    const std::int32_t y = ub.next();
    if (x != y) return x < y ? std::strong_ordering::less : std::strong_ordering::greater;
    if (x < 0) return std::strong_ordering::equal;
  }
}

std::optional<std::uint32_t> array_index(std::u16string_view key) noexcept {
  if (key.empty() || key.size() > 10) return std::nullopt;
  if (key[0] == u'0' && key.size() > 1) return std::nullopt;
  std::uint64_t v = 0;
  for (const char16_t u : key) {
    if (u < u'0' || u > u'9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(u - u'0');
  }
  if (v > 4294967294ULL) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

}  // namespace velk::model::json
