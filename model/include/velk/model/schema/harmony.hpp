#pragma once
// The song's key.

#include <cstdint>

namespace velk::model::harmony {

struct Key {
  std::uint8_t root = 0;    // pitch class 0 to 11
  std::uint16_t scale = 0;  // 12-bit pitch-class set, bit 0 the root
  friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace velk::model::harmony
