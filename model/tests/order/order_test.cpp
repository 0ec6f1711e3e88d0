#include "velk/model/order.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace velk::model::order {
namespace {

const std::string kTail(22, 'x');
constexpr std::string_view kReplica = "00000000000000ab";

// A generator whose next step yields 0, as in the worked examples.
constexpr std::uint64_t kZeroNext = 0 - 0x9E3779B97F4A7C15ULL;

TEST(OrderKey, AcceptsOnlyTheUnitShape) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"a0V." + kTail, true},
      {"a0V." + std::string(22, '0'), true},
      {"a0." + kTail, false},                  // no longer than its integer part
      {"a10." + kTail, false},                 // ends in the digit 0
      {"a0V0." + kTail, false},                // ends in the digit 0
      {"a0V." + std::string(21, 'x'), false},  // a tiebreak of 21 characters
      {"a0V." + std::string(21, 'x') + "-", false},
      {"a0V." + std::string(21, 'x') + "_", false},
      {"a0V." + kTail + "b00V." + kTail, true},
      {"a0V." + kTail + "b00V.", false},
      {"a0V." + kTail + "a0V", false},  // a valid unit, then no full stop
      {"Z0V." + kTail, true},           // Z gives an integer part of 2
      {"Z0." + kTail, false},
      {"Y0V." + kTail, false},  // Y gives 3
      {"A" + std::string(26, '0') + "1." + kTail, true},
      {"A" + std::string(26, '0') + "." + kTail, false},  // A needs 28 characters
      {"0aV." + kTail, false},                            // the head is a digit
      {"." + kTail, false},                               // an empty position
      {"a0V" + kTail, false},                             // no full stop
      {"a0-V." + kTail, false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_order_key(c.text), c.ok);
  }
}

TEST(OrderKey, UnitsOfSplitsAtEachFullStop) {
  const std::string key = "a0V." + kTail + "b00V.0123456789abcdefghijkl";
  const auto units = units_of(key);
  ASSERT_EQ(units.size(), 2U);
  EXPECT_EQ(units[0].position, "a0V");
  EXPECT_EQ(units[0].unit, "a0V." + kTail);
  EXPECT_EQ(units[1].position, "b00V");
  EXPECT_EQ(units[1].unit, "b00V.0123456789abcdefghijkl");
  EXPECT_EQ(units[1].unit.data(), key.data() + 26);  // views into the key
  // A short last unit ends with the text; text without a full stop is ignored.
  EXPECT_EQ(units_of("a0V.xyz"), (std::vector<Unit>{{"a0V", "a0V.xyz"}}));
  EXPECT_EQ(units_of("a0V." + kTail + "a0V").size(), 1U);
  EXPECT_TRUE(units_of("").empty());
}

TEST(OrderKey, WorkedExamplesWithAZeroGenerator) {
  std::uint64_t counter = 0;
  const auto next = [&](std::optional<std::string> before, std::optional<std::string> after) {
    std::uint64_t g = kZeroNext;
    const Str b = Str::from(before.value_or(""));
    const Str a = Str::from(after.value_or(""));
    const auto key = key_between(before ? &b : nullptr, after ? &a : nullptr, kReplica, counter, g);
    EXPECT_TRUE(key.has_value()) << key.error();
    return key ? key->to_string() : std::string();
  };
  const std::string first = next({}, {});
  EXPECT_EQ(first, "a0FV.00000000000000ab000001");
  const std::string second = next(first, {});
  EXPECT_EQ(second, "a1FV.00000000000000ab000002");
  EXPECT_EQ(next(first, second), "a0R7k.00000000000000ab000003");
  EXPECT_EQ(next({}, first), "ZzFV.00000000000000ab000004");
  EXPECT_EQ(next(first, "a0FV.00000000000000cd000001"),
            "a0FV.00000000000000ab000001a0FV.00000000000000ab000005");
  EXPECT_EQ(counter, 5U);

  std::uint64_t g = kZeroNext;
  EXPECT_EQ(fraction_between("FV", std::string_view("FV1"), g), "FV0FV");
  g = kZeroNext;
  EXPECT_EQ(position_between(std::nullopt, std::nullopt, g), "a0FV");
}

