#include "velk/model/harmony/chord_pitches.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace velk::model::harmony::chord {
namespace {

using Kind = ChordSpecError::Kind;

int mod12(int x) noexcept { return ((x % 12) + 12) % 12; }

int floor_div(int a, int b) noexcept {
  const int q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

ChordSpecError invalid(std::string_view sentence) {
  return ChordSpecError{Kind::Invalid, std::string(sentence)};
}

std::string move_text(const Move& m) {
  switch (m.kind) {
    case MoveKind::Octave:
      return fmt::format("Octave({})", int{m.arg});
    case MoveKind::SpreadUp:
      return fmt::format("SpreadUp({})", int{m.arg});
    case MoveKind::SpreadDown:
      return fmt::format("SpreadDown({})", int{m.arg});
    case MoveKind::SpreadBoth:
      return "SpreadBoth";
    case MoveKind::Rotate:
      return fmt::format("Rotate({})", int{m.arg});
    case MoveKind::WidestDown:
      return "WidestDown";
    case MoveKind::Drop:
      return fmt::format("Drop({})", int{m.arg});
    case MoveKind::Transpose:
      return fmt::format("Transpose({})", int{m.arg});
  }
  return "?";
}

bool move_in_range(const Move& m) noexcept {
  const int a = m.arg;
  switch (m.kind) {
    case MoveKind::Octave:
      return a != 0 && a >= -2 && a <= 2;
    case MoveKind::SpreadUp:
    case MoveKind::SpreadDown:
      return a >= 1 && a <= 2;
    case MoveKind::Rotate:
      return a != 0 && a >= -4 && a <= 4;
    case MoveKind::Transpose:
      return a != 0 && a >= -11 && a <= 11;
    case MoveKind::Drop:
      return a >= 0 && a <= 3;
    case MoveKind::SpreadBoth:
    case MoveKind::WidestDown:
      return true;
  }
  return false;
}

enum class Role : std::uint8_t {
  Root,
  Second,
  Third,
  Fourth,
  Fifth,
  Sixth,
  Seventh,
  Ninth,
  Eleventh,
  Other
};

struct Voice {
  int pitch = 0;
  Role role = Role::Other;
};

// Scale degrees: degree j stands at base + d[j mod n] + 12 (j div n).
struct Degrees {
  std::vector<std::uint8_t> d;
  int base = 0;

  Degrees(Scale scale, int base_pitch) : d(scale_intervals(degree_scale(scale))), base(base_pitch) {
    // A scale without tones never reaches here from a key; count the root alone.
    if (d.empty()) d.push_back(0);
  }
  int n() const noexcept { return static_cast<int>(d.size()); }
  int at(int j) const noexcept { return base + d[j % n()] + 12 * (j / n()); }
};

Role shape_role(int e) noexcept {
  switch (e) {
    case 0:
      return Role::Root;
    case 1:
      return Role::Second;
    case 2:
      return Role::Third;
    case 3:
      return Role::Fourth;
    case 4:
      return Role::Fifth;
    case 5:
      return Role::Sixth;
    case 6:
      return Role::Seventh;
    case 8:
      return Role::Ninth;
    case 10:
      return Role::Eleventh;
    default:
      return Role::Other;
  }
}

Role interval_role(int i) noexcept {
  if (i == 13 || i == 14) return Role::Ninth;
  if (i == 17) return Role::Eleventh;
  static constexpr std::array<Role, 12> kByClass{
      Role::Root,  Role::Other, Role::Second, Role::Third, Role::Third,   Role::Fourth,
      Role::Fifth, Role::Fifth, Role::Fifth,  Role::Sixth, Role::Seventh, Role::Seventh};
  return kByClass[static_cast<std::size_t>(i % 12)];
}

bool any_role(const std::vector<Voice>& vs, Role r) noexcept {
  return std::ranges::any_of(vs, [r](const Voice& v) { return v.role == r; });
}

// Into 0 to 127 by whole octaves.
int fold(int p) noexcept {
  if (p < 0) return mod12(p);
  if (p > 127) return p - 12 * ((p - 127 + 11) / 12);
  return p;
}

std::vector<std::uint8_t> finish(const std::vector<int>& ps, std::size_t keep) {
  std::vector<std::uint8_t> out;
  out.reserve(ps.size());
  for (int p : ps) out.push_back(static_cast<std::uint8_t>(fold(p)));
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (out.size() > keep) out.resize(keep);
  return out;
}

void sort_voices(std::vector<Voice>& vs) { std::ranges::stable_sort(vs, {}, &Voice::pitch); }

void apply_move(std::vector<Voice>& vs, const Move& m) {
  sort_voices(vs);
  const std::size_t c = vs.size();
  const int a = m.arg;
  switch (m.kind) {
    case MoveKind::Octave:
      for (Voice& v : vs) v.pitch += 12 * a;
      break;
    case MoveKind::SpreadUp:
      for (std::size_t i = 1; i < c; i += 2) vs[i].pitch += 12 * a;
      break;
    case MoveKind::SpreadDown:
      for (std::size_t i = 0; i < c; i += 2) vs[i].pitch -= 12 * a;
      break;
    case MoveKind::SpreadBoth:
      for (std::size_t i = 0; i < c; ++i) vs[i].pitch += i % 2 == 0 ? -12 : 12;
      break;
    case MoveKind::Rotate: {
      if (c < 3) break;
      const std::size_t k = static_cast<std::size_t>(std::abs(a)) % c;
      if (a > 0) {
        for (std::size_t i = 0; i < k; ++i) vs[i].pitch += 12;
      } else {
        for (std::size_t i = c - k; i < c; ++i) vs[i].pitch -= 12;
      }
      break;
    }
    case MoveKind::WidestDown: {
      if (c < 3) break;
      std::size_t widest = 0;
      int widest_gap = vs[1].pitch - vs[0].pitch;
      for (std::size_t i = 1; i + 1 < c; ++i) {
        const int gap = vs[i + 1].pitch - vs[i].pitch;
        if (gap > widest_gap) {
          widest_gap = gap;
          widest = i;
        }
      }
      // The wrap-around gap: from the top voice up to the lowest pitch class
      // raised past it.
      int up = vs.front().pitch + 12;
      while (up <= vs.back().pitch) up += 12;
      if (up - vs.back().pitch > widest_gap) widest = c - 1;
      if (widest == 0) break;
      for (std::size_t i = widest; i < c; ++i) vs[i].pitch -= 12;
      break;
    }
    case MoveKind::Drop: {
      static constexpr std::array<Role, 4> kTone{Role::Root, Role::Third, Role::Fifth,
                                                 Role::Seventh};
      if (a < 0 || a > 3) break;
      const Role r = kTone[static_cast<std::size_t>(a)];
      for (Voice& v : vs) {
        if (v.role == r) v.pitch -= 12;
      }
      break;
    }
    case MoveKind::Transpose:
      for (Voice& v : vs) v.pitch += a;
      break;
  }
}

}  // namespace

std::expected<ChordSpec, ChordSpecError> make_chord_spec(bool root_is_offset, std::uint8_t root,
                                                         Tones tones, std::vector<Alter> alter,
                                                         Voicing voicing, std::uint8_t bass,
                                                         std::vector<Move> moves) {
  if (root_is_offset && root > 11) {
    return std::unexpected(ChordSpecError{
        Kind::OffsetOutOfRange, fmt::format("Chord offset must be 0 to 11, not {}.", root)});
  }
  const auto& t = tones.tones;
  if (!tones.shape && (t.empty() || t.size() > 16)) {
    return std::unexpected(invalid("Chord intervals must have 1 to 16 entries."));
  }
  if (tones.shape && (t.empty() || t.size() > 8)) {
    return std::unexpected(invalid("Chord shape must have 1 to 8 entries."));
  }
  if (tones.shape && t.front() != 0) return std::unexpected(invalid("First chord tone must be 0."));
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (!(t[i - 1] < t[i])) return std::unexpected(invalid("Chord tones must be strictly rising."));
  }
  const std::uint8_t max = tones.shape ? 13 : 60;
  if (std::ranges::any_of(t, [max](std::uint8_t x) { return x > max; })) {
    return std::unexpected(invalid("A chord tone exceeds its maximum."));
  }
  if (alter.size() > 4) {
    return std::unexpected(
        ChordSpecError{Kind::TooManyAlters,
                       fmt::format("A chord takes at most {} alters, not {}.", 4, alter.size())});
  }
  if (bass > 3) {
    return std::unexpected(ChordSpecError{
        Kind::BassOutOfRange, fmt::format("Bass octave must be 0 to {}, not {}.", 3, bass)});
  }
  if (moves.size() > 8) {
    return std::unexpected(
        ChordSpecError{Kind::TooManyMoves,
                       fmt::format("A chord takes at most {} moves, not {}.", 8, moves.size())});
  }
  for (const Move& m : moves) {
    if (!move_in_range(m)) {
      return std::unexpected(ChordSpecError{Kind::MoveOutOfRange,
                                            fmt::format("Move {} is out of range.", move_text(m))});
    }
  }
  ChordSpec s;
  s.root_is_offset = root_is_offset;
  s.root = root;
  s.tones = std::move(tones);
  s.alter = std::move(alter);
  s.voicing = voicing;
  s.bass = bass;
  s.moves = std::move(moves);
  return s;
}

