#include "velk/base/shared.hpp"

#include <gtest/gtest.h>

#include <vector>

using velk::base::ptr_eq;

TEST(MakeMut, SoleOwnerChangesInPlace) {
  velk::Shared<std::vector<int>> p = std::make_shared<std::vector<int>>(std::vector<int>{1, 2});
  const auto* before = p.get();
  velk::make_mut(p).push_back(3);
  EXPECT_EQ(p.get(), before);
  EXPECT_EQ(*p, (std::vector<int>{1, 2, 3}));
}

TEST(MakeMut, SharedValueIsClonedAndTheOtherHolderKeepsItsView) {
  velk::Shared<std::vector<int>> p = std::make_shared<std::vector<int>>(std::vector<int>{1, 2});
  auto reader = p;
  velk::make_mut(p).push_back(3);
  EXPECT_FALSE(ptr_eq(p, reader));
  EXPECT_EQ(*reader, (std::vector<int>{1, 2}));
  EXPECT_EQ(*p, (std::vector<int>{1, 2, 3}));
}

TEST(MakeMut, EmptyValueIsAProgrammingError) {
  velk::Shared<int> empty;
  EXPECT_THROW(velk::make_mut(empty), velk::Panic);
}
