#include "velk/model/harmony/blocks.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <map>

#include "velk/model/schema/entity.hpp"

namespace velk::model::harmony::blocks {
namespace {

struct Common {
  std::uint16_t mask;
  std::string_view quality;
};

constexpr std::array<Common, 35> kCommon{{
    {1, ""},           {145, ""},       {137, "m"},       {73, "dim"},        {273, "aug"},
    {133, "sus2"},     {161, "sus4"},   {129, "5"},       {657, "6"},         {649, "m6"},
    {585, "dim7"},     {1169, "7"},     {2193, "maj7"},   {1161, "m7"},       {1097, "m7♭5"},
    {2185, "m(maj7)"}, {149, "add9"},   {141, "m(add9)"}, {1173, "9"},        {2197, "maj9"},
    {1165, "m9"},      {1185, "7sus4"}, {1157, "7sus2"},  {2209, "maj7sus4"}, {2181, "maj7sus2"},
    {1189, "9sus4"},   {661, "6/9"},    {653, "m6/9"},    {1197, "m11"},      {1193, "m11"},
    {1205, "11"},      {1681, "13"},    {1685, "13"},     {2709, "maj13"},    {1677, "m13"},
}};

bool bit(unsigned mask, unsigned n) noexcept { return ((mask >> n) & 1U) != 0; }

// Characters as Unicode scalar values of UTF-8 text.
std::size_t scalar_count(std::string_view s) noexcept {
  return static_cast<std::size_t>(std::ranges::count_if(
      s, [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

double zero_sign(double x) noexcept { return x == 0 ? 0.0 : x; }

// Doubles in their total order as signed integers.
std::int64_t total_order(double x) noexcept {
  const auto b = std::bit_cast<std::int64_t>(x);
  return b < 0 ? b ^ INT64_MAX : b;
}

}  // namespace

std::uint16_t interval_mask(std::span<const std::uint8_t> pitches, PitchClass root) noexcept {
  unsigned mask = 0;
  for (std::uint8_t p : pitches) mask |= 1U << ((p % 12 + 12 - root % 12) % 12);
  return static_cast<std::uint16_t>(mask);
}

std::optional<std::string_view> common_quality(std::uint16_t mask) noexcept {
  for (const Common& c : kCommon) {
    if (c.mask == mask) return c.quality;
  }
  return std::nullopt;
}

std::string quality_of_mask(std::uint16_t mask) {
  if (mask == 0) return {};
  if (auto q = common_quality(mask)) return std::string(*q);
  const unsigned m = mask;
  unsigned used = 0;
  std::string third, fifth, seventh, sus;
  if (bit(m, 4)) {
    used |= 1U | (1U << 4);
  } else if (bit(m, 3)) {
    third = "m";
    used |= 1U | (1U << 3);
  } else if (bit(m, 5)) {
    sus = "sus4";
    used |= 1U | (1U << 5);
  } else if (bit(m, 2)) {
    sus = "sus2";
    used |= 1U | (1U << 2);
  } else {
    sus = "(no 3)";
    used |= 1U;
  }
  if (bit(m, 7)) {
    used |= 1U << 7;
  } else if (bit(m, 6)) {
    fifth = "♭5";
    used |= 1U << 6;
  } else if (bit(m, 8)) {
    fifth = "♯5";
    used |= 1U << 8;
  }
  if (bit(m, 10)) {
    seventh = "7";
    used |= 1U << 10;
  } else if (m >= 2048) {
    seventh = "maj7";
    used |= 1U << 11;
  } else if (m >= 512) {
    seventh = "6";
    used |= 1U << 9;
  }
  // A second above a seventh reads as a ninth; without a seventh it stays an
  // added ninth below.
  if (bit(m, 2) && !bit(used, 2) && (seventh == "7" || seventh == "maj7")) {
    seventh = seventh == "7" ? "9" : "maj9";
    used |= 1U << 2;
  }
  static constexpr std::array<std::pair<unsigned, std::string_view>, 8> kExt{{
      {1, "♭9"},
      {2, "add9"},
      {3, "♯9"},
      {5, "11"},
      {6, "♯11"},
      {8, "♭13"},
      {9, "13"},
      {11, "maj7"},
  }};
  std::string ext;
  for (const auto& [j, text] : kExt) {
    if (!bit(m, j) || bit(used, j)) continue;
    if (!ext.empty()) ext += ' ';
    ext += text;
  }
  if (third == "m" && fifth == "♭5") {
    if (seventh.empty()) {
      third = "dim";
      fifth.clear();
    } else if (seventh == "6") {
      third = "dim7";
      fifth.clear();
      seventh.clear();
    }
  } else if (third.empty() && sus.empty() && fifth == "♯5" && seventh.empty()) {
    third = "aug";
    fifth.clear();
  }
  std::string out = third + seventh + sus + fifth;
  if (!ext.empty()) out += "(" + ext + ")";
  return out;
}

PitchClass detect_root(std::span<const std::uint8_t> pitches) {
  if (pitches.empty()) return 0;
  std::vector<std::uint8_t> sorted(pitches.begin(), pitches.end());
  std::ranges::sort(sorted);
  const auto bass = static_cast<PitchClass>(sorted.front() % 12);
  bool have = false;
  std::array<std::size_t, 3> best{};
  PitchClass root = bass;
  for (std::uint8_t p : sorted) {
    const auto c = static_cast<PitchClass>(p % 12);
    const std::uint16_t mask = interval_mask(sorted, c);
    const bool common = common_quality(mask).has_value();
    const std::array<std::size_t, 3> pref{common ? 0U : 1U, common && c == bass ? 0U : 1U,
                                          scalar_count(quality_of_mask(mask))};
    if (!have || pref < best) {
      have = true;
      best = pref;
      root = c;
    }
  }
  return root;
}

std::string block_name(std::span<const std::uint8_t> pitches, PitchClass root,
                       std::optional<Key> key) {
  return std::string(pitch_class_name(root, key)) + quality_of_mask(interval_mask(pitches, root));
}

std::vector<Block> chord_blocks(std::span<const schema::Note* const> notes) {
  std::map<BlockKey, std::vector<const schema::Note*>> groups;
  for (const schema::Note* n : notes) {
    if (n->trig.lock_trig || (n->hand_note && !n->chord_root)) continue;
    const BlockKey key{std::bit_cast<std::uint64_t>(zero_sign(n->start)), n->chord_root};
    groups[key].push_back(n);
  }

  struct Built {
    Block block;
    std::uint8_t lowest = 0;
  };
  std::vector<Built> built;
  for (auto& [key, group] : groups) {
    if (!key.root && group.size() < 3) continue;
    std::ranges::stable_sort(group, [](const schema::Note* a, const schema::Note* b) {
      if (a->pitch != b->pitch) return a->pitch < b->pitch;
      return a->id.view() < b->id.view();
    });
    Built b;
    b.block.start = zero_sign(group.front()->start);
    std::vector<std::uint8_t> pitches;
    for (const schema::Note* n : group) {
      b.block.notes.push_back(n->id);
      pitches.push_back(n->pitch);
      if (n->length > b.block.length) b.block.length = n->length;
    }
    b.block.root_from_notes = key.root.has_value();
    b.block.root = key.root ? *key.root : detect_root(pitches);
    b.lowest = pitches.front();
    built.push_back(std::move(b));
  }
  std::ranges::stable_sort(built, [](const Built& a, const Built& b) {
    const auto ka = total_order(a.block.start);
    const auto kb = total_order(b.block.start);
    if (ka != kb) return ka < kb;
    if (a.lowest != b.lowest) return a.lowest < b.lowest;
    if (a.block.root_from_notes != b.block.root_from_notes) return a.block.root_from_notes;
    return a.block.root < b.block.root;
  });
  std::vector<Block> out;
  out.reserve(built.size());
  for (Built& b : built) out.push_back(std::move(b.block));
  return out;
}

}  // namespace velk::model::harmony::blocks