std::optional<DropTone> drop_tone_from_name(std::string_view name) noexcept {
  static constexpr std::array<std::string_view, 4> kNames{"root", "third", "fifth", "seventh"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<DropTone>(i);
  }
  return std::nullopt;
}

std::vector<std::uint8_t> pitches(const ChordSpec& spec, Scale scale, std::uint8_t base,
                                  std::optional<std::uint8_t> target) {
  const Degrees deg(scale, base);
  const bool shape = spec.tones.shape;

  // Root pitch and root degree.
  int R = 0;
  int r = 0;
  if (!spec.root_is_offset) {
    r = spec.root;
    R = deg.at(r);
  } else {
    R = base + spec.root;
    for (int j = 0; j < deg.n(); ++j) {
      if (deg.d[static_cast<std::size_t>(j)] <= spec.root) r = j;
    }
  }
  const auto at = [&](int semis, int steps) { return shape ? deg.at(r + steps) : R + semis; };

  std::vector<Voice> vs;
  for (std::uint8_t e : spec.tones.tones) {
    if (shape) {
      vs.push_back(e == 0 ? Voice{R, Role::Root} : Voice{deg.at(r + e), shape_role(e)});
    } else {
      vs.push_back(Voice{R + e, interval_role(e)});
    }
  }

  bool quartal = false;
  for (Alter a : spec.alter) {
    switch (a) {
      case Alter::Power: {
        if (vs.empty()) break;
        std::vector<Voice> kept;
        for (const Voice& v : vs) {
          if (v.role == Role::Root || v.role == Role::Fifth) kept.push_back(v);
        }
        if (kept.empty()) {
          kept.push_back(*std::ranges::min_element(vs, {}, &Voice::pitch));
        }
        vs = std::move(kept);
        break;
      }
      case Alter::Sus2:
        for (Voice& v : vs) {
          if (v.role == Role::Third) v = Voice{at(2, 1), Role::Second};
        }
        break;
      case Alter::Sus4:
        for (Voice& v : vs) {
          if (v.role == Role::Third) v = Voice{at(5, 3), Role::Fourth};
        }
        break;
      case Alter::Add6:
      case Alter::Add69: {
        bool had_seventh = false;
        for (Voice& v : vs) {
          if (v.role == Role::Seventh) {
            v = Voice{at(9, 5), Role::Sixth};
            had_seventh = true;
          }
        }
        if (!had_seventh && !any_role(vs, Role::Sixth)) vs.push_back(Voice{at(9, 5), Role::Sixth});
        if (a == Alter::Add69 && !any_role(vs, Role::Ninth)) {
          vs.push_back(Voice{at(14, 8), Role::Ninth});
        }
        break;
      }
      case Alter::Add911:
        if (!any_role(vs, Role::Ninth)) vs.push_back(Voice{at(14, 8), Role::Ninth});
        if (!any_role(vs, Role::Eleventh)) vs.push_back(Voice{at(17, 10), Role::Eleventh});
        break;
      case Alter::Quartal: {
        const int count = static_cast<int>(vs.size());
        vs.clear();
        if (count > 0) vs.push_back(Voice{R, Role::Root});
        for (int j = 1; j < count; ++j) vs.push_back(Voice{at(5 * j, 3 * j), Role::Other});
        quartal = true;
        break;
      }
    }
  }

  // Voicing around the target.
  const auto centre = [&vs](int T) {
    const int c = static_cast<int>(vs.size());
    if (c == 0) return;
    int S = 0;
    for (const Voice& v : vs) S += v.pitch;
    const int oct = floor_div(12 * c + 2 * (c * T - S), 24 * c);
    for (Voice& v : vs) v.pitch += 12 * oct;
  };
  const auto nearest = [&vs](int T) {
    for (Voice& v : vs) {
      const int d = mod12(v.pitch - T);
      v.pitch = d < 6 ? T + d : T + d - 12;
    }
  };
  if (target) {
    const int T = *target;
    if (spec.voicing == Voicing::Root || quartal) {
      centre(T);
    } else {
      nearest(T);
    }
  }
  if (spec.voicing == Voicing::Spread) {
    for (std::size_t i = 1; i < vs.size(); i += 2) vs[i].pitch += 12;
  }

  // Bass below the chord.
  if (spec.bass >= 1 && spec.bass <= 3) {
    if (vs.size() > 3) {
      const auto it = std::ranges::find(vs, Role::Root, &Voice::role);
      if (it != vs.end()) vs.erase(it);
    }
    int L = R;
    if (!vs.empty()) L = std::ranges::min_element(vs, {}, &Voice::pitch)->pitch;
    int d = mod12(L - R);
    if (d == 0) d = 12;
    vs.push_back(Voice{L - d - 12 * (spec.bass - 1), Role::Root});
  }

  for (const Move& m : spec.moves) apply_move(vs, m);

  std::vector<int> ps;
  ps.reserve(vs.size());
  for (const Voice& v : vs) ps.push_back(v.pitch);
  return finish(ps, 16);
}

