#pragma once
// Measures on rendered samples: the magnitude of one frequency, the
// strongest frequency, peaks and the largest step between samples.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace velk::engine::testing {

inline double pitchHz(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

// The magnitude of frequency `hz` in x[from, from + n) at `rate` (Goertzel
// over a Hann window, so that neighbouring notes leak little), scaled to the
// amplitude of a sine of that frequency.
inline double magnitudeAt(const std::vector<float>& x, std::size_t from, std::size_t n, double hz,
                          double rate) {
  const double w = 2.0 * std::numbers::pi * hz / rate;
  const double c = 2.0 * std::cos(w);
  const double hann = 2.0 * std::numbers::pi / static_cast<double>(n - 1);
  double s1 = 0;
  double s2 = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    const double window = 0.5 - 0.5 * std::cos(hann * static_cast<double>(i - from));
    const double s0 = x[i] * window + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 4.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(n);
}

// The strongest frequency of x[from, from + n) between 40 Hz and 4 kHz, to 0.25 Hz.
inline double dominantHz(const std::vector<float>& x, std::size_t from, std::size_t n,
                         double rate) {
  double best = 0;
  double bestHz = 0;
  const auto scan = [&](double lo, double hi, double step) {
    for (double hz = lo; hz <= hi; hz += step) {
      const double m = magnitudeAt(x, from, n, hz, rate);
      if (m > best) {
        best = m;
        bestHz = hz;
      }
    }
  };
  scan(40, 4000, 1.0);
  scan(bestHz - 1, bestHz + 1, 0.25);
  return bestHz;
}

inline double peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double p = 0;
  for (std::size_t i = from; i < to && i < x.size(); ++i) {
    p = std::max(p, std::abs(static_cast<double>(x[i])));
  }
  return p;
}

// The largest step between neighbouring samples in [from, to).
inline double largestStep(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double d = 0;
  for (std::size_t i = from + 1; i < to && i < x.size(); ++i) {
    d = std::max(d, std::abs(static_cast<double>(x[i]) - x[i - 1]));
  }
  return d;
}

}  // namespace velk::engine::testing
