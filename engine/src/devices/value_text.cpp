#include "velk/engine/devices/value_text.hpp"

#include <cctype>
#include <string>

#include "velk/engine/protocol/json.hpp"

namespace velk::engine {

namespace {

// The byte length of a value space at the start of `s`, or 0.
std::size_t spaceAt(std::string_view s) noexcept {
  if (s.empty()) return 0;
  if (s[0] == ' ' || s[0] == '\t') return 1;
  if (s.starts_with("\xC2\xA0")) return 2;
  if (s.starts_with("\xE2\x80\xAF")) return 3;
  return 0;
}

// The byte length of a value space that ends `s`, or 0.
std::size_t spaceBefore(std::string_view s) noexcept {
  if (s.empty()) return 0;
  if (s.back() == ' ' || s.back() == '\t') return 1;
  if (s.ends_with("\xC2\xA0")) return 2;
  if (s.ends_with("\xE2\x80\xAF")) return 3;
  return 0;
}

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

char lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameLetters(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether `rest` is `word` (any case) followed by value spaces only.
bool isWord(std::string_view rest, std::string_view word) noexcept {
  return spaceAt(rest) == 0 && sameLetters(trimValueSpace(rest), word);
}

}  // namespace

std::string_view trimValueSpace(std::string_view text) noexcept {
  while (const std::size_t n = spaceAt(text)) text.remove_prefix(n);
  while (const std::size_t n = spaceBefore(text)) text.remove_suffix(n);
  return text;
}

std::optional<double> numberInUnit(std::string_view text, std::string_view unit) noexcept {
  while (const std::size_t n = spaceAt(text)) text.remove_prefix(n);
  std::string number;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (i + 1 >= text.size() || !(isDigit(text[i + 1]) || text[i + 1] == '.')) return std::nullopt;
    number += text[i++];
  }
  // Integer digits; a "," must separate groups of three.
  std::size_t group = 0;
  bool grouped = false;
  bool anyDigit = false;
  while (i < text.size()) {
    if (isDigit(text[i])) {
      number += text[i++];
      ++group;
      anyDigit = true;
      continue;
    }
    if (text[i] != ',') break;
    const bool firstOk = !grouped && group >= 1 && group <= 3;
    const bool laterOk = grouped && group == 3;
    if (!firstOk && !laterOk) return std::nullopt;
    // Exactly three digits follow, then a non-digit or the end.
    if (!(i + 3 < text.size() && isDigit(text[i + 1]) && isDigit(text[i + 2]) &&
          isDigit(text[i + 3]))) {
      return std::nullopt;
    }
    if (i + 4 < text.size() && isDigit(text[i + 4])) return std::nullopt;
    grouped = true;
    group = 0;
    ++i;
  }
  if (grouped && group != 3) return std::nullopt;
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && isDigit(text[i])) {
      number += text[i++];
      anyDigit = true;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && isDigit(text[j])) {
      number.append(text.substr(i, j - i));
      i = j;
      while (i < text.size() && isDigit(text[i])) number += text[i++];
    }
  }
  const auto [value, ok] = protocol::parseDouble(number);
  if (!ok) return std::nullopt;
  std::string_view rest = text.substr(i);
  while (const std::size_t n = spaceAt(rest)) rest.remove_prefix(n);
  if (rest.empty()) return value;
  if (unit.empty()) return std::nullopt;
  if (isWord(rest, unit)) return value;
  if (sameLetters(unit, "s") && isWord(rest, "ms")) return value * 0.001;
  if (sameLetters(unit, "ms") && isWord(rest, "s")) return value * 1000.0;
  if (sameLetters(unit, "Hz") && lower(rest[0]) == 'k') {
    std::string_view after = rest.substr(1);
    while (const std::size_t n = spaceAt(after)) after.remove_prefix(n);
    if (after.empty() || isWord(after, "Hz")) return value * 1000.0;
  }
  return std::nullopt;
}

bool isMinusInfDb(std::string_view text) noexcept {
  const std::string_view t = trimValueSpace(text);
  std::string_view rest;
  if (t.size() >= 4 && t[0] == '-' && sameLetters(t.substr(1, 3), "inf")) {
    rest = t.substr(4);
  } else if (t.starts_with("-\xE2\x88\x9E")) {
    rest = t.substr(4);
  } else {
    return false;
  }
  rest = trimValueSpace(rest);
  return rest.empty() || sameLetters(rest, "dB");
}

}  // namespace velk::engine