TEST(OrderKey, PositionsAtTheEndsOfTheIntegerRange) {
  const std::string top = "z" + std::string(26, 'z');
  const std::string bottom = "A" + std::string(26, '0');
  struct Case {
    std::string name;
    std::optional<std::string> lo, hi;
    std::string integer;
  };
  const Case cases[] = {
      {"after the largest integer part", top + "V", {}, top},
      {"before the smallest integer part", {}, bottom + "V", bottom},
      {"between two positions of one integer part", "a0V", "a0W", "a0"},
      {"carry into a new head", "bzzV", {}, "c000"},
      {"uppercase carry drops a digit", "Yzz1", {}, "Z0"},
      {"Z carries into a0", "Zz1", {}, "a0"},
      {"borrow out of a gives Zz", {}, "a01", "Zz"},
      {"lowercase borrow drops a digit", {}, "b001", "az"},
      {"uppercase borrow adds a digit", {}, "Y001", "Xzzz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t g = 7;
    const std::string p = position_between(c.lo, c.hi, g);
    EXPECT_EQ(p.substr(0, c.integer.size()), c.integer);
    EXPECT_NE(p.back(), '0');
    if (c.lo) {
      EXPECT_LT(*c.lo + ".", p + ".");
    }
    if (c.hi) {
      EXPECT_LT(p + ".", *c.hi + ".");
    }
    EXPECT_TRUE(is_order_key(p + "." + kTail)) << p;
  }
}

TEST(OrderKey, RefusesBadBoundsAndAFullCounter) {
  const Str a = Str::from("a0V." + kTail);
  const Str b = Str::from("a1V." + kTail);
  const Str bad = Str::from("a0." + kTail);
  std::string units;
  while (units.size() <= kMaxKeyLength) units += "a0V." + kTail;
  const Str long_key = Str::from(units);
  struct Case {
    std::string name;
    const Str* before;
    const Str* after;
    std::uint64_t counter;
    std::string message;
    std::uint64_t counter_after;
  };
  const Case cases[] = {
      {"before is no key", &bad, nullptr, 3,
       "An order key is one or more positions, each with a tiebreak.", 3},
      {"after is no key", nullptr, &bad, 3,
       "An order key is one or more positions, each with a tiebreak.", 3},
      {"a key over 1,024 characters", &long_key, nullptr, 3,
       "An order key is one or more positions, each with a tiebreak.", 3},
      {"equal bounds", &a, &a, 3, "The first order key must sort first.", 4},
      {"bounds the wrong way round", &b, &a, 3, "The first order key must sort first.", 4},
      {"the counter is full", &a, &b, kMaxKeyCounter, "The order key counter is full.",
       kMaxKeyCounter + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t counter = c.counter;
    std::uint64_t g = 1;
    const auto key = key_between(c.before, c.after, kReplica, counter, g);
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error(), c.message);
    EXPECT_EQ(counter, c.counter_after);
  }
  // The last counter value still fits the tiebreak.
  std::uint64_t counter = kMaxKeyCounter - 1;
  std::uint64_t g = 1;
  const auto last = key_between(&a, &b, kReplica, counter, g);
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->view().ends_with("00000000000000abzzzzzz"));
}

// Replicas inserting anywhere in one shared list: every key is valid, sorts
// between its neighbours and differs from every other.
TEST(OrderKey, RandomInsertionsFromTwoReplicasStayOrdered) {
  std::mt19937_64 pick(12345);
  std::vector<Str> list;
  std::uint64_t counter[2] = {0, 0};
  std::uint64_t gen[2] = {11, 99};
  const std::string_view replica[2] = {"00000000000000ab", "00000000000000cd"};
  for (int i = 0; i < 1500; ++i) {
    SCOPED_TRACE(i);
    const std::size_t at = list.empty() ? 0 : pick() % (list.size() + 1);
    // Mostly squeeze between close keys to grow long fractions and units.
    const std::size_t spot = pick() % 3 == 0 ? at : std::min<std::size_t>(list.size(), 1);
    const Str* before = spot > 0 ? &list[spot - 1] : nullptr;
    const Str* after = spot < list.size() ? &list[spot] : nullptr;
    const int r = static_cast<int>(pick() % 2);
    const auto key = key_between(before, after, replica[r], counter[r], gen[r]);
    ASSERT_TRUE(key.has_value()) << key.error();
    ASSERT_TRUE(is_order_key(key->view()));
    if (before) {
      ASSERT_LT(before->view(), key->view());
    }
    if (after) {
      ASSERT_LT(key->view(), after->view());
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(spot), *key);
  }
}

TEST(OrderKey, TwoReplicasGivenTheSameNeighboursMakeDifferentKeysBetweenThem) {
  const Str lo = Str::from("a0V." + kTail);
  const Str hi = Str::from("a0W." + kTail);
  std::uint64_t counter = 0;
  std::uint64_t g = 5;  // the same seed and counter on both replicas
  std::uint64_t counter2 = 0;
  std::uint64_t g2 = 5;
  const auto x = key_between(&lo, &hi, "00000000000000ab", counter, g);
  const auto y = key_between(&lo, &hi, "00000000000000cd", counter2, g2);
  ASSERT_TRUE(x && y);
  EXPECT_NE(*x, *y);
  for (const Str& k : {*x, *y}) {
    EXPECT_LT(lo.view(), k.view());
    EXPECT_LT(k.view(), hi.view());
  }
  // A key between those two begins with the lower one.
  const Str& low = *x < *y ? *x : *y;
  const Str& high = *x < *y ? *y : *x;
  const auto z = key_between(&low, &high, "00000000000000ab", counter, g);
  ASSERT_TRUE(z.has_value());
  EXPECT_TRUE(z->view().starts_with(low.view()));
  EXPECT_EQ(units_of(z->view()).size(), 2U);
}

}  // namespace
}  // namespace velk::model::order