PitchClass root_pitch_class(const ChordSpec& spec, Scale scale, PitchClass key_root) {
  const Degrees deg(scale, 0);
  int pc = spec.root_is_offset ? spec.root : deg.at(spec.root);
  pc += key_root;
  for (const Move& m : spec.moves) {
    if (m.kind == MoveKind::Transpose) pc += m.arg;
  }
  return static_cast<PitchClass>(mod12(pc));
}

std::vector<std::uint8_t> with_root(const ChordSpec& spec, PitchClass root, Scale scale,
                                    PitchClass key_root, std::optional<std::uint8_t> target) {
  const int base = key_root + 48 > 127 ? key_root + 36 : key_root + 48;
  const std::vector<std::uint8_t> ps =
      pitches(spec, scale, static_cast<std::uint8_t>(base), target);
  const int from = root_pitch_class(spec, scale, key_root);
  const int shift = mod12(int{root} - from + 6) - 6;
  std::vector<int> moved;
  moved.reserve(ps.size());
  for (std::uint8_t p : ps) moved.push_back(p + shift);
  return finish(moved, moved.size());
}

std::expected<ChordSpec, ChordSpecError> from_pitches(std::span<const std::uint8_t> notes,
                                                      PitchClass root, PitchClass key_root) {
  std::vector<int> ps;
  for (std::uint8_t p : notes) {
    if (p < 128) ps.push_back(p);
  }
  if (ps.empty()) return std::unexpected(invalid("Chord intervals must have 1 to 16 entries."));
  std::ranges::sort(ps);
  ps.erase(std::unique(ps.begin(), ps.end()), ps.end());
  const int E = ps.front();
  const int below = mod12(E % 12 - root);
  Tones tones{false, {}};
  for (int p : ps) {
    const int interval = below + (p - E);
    if (interval > 60) return std::unexpected(invalid("A chord tone exceeds its maximum."));
    tones.tones.push_back(static_cast<std::uint8_t>(interval));
  }
  return make_chord_spec(true, static_cast<std::uint8_t>(mod12(int{root} - key_root)),
                         std::move(tones), {}, Voicing::Root, 0, {});
}

}  // namespace velk::model::harmony::chord
