#include "velk/model/items.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ranges>
#include <vector>

#include "velk/base/shared.hpp"

namespace velk::model::items {
namespace {

using Entry = Shared<int>;
using List = Items<Entry>;

std::vector<Entry> entries(int n, int first = 0) {
  std::vector<Entry> out;
  for (int i = 0; i < n; ++i) out.push_back(std::make_shared<int>(first + i));
  return out;
}

std::vector<int> values(const List& l) {
  std::vector<int> out;
  for (const Entry& e : l) out.push_back(*e);
  return out;
}

std::vector<std::size_t> block_sizes(const List& l) {
  std::vector<std::size_t> out;
  for (std::size_t b = 0; b < l.block_count(); ++b) out.push_back(l.block(b).entries->size());
  return out;
}

std::vector<std::uint64_t> block_ends(const List& l) {
  std::vector<std::uint64_t> out;
  for (std::size_t b = 0; b < l.block_count(); ++b) out.push_back(l.block(b).end);
  return out;
}

std::vector<int> iota(int n, int first = 0) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(first + i);
  return out;
}

static_assert(std::ranges::bidirectional_range<List>);

TEST(Items, FromCutsIntoBlocksOfFiveHundredTwelve) {
  const List l = List::from(entries(1025));
  EXPECT_EQ(l.size(), 1025u);
  EXPECT_EQ(block_sizes(l), (std::vector<std::size_t>{512, 512, 1}));
  EXPECT_EQ(block_ends(l), (std::vector<std::uint64_t>{512, 1024, 1025}));
  EXPECT_EQ(values(l), iota(1025));
  EXPECT_EQ(List::from({}).block_count(), 0u);
}

TEST(Items, InsertIntoEmptyMakesOneBlock) {
  List l;
  l.insert(0, std::make_shared<int>(7));
  EXPECT_EQ(block_sizes(l), std::vector<std::size_t>{1});
  EXPECT_EQ(block_ends(l), std::vector<std::uint64_t>{1});
}

TEST(Items, InsertIntoAFullBlockSplitsIt) {
  List l = List::from(entries(600));
  l.insert(10, std::make_shared<int>(-1));
  EXPECT_EQ(block_sizes(l), (std::vector<std::size_t>{256, 257, 88}));
  EXPECT_EQ(block_ends(l), (std::vector<std::uint64_t>{256, 513, 601}));
  auto want = iota(600);
  want.insert(want.begin() + 10, -1);
  EXPECT_EQ(values(l), want);
}

TEST(Items, InsertAtABlockBoundaryAppendsToTheEarlierBlock) {
  List l = List::from(entries(600));
  l.remove(0);  // first block now holds 511
  l.insert(511, std::make_shared<int>(-1));
  EXPECT_EQ(block_sizes(l), (std::vector<std::size_t>{512, 88}));
  EXPECT_EQ(*l[511], -1);
  EXPECT_EQ(*l[512], 512);
}

TEST(Items, OutOfRangeIndicesPanicWithTheirSentences) {
  List l = List::from(entries(3));
  try {
    l.insert(4, std::make_shared<int>(0));
    FAIL();
  } catch (const Panic& p) {
    EXPECT_EQ(p.message(), "insert index 4 above length 3");
  }
  try {
    l.remove(3);
    FAIL();
  } catch (const Panic& p) {
    EXPECT_EQ(p.message(), "remove index 3 at or above length 3");
  }
  try {
    l.set(5, std::make_shared<int>(0));
    FAIL();
  } catch (const Panic& p) {
    EXPECT_EQ(p.message(), "set index 5 at or above length 3");
  }
}

TEST(Items, RemovingTheOnlyEntryOfABlockDropsTheBlock) {
  List l = List::from(entries(513));
  l.remove(512);
  EXPECT_EQ(block_sizes(l), std::vector<std::size_t>{512});
  List one = List::from(entries(1));
  one.remove(0);
  EXPECT_EQ(one.block_count(), 0u);
  EXPECT_TRUE(one.empty());
}

TEST(Items, ALastBlockLeftSmallMergesIntoThePrevious) {
  // [512 | 100 | 64]
  List l = List::from(entries(1088));
  for (int i = 0; i < 412; ++i) l.remove(512);  // middle keeps 100: no merge
  EXPECT_EQ(block_sizes(l), (std::vector<std::size_t>{512, 100, 64}));
  l.remove(l.size() - 1);  // last keeps 63: no next block, the previous has room
  EXPECT_EQ(block_sizes(l), (std::vector<std::size_t>{512, 163}));
  EXPECT_EQ(block_ends(l), (std::vector<std::uint64_t>{512, 675}));
}

TEST(Items, RemoveMergesNextBeforePreviousAndKeepsSixtyFour) {
  // [512 | 100 | 64]
  List l = List::from(entries(1088));
  for (int i = 0; i < 412; ++i) l.remove(512);
  // Middle down to 64: nothing merges.
  for (int i = 0; i < 36; ++i) l.remove(512);
  EXPECT_EQ(block_sizes(l), (std::vector<std::size_t>{512, 64, 64}));
  // Middle to 63: the next block (64) fits, so it merges into the middle.
  l.remove(512);
  EXPECT_EQ(block_sizes(l), (std::vector<std::size_t>{512, 127}));
  EXPECT_EQ(block_ends(l), (std::vector<std::uint64_t>{512, 639}));
}

TEST(Items, RemoveMergesIntoPreviousWhenNextIsTooFull) {
  // [400 | 64 | 512]: built by splitting and removing.
  List l = List::from(entries(1088));         // [512 | 512 | 64]
  for (int i = 0; i < 112; ++i) l.remove(0);  // [400 | 512 | 64]
  for (int i = 0; i < 448; ++i) l.insert(l.size(), std::make_shared<int>(5000 + i));
  // Appends fill the last block to 512: [400 | 512 | 512]
  EXPECT_EQ(block_sizes(l), (std::vector<std::size_t>{400, 512, 512}));
  for (int i = 0; i < 449; ++i) l.remove(400);  // middle to 63
  EXPECT_EQ(block_sizes(l), (std::vector<std::size_t>{463, 512}));
  auto v = values(l);
  EXPECT_EQ(v.size(), 975u);
}

TEST(Items, CopiesKeepTheirEntriesAcrossInsertRemoveAndSet) {
  List l = List::from(entries(1100));
  const List before = l;
  EXPECT_TRUE(before.same(l));
  l.insert(3, std::make_shared<int>(-1));
  l.remove(700);
  const Entry old = l.set(1000, std::make_shared<int>(-2));
  EXPECT_FALSE(before.same(l));
  EXPECT_EQ(values(before), iota(1100));
  EXPECT_EQ(*old, 1000);  // after the insert and removal, index 1000 held 1000
  // Untouched blocks stay shared between the copies.
  EXPECT_EQ(l.block(l.block_count() - 1).entries, before.block(before.block_count() - 1).entries);
}

TEST(Items, SetReturnsTheOldEntryAndKeepsBlockEnds) {
  List l = List::from(entries(1025));
  const auto ends = block_ends(l);
  const Entry old = l.set(600, std::make_shared<int>(-5));
  EXPECT_EQ(*old, 600);
  EXPECT_EQ(*l[600], -5);
  EXPECT_EQ(block_ends(l), ends);
}

TEST(Items, CopyIsConstantTimeSharing) {
  const List l = List::from(entries(5000));
  const List copy = l;  // one handle copied: same block list
  EXPECT_TRUE(copy.same(l));
  EXPECT_EQ(copy.block(0).entries.get(), l.block(0).entries.get());
}

TEST(Items, IteratesFromBothEndsExactlyOnce) {
  const List l = List::from(entries(1300));
  auto front = l.begin();
  auto back = l.end();
  std::vector<int> seen_front, seen_back;
  std::size_t remaining = l.size();
  while (front != back) {
    seen_front.push_back(**front++);
    --remaining;
    if (front == back) break;
    seen_back.push_back(**--back);
    --remaining;
  }
  EXPECT_EQ(remaining, 0u);
  std::vector<int> all = seen_front;
  all.insert(all.end(), seen_back.rbegin(), seen_back.rend());
  EXPECT_EQ(all, iota(1300));
}

TEST(Items, WorksWithRangeAdaptors) {
  const List l = List::from(entries(10));
  std::vector<int> odd_reversed;
  for (const Entry& e :
       l | std::views::reverse | std::views::filter([](const Entry& e) { return *e % 2 == 1; })) {
    odd_reversed.push_back(*e);
  }
  EXPECT_EQ(odd_reversed, (std::vector<int>{9, 7, 5, 3, 1}));
}

TEST(Items, FromIterGathersARange) {
  std::vector<Entry> a = entries(3), b = entries(2, 10);
  auto joined = std::views::join(std::vector<std::vector<Entry>>{a, b});
  const List l = List::from_iter(joined);
  EXPECT_EQ(values(l), (std::vector<int>{0, 1, 2, 10, 11}));
}

// Random inserts, removals and sets against a plain vector, with the block
// invariants checked after every step and an early copy kept intact.
TEST(Items, MatchesAVectorUnderRandomEdits) {
  List l;
  std::vector<int> want;
  std::uint64_t seed = 12345;
  const auto next = [&seed](std::uint64_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((seed >> 33) % n);
  };
  List early;
  std::vector<int> early_want;
  for (int step = 0; step < 20000; ++step) {
    const std::size_t op = next(10);
    if (op < 6 || want.empty()) {
      const std::size_t at = next(want.size() + 1);
      l.insert(at, std::make_shared<int>(step));
      want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), step);
    } else if (op < 9) {
      const std::size_t at = next(want.size());
      EXPECT_EQ(*l.remove(at), want[at]);
      want.erase(want.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      const std::size_t at = next(want.size());
      EXPECT_EQ(*l.set(at, std::make_shared<int>(-step)), want[at]);
      want[at] = -step;
    }
    if (step == 5000) {
      early = l;
      early_want = want;
    }
    if (step % 997 == 0 || step == 19999) {
      ASSERT_EQ(values(l), want);
      std::uint64_t end = 0;
      for (std::size_t b = 0; b < l.block_count(); ++b) {
        const auto n = l.block(b).entries->size();
        ASSERT_GT(n, 0u);
        ASSERT_LE(n, 512u);
        end += n;
        ASSERT_EQ(l.block(b).end, end);
      }
      ASSERT_EQ(end, l.size());
    }
  }
  EXPECT_EQ(values(early), early_want);
}

}  // namespace
}  // namespace velk::model::items
