#include "velk/model/harmony/blocks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "velk/model/schema/entity.hpp"

namespace velk::model::harmony::blocks {
namespace {

using P = std::vector<std::uint8_t>;

constexpr Key kCMajor{0, kMajor};

TEST(DetectRoot, PrefersACommonQualityThenTheBassThenTheShortestName) {
  struct Case {
    P pitches;
    PitchClass root;
    std::string_view name;  // in C major
  };
  const Case cases[] = {
      {{48, 52, 55}, 0, "C"},
      {{52, 55, 60}, 0, "C"},
      {{57, 60, 64}, 9, "Am"},
      {{48, 52, 55, 57}, 0, "C6"},
      {{57, 60, 64, 67}, 9, "Am7"},
      {{55, 59, 62, 65}, 7, "G7"},
      {{59, 62, 65}, 11, "Bdim"},
      {{48, 52, 55, 58, 61}, 0, "C7(♭9)"},
      {{48, 52, 55, 62, 65}, 2, "Dm9(11)"},
      {{48, 55, 58}, 7, "Gm(11)"},
      {{64, 55, 60}, 0, "C"},  // the order given does not matter
      {{60}, 0, "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.pitches.begin(), c.pitches.end())));
    const PitchClass root = detect_root(c.pitches);
    EXPECT_EQ(root, c.root);
    EXPECT_EQ(block_name(c.pitches, root, kCMajor), c.name);
  }
  EXPECT_EQ(detect_root(P{}), 0);
}

TEST(ChordQuality, NamesEveryCommonMaskAndBuildsTheRest) {
  EXPECT_EQ(common_quality(1169), "7");
  EXPECT_EQ(common_quality(1097), "m7♭5");
  EXPECT_EQ(common_quality(1193), "m11");
  EXPECT_EQ(common_quality(3), std::nullopt);
  struct Case {
    std::vector<int> intervals;
    std::string_view quality;
  };
  const Case cases[] = {
      {{}, ""},
      {{0, 4, 7, 10, 1}, "7(♭9)"},
      {{0, 4, 7, 11, 6}, "maj7(♯11)"},
      {{0, 7, 10}, "7(no 3)"},
      {{0, 4, 8, 10}, "7♯5"},
      {{0, 4}, ""},
      {{0, 1}, "(no 3)(♭9)"},
      {{0, 3, 6, 9, 11}, "mmaj7♭5(13)"},
      {{0, 3, 6, 2}, "dim(add9)"},
      {{0, 4, 8, 2}, "aug(add9)"},
      {{0, 5, 8}, "sus4♯5"},
      {{0, 4, 7, 11, 2, 3}, "maj9(♯9)"},
      {{0, 3, 7, 10, 2, 11}, "m9(maj7)"},
      {{0, 4, 7, 9, 8}, "6(♭13)"},
      {{0, 3, 6, 10, 8}, "m7♭5(♭13)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.intervals));
    std::uint16_t mask = 0;
    for (int i : c.intervals) mask = static_cast<std::uint16_t>(mask | (1U << i));
    EXPECT_EQ(quality_of_mask(mask), c.quality);
  }
}

TEST(BlockNames, SpellTheRootInTheKey) {
  EXPECT_EQ(block_name(P{51, 55, 58}, 3, kCMajor), "E♭");
  EXPECT_EQ(block_name(P{51, 55, 58}, 3, std::nullopt), "D♯");
  // The pitches need not hold the root.
  EXPECT_EQ(block_name(P{52, 55, 58}, 0, kCMajor), "C7");
}

struct N {
  std::string_view id;
  std::uint8_t pitch;
  double start = 0;
  double length = 1;
  std::optional<std::uint8_t> root = {};
  bool hand = false;
  bool lock = false;
};

std::vector<schema::Note> make(const std::vector<N>& ns) {
  std::vector<schema::Note> out;
  for (const N& n : ns) {
    schema::Note rec;
    rec.id = id::NoteId::make(n.id);
    rec.pitch = n.pitch;
    rec.start = n.start;
    rec.length = n.length;
    rec.chord_root = n.root;
    rec.hand_note = n.hand;
    rec.trig.lock_trig = n.lock;
    out.push_back(std::move(rec));
  }
  return out;
}

std::vector<Block> blocks_of(const std::vector<schema::Note>& notes) {
  std::vector<const schema::Note*> refs;
  for (const schema::Note& n : notes) refs.push_back(&n);
  return chord_blocks(refs);
}

std::vector<std::string> ids(const Block& b) {
  std::vector<std::string> out;
  for (const id::NoteId& n : b.notes) out.emplace_back(n.view());
  return out;
}

TEST(ChordBlocks, GroupThreeNotesAtOneStartAndDetectTheirRoot) {
  const auto notes = make({{"c", 55, -0.0, 2}, {"a", 48, 0.0, 1}, {"b", 52, 0.0, 0.5}});
  const auto blocks = blocks_of(notes);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(ids(blocks[0]), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(std::signbit(blocks[0].start));
  EXPECT_EQ(blocks[0].start, 0.0);
  EXPECT_EQ(blocks[0].length, 2.0);
  EXPECT_FALSE(blocks[0].root_from_notes);
  EXPECT_EQ(blocks[0].root, 0);
}

TEST(ChordBlocks, KeepStoredRootsWhateverTheirSizeAndDropSmallDetectedGroups) {
  const auto notes = make({{"a", 60, 1}, {"b", 64, 1}, {"c", 55, 2, 1, 7}, {"d", 59, 2, 1, 7}});
  const auto blocks = blocks_of(notes);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].start, 2.0);
  EXPECT_TRUE(blocks[0].root_from_notes);
  EXPECT_EQ(blocks[0].root, 7);
  EXPECT_EQ(ids(blocks[0]), (std::vector<std::string>{"c", "d"}));
}

TEST(ChordBlocks, SkipLockTrigsAndHandNotesWithoutARoot) {
  const auto notes = make({{"a", 48},
                           {"b", 52},
                           {"c", 55, 0, 1, {}, true},
                           {"d", 57, 0, 1, {}, false, true},
                           {"e", 60, 1, 1, 2, true},
                           {"f", 64, 1, 1, 2, false, true}});
  const auto blocks = blocks_of(notes);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(ids(blocks[0]), (std::vector<std::string>{"e"}));
  EXPECT_EQ(blocks[0].root, 2);
}

TEST(ChordBlocks, OrderByStartLowestPitchStoredRootThenRoot) {
  const auto notes = make({
      {"x1", 50, 4},
      {"x2", 53, 4},
      {"x3", 57, 4},        // detected D minor at 4, lowest 50
      {"s1", 50, 4, 1, 2},  // stored root 2 at 4, lowest 50
      {"t1", 43, 4, 1, 7},  // stored root 7 at 4, lowest 43
      {"u1", 60, 0, 3, 0},
      {"u0", 60, 0, std::nan(""), 0},  // equal pitches by id
      {"u10", 60, 0, 1, 0},
  });
  const auto blocks = blocks_of(notes);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(ids(blocks[0]), (std::vector<std::string>{"u0", "u1", "u10"}));
  EXPECT_EQ(blocks[0].length, 3.0);
  EXPECT_EQ(ids(blocks[1]), (std::vector<std::string>{"t1"}));
  EXPECT_EQ(ids(blocks[2]), (std::vector<std::string>{"s1"}));
  EXPECT_TRUE(blocks[2].root_from_notes);
  EXPECT_EQ(ids(blocks[3]), (std::vector<std::string>{"x1", "x2", "x3"}));
  EXPECT_FALSE(blocks[3].root_from_notes);
  EXPECT_EQ(blocks[3].root, 2);
}

TEST(ChordBlocks, SortNegativeStartsFirstAndKeepLengthsAtLeastZero) {
  const auto notes =
      make({{"a", 60, 1, -1}, {"b", 64, 1, -2}, {"c", 67, 1, -1}, {"d", 60, -1, 1, 0}});
  const auto blocks = blocks_of(notes);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].start, -1.0);
  EXPECT_EQ(blocks[1].start, 1.0);
  EXPECT_EQ(blocks[1].length, 0.0);
}

}  // namespace
}  // namespace velk::model::harmony::blocks
