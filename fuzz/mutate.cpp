#include "mutate.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace velk::fuzz {
namespace {

// Numbers at the edges of what the readers convert: zero, signs, the safe
// integer limit, 32- and 64-bit limits, sample counts that overflow when
// multiplied, floats that overflow or underflow.
constexpr std::array<std::string_view, 26> kNumbers = {
    "0",
    "-0",
    "1",
    "-1",
    "0.5",
    "255",
    "256",
    "65536",
    "2147483647",
    "2147483648",
    "4294967295",
    "4294967296",
    "9007199254740991",
    "9007199254740992",
    "-9007199254740992",
    "9223372036854775807",
    "9223372036854775808",
    "18446744073709551615",
    "18446744073709551616",
    "1e308",
    "1e309",
    "-1e309",
    "1e-400",
    "4.9e-324",
    "100000000",
    "1e15",
};

// Pieces that JSON readers treat specially.
constexpr std::array<std::string_view, 24> kTokens = {
    "\\u0000",
    "\\ud800",
    "\\udc00",
    "\\ud800\\u0041",
    "\\uD83D\\uDE00",
    "\\u00e9",
    "\\",
    "\"",
    "null",
    "true",
    "[]",
    "{}",
    "\"\"",
    ",",
    ":",
    "\xC3",
    "\xFF",
    "\xED\xA0\x80",
    "\xEF\xBB\xBF",
    std::string_view("\0", 1),
    "1e999",
    "-",
    "\"a\":1,",
    "\t",
};

constexpr std::array<std::uint32_t, 10> kLengths = {
    0, 1, 2, 4, 0xFF, 0xFFFF, 0x3FFFFFF, 0x4000000, 0x4000001, 0xFFFFFFFF,
};

std::size_t pick_position(const std::string& s, Rng& rng) { return rng.below(s.size() + 1); }

void flip_bits(std::string& s, Rng& rng) {
  if (s.empty()) return;
  for (std::size_t i = 0, n = 1 + rng.below(3); i < n; ++i) {
    s[rng.below(s.size())] ^= static_cast<char>(1u << rng.below(8));
  }
}

void set_bytes(std::string& s, Rng& rng) {
  if (s.empty()) return;
  static constexpr char kBytes[] = "{}[]\",:0-.e\\\x00\x7F\x80\xBF\xC0\xFF ";
  for (std::size_t i = 0, n = 1 + rng.below(3); i < n; ++i) {
    const char b =
        rng.one_in(2) ? kBytes[rng.below(sizeof kBytes - 1)] : static_cast<char>(rng.next() & 0xFF);
    s[rng.below(s.size())] = b;
  }
}

void insert_bytes(std::string& s, Rng& rng) {
  std::string bytes;
  for (std::size_t i = 0, n = 1 + rng.below(8); i < n; ++i) {
    bytes.push_back(static_cast<char>(rng.next() & 0xFF));
  }
  s.insert(pick_position(s, rng), bytes);
}

void delete_range(std::string& s, Rng& rng) {
  if (s.empty()) return;
  const std::size_t at = rng.below(s.size());
  const std::size_t max = std::min<std::size_t>(s.size() - at, rng.one_in(4) ? s.size() : 16);
  s.erase(at, 1 + rng.below(max));
}

void duplicate_range(std::string& s, Rng& rng) {
  if (s.empty()) return;
  const std::size_t at = rng.below(s.size());
  const std::size_t len = 1 + rng.below(std::min<std::size_t>(s.size() - at, 256));
  const std::string piece = s.substr(at, len);
  s.insert(pick_position(s, rng), piece);
}

void splice(std::string& s, const std::vector<std::string>& pool, Rng& rng) {
  const std::string& other = pool[rng.below(pool.size())];
  const std::size_t from = rng.below(other.size() + 1);
  const std::size_t len = rng.below(other.size() - from + 1);
  const std::size_t at = pick_position(s, rng);
  const std::size_t cut = rng.below(s.size() - at + 1);
  s.replace(at, cut, other, from, len);
}

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'e' || c == 'E' || c == '+';
}

// Replaces one number of the text (a run starting with a digit) by an edge
// number, or scales it by a power of ten.
void tweak_number(std::string& s, Rng& rng) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool digit = s[i] >= '0' && s[i] <= '9';
    if (digit && (i == 0 || !is_number_char(s[i - 1]))) starts.push_back(i);
  }
  if (starts.empty()) return;
  std::size_t at = starts[rng.below(starts.size())];
  if (at > 0 && s[at - 1] == '-') --at;
  std::size_t end = at + 1;
  while (end < s.size() && is_number_char(s[end])) ++end;
  if (rng.one_in(3)) {
    s.insert(end, std::string(1 + rng.below(12), '0'));
  } else {
    s.replace(at, end - at, kNumbers[rng.below(kNumbers.size())]);
  }
}

void insert_token(std::string& s, Rng& rng) {
  s.insert(pick_position(s, rng), kTokens[rng.below(kTokens.size())]);
}

// Nesting far deeper than any writer makes: at a random place, or the whole
// text wrapped.
void nest(std::string& s, Rng& rng) {
  static constexpr std::size_t kDepths[] = {64, 200, 1000, 100000};
  const std::size_t depth = kDepths[rng.below(std::size(kDepths))];
  const bool objects = rng.one_in(3);
  std::string open, close;
  for (std::size_t i = 0; i < depth; ++i) open += objects ? "{\"a\":" : "[";
  close.assign(depth, objects ? '}' : ']');
  if (rng.one_in(2)) {
    s = open + s + close;
  } else {
    s.insert(pick_position(s, rng), rng.one_in(2) ? open : open + "0" + close);
  }
}

// Overwrites four bytes with a little-endian length: at the front (a frame
// header), or at a random place.
void tweak_length(std::string& s, Rng& rng) {
  if (s.size() < 4) return;
  std::uint32_t value = kLengths[rng.below(kLengths.size())];
  const std::size_t at = rng.one_in(2) ? 0 : rng.below(s.size() - 3);
  if (rng.one_in(3)) {
    std::uint32_t old = 0;
    for (int i = 0; i < 4; ++i) {
      old |= static_cast<std::uint32_t>(
                 static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]))
             << (8 * i);
    }
    value = old + static_cast<std::uint32_t>(rng.below(5)) - 2u;
  }
  for (int i = 0; i < 4; ++i) {
    s[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

void truncate(std::string& s, Rng& rng) { s.resize(rng.below(s.size() + 1)); }

}  // namespace

std::string mutate(const std::string& input, const std::vector<std::string>& pool, Rng& rng) {
  std::string s = input;
  for (std::size_t round = 0, rounds = 1 + rng.below(4); round < rounds; ++round) {
    switch (rng.below(12)) {
      case 0:
        flip_bits(s, rng);
        break;
      case 1:
        set_bytes(s, rng);
        break;
      case 2:
        insert_bytes(s, rng);
        break;
      case 3:
        delete_range(s, rng);
        break;
      case 4:
        duplicate_range(s, rng);
        break;
      case 5:
        splice(s, pool, rng);
        break;
      case 6:
      case 7:
        tweak_number(s, rng);
        break;
      case 8:
        insert_token(s, rng);
        break;
      case 9:
        if (rng.one_in(4)) nest(s, rng);
        break;
      case 10:
        tweak_length(s, rng);
        break;
      default:
        truncate(s, rng);
        break;
    }
  }
  return s;
}

}  // namespace velk::fuzz
