#include "velk/model/document/merge_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace velk::model::document {
namespace {

// (key, original position): equal keys must keep their original order.
using Item = std::pair<int, int>;

bool by_key(const Item& a, const Item& b) { return a.first < b.first; }

std::vector<Item> sorted(std::vector<Item> items, bool stop_always, int* slices) {
  MergeSort<Item> sort(std::move(items), 0);
  *slices = 1;
  while (!sort.step(by_key, [&] { return stop_always; })) ++*slices;
  return std::move(sort).take();
}

TEST(MergeSort, AgreesWithStableSortWhetherItStopsOrNot) {
  struct Case {
    int size;
    int keys;  // distinct keys; few keys make many ties
  };
  constexpr Case cases[] = {{0, 1},    {1, 1},       {2, 2},    {7, 3},         {2047, 50},
                            {2048, 5}, {2049, 4000}, {5000, 3}, {10000, 100000}};
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<Item> items;
    std::uniform_int_distribution<int> key(0, c.keys - 1);
    for (int i = 0; i < c.size; ++i) items.emplace_back(key(random), i);
    std::vector<Item> want = items;
    std::stable_sort(want.begin(), want.end(), by_key);
    int slices = 0;
    EXPECT_EQ(sorted(items, false, &slices), want);
    EXPECT_EQ(slices, 1);
    EXPECT_EQ(sorted(items, true, &slices), want);
    // Each slice scans or moves at most 2048 items, so a long list takes
    // several calls when every call is asked to stop.
    if (c.size > 2 * 2048) {
      EXPECT_GE(slices, c.size / 2048);
    }
  }
}

TEST(MergeSort, ReversedAndSortedInputsAndRunsOfEqualKeys) {
  std::vector<Item> reversed, ascending, plateaus;
  for (int i = 0; i < 6000; ++i) {
    reversed.emplace_back(6000 - i, i);
    ascending.emplace_back(i, i);
    plateaus.emplace_back((i / 1000) % 3, i);
  }
  for (const auto* items : {&reversed, &ascending, &plateaus}) {
    std::vector<Item> want = *items;
    std::stable_sort(want.begin(), want.end(), by_key);
    int slices = 0;
    EXPECT_EQ(sorted(*items, true, &slices), want);
  }
  // An already sorted list is one run: the scan alone finishes it.
  int slices = 0;
  sorted(ascending, true, &slices);
  EXPECT_EQ(slices, 3);
}

TEST(MergeSort, KeepsTheBaseItWasGiven) {
  MergeSort<Item> sort({{2, 0}, {1, 1}}, 9);
  EXPECT_EQ(sort.base(), 9u);
  EXPECT_EQ(sort.size(), 2u);
  EXPECT_TRUE(sort.step(by_key, [] { return false; }));
  EXPECT_EQ(std::move(sort).take(), (std::vector<Item>{{1, 1}, {2, 0}}));
}

}  // namespace
}  // namespace velk::model::document
