#include <algorithm>
#include <cmath>

#include "velk/model/harmony/melody_line.hpp"
#include "velk/model/harmony/scales.hpp"

namespace velk::model::harmony::melody {
namespace {

constexpr double kEps = 0.000000001;

bool in_scale(const Key& key, int pc) { return ((key.scale >> (((pc % 12) + 12) % 12)) & 1U) != 0; }

bool chord_has_class(const MelodyChord& chord, int c) {
  return std::any_of(chord.pitches.begin(), chord.pitches.end(),
                     [c](std::uint8_t q) { return q % 12 == c % 12; });
}

bool is_candidate(const Key& key, const MelodyChord* chord, bool passing, int c) {
  bool scale_tone = in_scale(key, c - key.root);
  if (chord == nullptr) return scale_tone;
  if (!passing) return chord_has_class(*chord, c);
  if (!scale_tone) return chord_has_class(*chord, c);
  // A scale tone a semitone from an outside chord tone would clash with it.
  bool clash = std::any_of(chord->pitches.begin(), chord->pitches.end(), [&](std::uint8_t q) {
    int d = ((q - c) % 12 + 12) % 12;
    return !in_scale(key, q - key.root) && (d == 1 || d == 11);
  });
  return !clash || chord_has_class(*chord, c);
}

}  // namespace

Rhythm default_rhythm() {
  using enum RhythmStep;
  return Rhythm{{Note, Hold, Note, Note, Hold, Note, Hold, Note, Note, Hold, Note, Note, Hold, Note,
                 Hold, Rest}};
}

std::vector<std::uint8_t> melody_rows(const Key& key, std::span<const MelodyChord> chords) {
  std::vector<std::uint8_t> rows;
  auto add = [&rows](int p) {
    if (p > 127) return;
    if (std::find(rows.begin(), rows.end(), p) != rows.end()) return;
    rows.push_back(static_cast<std::uint8_t>(p));
  };
  const int root = key.root;
  std::vector<std::uint8_t> iv = scale_intervals(key.scale);
  const int d = static_cast<int>(iv.size());
  if (d > 0) {
    for (int n = 2 * d; n >= 0; --n) add(60 + root + 12 * (n / d) + iv[n % d]);
  }
  for (const MelodyChord& chord : chords) {
    for (std::uint8_t q : chord.pitches) {
      for (int j = 60 + root; j <= 84 + root; ++j) {
        if (j % 12 == q % 12) add(j);
      }
    }
  }
  return rows;
}

std::vector<MelodyNote> melody(const MelodyInput& in) {
  std::vector<MelodyNote> out;
  if (!std::isfinite(in.end) || !(in.end > 0.0) || in.line.empty()) return out;
  const std::vector<std::uint8_t> rows = melody_rows(in.key, in.chords);
  // Clamped while still a double so the cast below cannot overflow.
  const double steps_in_window = std::min(std::max(std::ceil(2.0 * in.end - kEps), 0.0), 8192.0);
  const long limit = static_cast<long>(steps_in_window);

  std::vector<std::pair<LineStep, LineEntry>> entries(in.line.begin(), in.line.end());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first.step < b.first.step; });
  long busy = 0;
  auto rhythm_at = [&in](long s) { return in.rhythm.steps[static_cast<std::size_t>(s % 16)]; };

  for (const auto& [line_step, entry] : entries) {
    const long h = line_step.step;
    if (h >= limit) break;
    if (h < busy) continue;
    if (rhythm_at(h) != RhythmStep::Note) continue;
    const double m = static_cast<double>(h) / 2.0;
    bool hand_hit = std::any_of(in.hand.begin(), in.hand.end(), [m](const auto& span) {
      auto [s, d] = span;
      return (s <= m + kEps && m < s + d - kEps) || (m - kEps <= s && s < m + 0.5 - kEps);
    });
    if (hand_hit) continue;
    const bool passing = h % 2 == 1 && rhythm_at(h - 1) == RhythmStep::Note;
    const MelodyChord* chord = nullptr;
    for (const MelodyChord& c : in.chords) {
      if (c.start - kEps <= m && m < c.start + c.length - kEps) {
        chord = &c;
        break;
      }
    }
    if (rows.empty()) continue;
    int best = -1;
    int best_dist = 0;
    for (std::uint8_t c : rows) {
      if (!is_candidate(in.key, chord, passing, c)) continue;
      int dist = std::abs(static_cast<int>(c) - static_cast<int>(entry.pitch));
      if (best < 0 || dist < best_dist) {
        best = c;
        best_dist = dist;
      }
    }
    if (best < 0) continue;
    long steps = 0;
    if (entry.length) {
      steps = std::min<long>(*entry.length, limit - h);
    } else {
      steps = 1;
      while (h + steps < limit && rhythm_at(h + steps) == RhythmStep::Hold) ++steps;
    }
    double e = m + static_cast<double>(steps) / 2.0;
    for (const auto& [s, d] : in.hand) {
      if (m + kEps < s && s < e) e = s;
    }
    if (entry.length) busy = h + static_cast<long>(std::ceil(2.0 * (e - m) - kEps));
    out.push_back(MelodyNote{m, e - m, line_step, static_cast<std::uint8_t>(best)});
  }
  return out;
}

}  // namespace velk::model::harmony::melody
