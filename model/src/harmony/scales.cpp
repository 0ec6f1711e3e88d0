#include "velk/model/harmony/scales.hpp"

#include <array>
#include <cmath>
#include <set>
#include <string>

#include "velk/model/project/project.hpp"

namespace velk::model::harmony {
namespace tables {
namespace {

constexpr std::array<ScaleInfo, 36> kScales{{
    {"Chromatic", "chrom", 4095, {}, 0},
    {"Major", "maj", 2741, {}, 0},
    {"Dorian", "dor", 1709, {}, 10},
    {"Phrygian", "phr", 1451, {}, 8},
    {"Lydian", "lyd", 2773, {}, 7},
    {"Mixolydian", "mix", 1717, {}, 5},
    {"Minor", "min", 1453, {}, 3},
    {"Locrian", "loc", 1387, {}, 1},
    {"Pentatonic Minor", "min5", 1193, 1453, 3},
    {"Pentatonic Major", "maj5", 661, 2741, 0},
    {"Melodic Minor", "mmin", 2733, {}, 3},
    {"Harmonic Minor", "hmin", 2477, {}, 3},
    {"Whole Tone", "wt", 1365, {}, 0},
    {"Blues", "blu", 1257, 1453, 3},
    {"Combo Minor", "comb", 3501, {}, 3},
    {"Persian", "pers", 2419, {}, 8},
    {"Iwato", "iwa", 1123, {}, 1},
    {"In-Sen", "ins", 1187, {}, 3},
    {"Hirajoshi", "hira", 397, {}, 3},
    {"Pelog", "pelg", 395, {}, 3},
    {"Phrygian Dominant", "phrd", 1459, {}, 8},
    {"Whole-Half Diminished", "whd", 2925, {}, 3},
    {"Half-Whole Diminished", "hwd", 1755, {}, 3},
    {"Spanish", "span", 1403, {}, 8},
    {"Major Locrian", "majl", 1397, {}, 5},
    {"Super Locrian", "sloc", 1371, {}, 1},
    {"Dorian ♭2", "dor2", 1707, {}, 8},
    {"Lydian Augmented", "lyda", 2901, {}, 7},
    {"Lydian Dominant", "lydd", 1749, {}, 5},
    {"Double Harmonic Major", "dhm", 2483, {}, 8},
    {"Lydian ♯2 ♯6", "ly26", 3289, {}, 7},
    {"Ultraphrygian", "ultr", 923, {}, 3},
    {"Hungarian Minor", "hung", 2509, {}, 3},
    {"Oriental", "orie", 1651, {}, 8},
    {"Ionian ♯2 ♯5", "io25", 2873, {}, 0},
    {"Locrian ♭♭3 ♭♭7", "lo37", 871, {}, 1},
}};

}  // namespace

std::span<const ScaleInfo> scale_table() noexcept { return kScales; }

}  // namespace tables

namespace {

constexpr std::array<std::string_view, 12> kSharp{"C",  "C♯", "D",  "D♯", "E",  "F",
                                                  "F♯", "G",  "G♯", "A",  "A♯", "B"};
constexpr std::array<std::string_view, 12> kFlat{"C",  "D♭", "D",  "E♭", "E",  "F",
                                                 "G♭", "G",  "A♭", "A",  "B♭", "B"};
constexpr std::array<std::string_view, 12> kAscii{"C",  "C#", "D",  "D#", "E",  "F",
                                                  "F#", "G",  "G#", "A",  "A#", "B"};

bool has_bit(unsigned mask, unsigned n) noexcept { return ((mask >> n) & 1U) != 0; }

// Semitones from a scale's root to the tonic of its relative major key.
unsigned spelling_offset(Scale s) noexcept {
  if (const ScaleInfo* row = scale_info(s)) return row->offset;
  return has_bit(s, 3) && !has_bit(s, 4) ? 3 : 0;
}

}  // namespace

const ScaleInfo* scale_info(Scale s) noexcept {
  for (const ScaleInfo& row : tables::scale_table()) {
    if (row.mask == s) return &row;
  }
  return nullptr;
}

std::vector<std::uint8_t> scale_intervals(Scale s) {
  std::vector<std::uint8_t> out;
  for (std::uint8_t n = 0; n < 12; ++n) {
    if (has_bit(s, n)) out.push_back(n);
  }
  return out;
}

std::string scale_mask_string(Scale s) {
  std::string out(12, '0');
  for (unsigned n = 0; n < 12; ++n) {
    if (has_bit(s, n)) out[n] = '1';
  }
  return out;
}

Scale degree_scale(Scale s) noexcept {
  const ScaleInfo* row = scale_info(s);
  return row && row->parent ? *row->parent : s;
}

std::string normalize_scale_name(std::string_view name) {
  static constexpr std::string_view kFlatSign = "♭";
  static constexpr std::string_view kSharpSign = "♯";
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::string_view rest = name.substr(i);
    if (rest.starts_with(kFlatSign)) {
      out += 'b';
      i += kFlatSign.size();
      continue;
    }
    if (rest.starts_with(kSharpSign)) {
      out += '#';
      i += kSharpSign.size();
      continue;
    }
    const char c = name[i++];
    if (c == ' ' || c == '-' || c == '.' || c == '_') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

std::string_view pitch_class_name(PitchClass pc, std::optional<Key> key) noexcept {
  const unsigned p = pc % 12U;
  if (!key) return kSharp[p];
  const unsigned degree = (p + 12U - key->root % 12U) % 12U;
  const Scale spelling = degree_scale(key->scale);
  const bool lowered = (degree == 1 || degree == 3 || degree == 5 || degree == 8 || degree == 10) &&
                       !has_bit(spelling, degree);
  const unsigned tonic = (key->root + spelling_offset(key->scale)) % 12U;
  const bool flat_key =
      tonic == 1 || tonic == 3 || tonic == 5 || tonic == 6 || tonic == 8 || tonic == 10;
  return flat_key || lowered ? kFlat[p] : kSharp[p];
}

std::string note_name(std::uint8_t pitch) {
  const int octave = pitch / 12 - 2;
  return std::string(kAscii[pitch % 12]) + std::to_string(octave);
}

Key propose_key(const schema::Project& project) {
  constexpr Key kFallback{0, kMajor};
  std::set<std::string, std::less<>> drum_tracks;
  for (const schema::Device& d : project.device_list()) {
    const schema::Builtin* b = d.processor.builtin();
    if (!b || *b != schema::Builtin::Drums) continue;
    if (const id::TrackId* t = project.track_of(d.id.view())) {
      drum_tracks.emplace(t->view());
    }
  }

  std::array<double, 12> bins{};
  for (const Shared<schema::Entity>& e : project.clips) {
    const schema::MidiClip* clip = e->as<schema::MidiClip>();
    if (!clip || drum_tracks.contains(clip->track_id.view())) continue;
    for (const schema::Note& n : project.notes_of(clip->id.view())) {
      if (n.trig.lock_trig || n.start < clip->offset) continue;
      if (!std::isfinite(n.length) || !(n.length > 0)) continue;
      bins[n.pitch % 12] += n.length;
    }
  }

  double sum = 0;
  for (double b : bins) {
    if (!std::isfinite(b) || b < 0) return kFallback;
    sum += b;
  }
  if (!(sum > 0) || !std::isfinite(sum)) return kFallback;
  const double mean = sum / 12;
  std::array<double, 12> h{};
  double sh = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    h[i] = bins[i] - mean;
    sh += h[i] * h[i];
  }
  if (sh == 0) return kFallback;

  // Krumhansl-Kessler probe-tone profiles, index 0 the tonic.
  struct Profile {
    std::array<double, 12> w;
    Scale scale;
  };
  static constexpr std::array<Profile, 2> kProfiles{{
      {{6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88}, kMajor},
      {{6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17}, kMinor},
  }};

  bool have_best = false;
  double best_score = 0;
  Key best = kFallback;
  for (const Profile& prof : kProfiles) {
    double psum = 0;
    for (double w : prof.w) psum += w;
    const double pmean = psum / 12;
    std::array<double, 12> p{};
    double sp = 0;
    for (std::size_t i = 0; i < 12; ++i) {
      p[i] = prof.w[i] - pmean;
      sp += p[i] * p[i];
    }
    const double denom = std::sqrt(sh * sp);
    for (std::uint8_t k = 0; k < 12; ++k) {
      double dot = 0;
      for (std::size_t i = 0; i < 12; ++i) dot += p[i] * h[(k + i) % 12];
      const double score = dot / denom;
      if (!have_best || score > best_score) {
        have_best = true;
        best_score = score;
        best = Key{k, prof.scale};
      }
    }
  }
  return best_score >= 0.6 ? best : kFallback;
}

}  // namespace velk::model::harmony
