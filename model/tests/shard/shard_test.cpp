#include "velk/model/shard.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velk::model::shard {
namespace {

enum class Kind : std::uint8_t { A, B };

TEST(ShardMap, AnswersNothingBeforeTheFirstInsert) {
  ShardMap<Str, std::uint32_t> m;
  EXPECT_EQ(m.get(std::string_view("x")), nullptr);
  EXPECT_EQ(m.shard_count(), 0u);
}

TEST(ShardMap, FindsAKeyByBorrowedOrSharedText) {
  ShardMap<Str, std::uint32_t> m;
  EXPECT_FALSE(m.insert(Str::from("abc"), 7).has_value());
  EXPECT_EQ(m.shard_count(), 256u);
  ASSERT_NE(m.get(std::string_view("abc")), nullptr);
  EXPECT_EQ(*m.get(std::string_view("abc")), 7u);
  EXPECT_EQ(*m.get(Str::from("abc")), 7u);
  EXPECT_EQ(m.get(std::string_view("abd")), nullptr);
}

TEST(ShardMap, InsertReplacesAndGivesBackTheOldValue) {
  ShardMap<Str, std::uint32_t> m;
  m.insert(Str::from("k"), 1);
  const auto old = m.insert(Str::from("k"), 2);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(*old, 1u);
  EXPECT_EQ(*m.get(std::string_view("k")), 2u);

  ShardSet<Str> s;
  EXPECT_FALSE(s.insert(Str::from("k")));
  EXPECT_TRUE(s.insert(Str::from("k")));
  EXPECT_TRUE(s.contains(std::string_view("k")));
  EXPECT_FALSE(s.contains(std::string_view("j")));
}

TEST(ShardMap, EntryAppendsToTheListUnderAKey) {
  ShardMap<std::pair<Kind, Str>, std::vector<std::uint32_t>> m;
  auto [rows, fresh] = m.entry({Kind::A, Str::from("x")});
  EXPECT_TRUE(fresh);
  rows.push_back(3);
  auto [again, fresh2] = m.entry({Kind::A, Str::from("x")});
  EXPECT_FALSE(fresh2);
  again.push_back(4);
  const auto* got = m.get(std::pair<Kind, std::string_view>{Kind::A, "x"});
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(*got, (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(m.get(std::pair<Kind, std::string_view>{Kind::B, "x"}), nullptr);
}

TEST(ShardMap, KeysGoToTheShardOfTheirTopHashBits) {
  ShardMap<std::uint32_t, int> m;
  for (std::uint32_t k = 0; k < 2000; ++k) m.insert(k, static_cast<int>(k));
  for (std::uint32_t k = 0; k < 2000; ++k) {
    const std::size_t s = m.shard_of(k);
    ASSERT_LT(s, 256u);
    EXPECT_EQ(m.shard(s).count(k), 1u);
    // No other table holds it.
    EXPECT_EQ(m.shard((s + 1) % 256).count(k), 0u);
    EXPECT_EQ(*m.get(k), static_cast<int>(k));
  }
  // Two keys that share the top bits share a table.
  std::uint32_t first = 0, second = 1;
  while (m.shard_of(second) != m.shard_of(first)) ++second;
  EXPECT_EQ(m.shard(m.shard_of(first)).count(second), 1u);
}

TEST(Chunked, NumbersRowsIntoChunksOfFourThousandNinetySix) {
  Chunked<std::uint64_t> c;
  for (std::uint64_t i = 0; i < 8192; ++i) EXPECT_EQ(c.push(i * 3), i);
  EXPECT_EQ(c.len(), 8192u);
  ASSERT_EQ(c.chunk_count(), 2u);
  EXPECT_EQ(c.chunk(0).size(), 4096u);
  EXPECT_EQ(c.chunk(0).capacity(), 4096u);
  EXPECT_EQ(c.chunk(1).size(), 4096u);
  EXPECT_EQ(c.chunk(1)[0], 4096u * 3);
  EXPECT_EQ(c[4095], 4095u * 3);
  EXPECT_EQ(c[4096], 4096u * 3);
  EXPECT_EQ(c[8191], c.chunk(1)[4095]);
  // A full chunk never moves: the second chunk's storage stays put.
  const auto* second = c.chunk(1).data();
  c.push(1);
  EXPECT_EQ(c.chunk(1).data(), second);
  EXPECT_EQ(c.chunk_count(), 3u);
}

}  // namespace
}  // namespace velk::model::shard
