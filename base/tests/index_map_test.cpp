#include "velk/base/index_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velk/base/str.hpp"

using velk::Str;
using velk::base::IndexMap;
using velk::base::IndexSet;

namespace {

template <class M>
std::vector<std::string> keys_of(const M& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.emplace_back(k.view());
  return out;
}

}  // namespace

TEST(IndexMap, IteratesInInsertionOrderAndKeepsPlaceOnReassign) {
  IndexMap<Str, int> m;
  for (auto k : {"c", "a", "b"}) m.insert_or_assign(Str::from(k), 1);
  auto [i, fresh] = m.insert_or_assign(Str::from("a"), 9);
  EXPECT_EQ(i, 1u);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(*m.find(std::string_view("a")), 9);
}

TEST(IndexMap, ShiftRemoveKeepsTheOrderOfTheRestAndTheIndexCorrect) {
  IndexMap<Str, int> m;
  for (int i = 0; i < 6; ++i) m.insert_or_assign(Str::from(std::to_string(i)), i);
  EXPECT_EQ(m.shift_remove(std::string_view("2")), 2);
  EXPECT_EQ(m.shift_remove(std::string_view("0")), 0);
  EXPECT_FALSE(m.shift_remove(std::string_view("0")).has_value());
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"1", "3", "4", "5"}));
  for (std::size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(m.index_of(m.at_index(i).first), i);
  }
  EXPECT_EQ(*m.find(std::string_view("5")), 5);
}

TEST(IndexMap, TryInsertKeepsTheFirstValueAndPopTakesTheLast) {
  IndexMap<Str, int> m;
  m.try_insert(Str::from("x"), 1);
  m.try_insert(Str::from("x"), 2);
  m.entry(Str::from("y")) += 5;
  EXPECT_EQ(*m.find(std::string_view("x")), 1);
  auto last = m.pop();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->first, std::string_view("y"));
  EXPECT_EQ(last->second, 5);
  EXPECT_FALSE(m.contains(std::string_view("y")));
  EXPECT_THROW(m.at_index(3), velk::Panic);
}

TEST(IndexSet, InsertRemoveAndOrder) {
  IndexSet<int> s;
  EXPECT_TRUE(s.insert(5));
  EXPECT_TRUE(s.insert(3));
  EXPECT_FALSE(s.insert(5));
  EXPECT_TRUE(s.insert(8));
  EXPECT_TRUE(s.shift_remove(5));
  EXPECT_EQ(std::vector<int>(s.begin(), s.end()), (std::vector<int>{3, 8}));
  EXPECT_EQ(s.index_of(8), 1u);
  EXPECT_FALSE(s.contains(5));
}
