#include "velk/model/id.hpp"

#include <cmath>
#include <cstdint>

#include "velk/base/sat_cast.hpp"

namespace velk::model::id {
namespace {

constexpr bool is_lower_hex(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
constexpr bool is_base36(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool all_of(std::string_view s, bool (*pred)(char) noexcept) noexcept {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

// Replica id, the separator, then 1..11 base-36 characters.
bool replica_counter_shape(std::string_view s, char sep) noexcept {
  if (s.size() < 18 || s.size() > 28) return false;
  return is_replica_id(s.substr(0, 16)) && s[16] == sep && all_of(s.substr(17), is_base36);
}

}  // namespace

std::string_view replica_prefix(std::string_view id) noexcept {
  if (id.size() <= 16) return id;
  const auto b = static_cast<unsigned char>(id[16]);
  if ((b & 0xC0) == 0x80) return id;  // byte 16 continues a character
  return id.substr(0, 16);
}

ReplicaId replica_of(const ChangeId& change) {
  return ReplicaId::make(replica_prefix(change.view()));
}

std::string copy_id(std::string_view source, double x) {
  // round() rounds halves away from zero; sat_cast saturates and maps NaN to 0.
  const auto s = sat_cast<std::int64_t>(std::round(x * 1e9));
  std::uint64_t h = 14695981039346656037ull;
  const auto mix = [&h](unsigned char byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  for (char c : source) mix(static_cast<unsigned char>(c));
  const auto bits = static_cast<std::uint64_t>(s);
  for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(bits >> (8 * i)));
  h %= 3656158440062976ull;  // 36^10

  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  char digits[10];
  for (int i = 9; i >= 0; --i) {
    digits[i] = kDigits[h % 36];
    h /= 36;
  }
  std::string out(replica_prefix(source));
  out += ".z";
  out.append(digits, 10);
  return out;
}

bool is_replica_id(std::string_view s) noexcept {
  return s.size() == 16 && all_of(s, is_lower_hex);
}

bool is_allocated_id(std::string_view s) noexcept { return replica_counter_shape(s, '.'); }

bool is_turn_id(std::string_view s) noexcept { return replica_counter_shape(s, '/'); }

bool is_change_id(std::string_view s) noexcept {
  if (s.size() < 18 || s.size() > 33) return false;
  if (!is_replica_id(s.substr(0, 16)) || s[16] != ':') return false;
  const auto number = s.substr(17);
  return number[0] != '0' && all_of(number, is_digit);
}

bool is_track_id(std::string_view s) noexcept { return s == kMasterTrackId || is_allocated_id(s); }

bool is_content_hash(std::string_view s) noexcept {
  return s.size() == 64 && all_of(s, is_lower_hex);
}

}  // namespace velk::model::id
