#include "velk/model/harmony/arpeggio.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velk::model::harmony::arp {
namespace {

constexpr double kEps = 1e-9;

bool setting_in_range(const Arp& arp) noexcept {
  if (arp.octaves < 1 || arp.octaves > 4) return false;
  if (arp.steps.empty() || arp.steps.size() > 16) return false;
  return std::all_of(arp.steps.begin(), arp.steps.end(),
                     [](const ArpStep& s) { return s.offset >= -12 && s.offset <= 12; });
}

using Entry = std::pair<int, std::size_t>;  // pitch, source index

std::vector<Entry> sequence(const Arp& arp, std::span<const std::uint8_t> pitches) {
  std::vector<Entry> sorted;
  sorted.reserve(pitches.size());
  for (std::size_t i = 0; i < pitches.size(); ++i) sorted.emplace_back(pitches[i], i);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Entry& x, const Entry& y) { return x.first < y.first; });
  if (arp.mode == ArpMode::Down) std::reverse(sorted.begin(), sorted.end());
  if (arp.mode == ArpMode::Cycle && sorted.size() > 2) {
    sorted.reserve(2 * sorted.size() - 2);
    for (std::size_t i = sorted.size() - 2; i >= 1; --i) sorted.push_back(sorted[i]);
  }
  std::vector<Entry> seq;
  seq.reserve(sorted.size() * arp.octaves);
  for (int k = 0; k < arp.octaves; ++k) {
    // Down climbs from the highest octave; Up and Cycle from the lowest.
    const int o = arp.mode == ArpMode::Down ? arp.octaves - 1 - k : k;
    for (const auto& [p, i] : sorted) seq.emplace_back(p + 12 * o, i);
  }
  return seq;
}

}  // namespace

double arp_step_length(ArpRate rate) noexcept {
  switch (rate) {
    case ArpRate::Quarter:
      return 1.0;
    case ArpRate::Eighth:
      return 0.5;
    case ArpRate::EighthTriplet:
      return 1.0 / 3.0;
    case ArpRate::Sixteenth:
      return 0.25;
    case ArpRate::SixteenthTriplet:
      return 1.0 / 6.0;
    case ArpRate::ThirtySecond:
      return 0.125;
  }
  return 0.25;
}

double arp_gate_factor(ArpGate gate) noexcept {
  switch (gate) {
    case ArpGate::Short:
      return 0.5;
    case ArpGate::Full:
      return 1.0;
    case ArpGate::Long:
      return 2.0;
  }
  return 1.0;
}

std::vector<ArpNote> arp_run_window(const Arp& arp, std::span<const std::uint8_t> pitches, double a,
                                    double b, double e, double f) {
  std::vector<ArpNote> out;
  if (pitches.empty() || !std::isfinite(a) || !std::isfinite(b) || !(b > 0) || !std::isfinite(e) ||
      !std::isfinite(f) || f <= e || !setting_in_range(arp)) {
    return out;
  }
  const double run_end = a + b;
  const double r = std::min(run_end, f);
  if (!(r > a + kEps && r > e + kEps)) return out;

  if (arp.mode == ArpMode::Off) {
    if (e - kEps <= a && a < r - kEps) {
      for (std::size_t i = 0; i < pitches.size(); ++i) out.push_back({i, 0, a, b, pitches[i]});
    }
    return out;
  }

  const std::vector<Entry> seq = sequence(arp, pitches);
  const std::uint64_t n = seq.size();
  const double s = arp_step_length(arp.rate);
  const double len = s * arp_gate_factor(arp.gate);

  std::uint64_t j = 0;
  if (e > a) {
    const double q = std::floor((e - a) / s);
    // Beyond 2^53 steps the step times can no longer be told apart; such a window is unplayable
    // and converting the count would overflow.
    if (!(q < 9007199254740992.0)) return out;
    if (q > 0) j = static_cast<std::uint64_t>(q);
  }
  while (a + s * static_cast<double>(j) < e - kEps) ++j;

  for (double k = a + s * static_cast<double>(j); k < r - kEps;
       ++j, k = a + s * static_cast<double>(j)) {
    const ArpStep& step = arp.steps[j % arp.steps.size()];
    if (step.silent) continue;
    const Entry& entry = seq[j % n];
    const int pitch = entry.first + step.offset;
    if (pitch < 0 || pitch > 127) continue;
    out.push_back(
        {entry.second, j, k, std::min(len, run_end - k), static_cast<std::uint8_t>(pitch)});
  }
  return out;
}

}  // namespace velk::model::harmony::arp
