#include "velk/engine/devices/synth_waves.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace velk::engine {

const SynthWaves& SynthWaves::shared() {
  static const SynthWaves waves;
  return waves;
}

SynthWaves::SynthWaves() {
  constexpr double pi = std::numbers::pi;
  for (int k = 0; k < kLength; ++k) sine_[k] = static_cast<float>(std::sin(2.0 * pi * k / kLength));
  sine_[kLength] = sine_[0];
  int from = 1;
  for (int j = 0; j < kLevels; ++j) {
    if (j > 0) {
      saw_[j] = saw_[j - 1];
      square_[j] = square_[j - 1];
      triangle_[j] = triangle_[j - 1];
    }
    for (int i = from; i <= harmonics[j]; ++i) {
      const float sawGain = static_cast<float>(-2.0 / (i * pi));
      const bool odd = (i % 2) == 1;
      const float squareGain = static_cast<float>(4.0 / (i * pi));
      const float triangleGain = static_cast<float>(-8.0 / (pi * pi * i * i));
      for (int k = 0; k < kLength; ++k) {
        const std::size_t at = static_cast<std::size_t>(i) * k % kLength;
        const float s = sine_[at];
        saw_[j][k] = std::fma(sawGain, s, saw_[j][k]);
        if (odd) {
          const float c = sine_[(at + kLength / 4) % kLength];
          square_[j][k] = std::fma(squareGain, s, square_[j][k]);
          triangle_[j][k] = std::fma(triangleGain, c, triangle_[j][k]);
        }
      }
    }
    from = harmonics[j] + 1;
    saw_[j][kLength] = saw_[j][0];
    square_[j][kLength] = square_[j][0];
    triangle_[j][kLength] = triangle_[j][0];
  }
}

SynthWaves::Read SynthWaves::read(int wave, double f) const noexcept {
  if (wave == 2) return Read{0, &sine_, nullptr, 1.0};
  const auto& set = wave == 1 ? square_ : wave == 3 ? triangle_ : saw_;
  const double h = f > 0 ? 0.5 / f : 1024.0;
  const int n = static_cast<int>(std::min(h, 1024.0));
  if (n < 2) return Read{1, &set[0], nullptr, std::clamp((h - 1.0) * 10.0, 0.0, 1.0)};
  const int level = n < 4 ? n - 1 : static_cast<int>(std::bit_width(static_cast<unsigned>(n)));
  const int l = std::min(level, kLevels - 1);
  const double y = (h / harmonics[l] - 1.0) * 8.0;
  if (y >= 1.0 || l == 0) return Read{0, &set[l], nullptr, 1.0};
  return Read{2, &set[l], &set[l - 1], y};
}

double SynthWaves::sample(const Read& r, double phase) const noexcept {
  const double x0 = phase * kLength;
  const int i = std::clamp(static_cast<int>(x0), 0, kLength - 1);
  const double x = x0 - i;
  const Table& t = *r.table;
  const double v = t[i] + x * (static_cast<double>(t[i + 1]) - t[i]);
  if (r.mode == 0) return v;
  if (r.mode == 1) return v * r.weight;
  const Table& u = *r.lower;
  const double w = u[i] + x * (static_cast<double>(u[i + 1]) - u[i]);
  return w + r.weight * (v - w);
}

}  // namespace velk::engine
