#pragma once
// Straight (not premultiplied) RGBA colours with components from 0 to 1.
#include <cstdint>

namespace velk::gui {

struct Rgba {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;
  friend bool operator==(const Rgba&, const Rgba&) = default;
  Rgba with_alpha(float alpha) const { return {r, g, b, alpha}; }
};

// From 8-bit channels, as the palette states colours.
constexpr Rgba rgb8(int r, int g, int b, float a = 1) {
  return {r / 255.f, g / 255.f, b / 255.f, a};
}
// From 0xRRGGBB.
constexpr Rgba rgb(std::uint32_t hex, float a = 1) {
  return rgb8(static_cast<int>((hex >> 16) & 0xff), static_cast<int>((hex >> 8) & 0xff),
              static_cast<int>(hex & 0xff), a);
}

}  // namespace velk::gui
