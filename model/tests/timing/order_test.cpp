#include "velk/model/timing/order.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace velk::model {
namespace {

using namespace timing_fixtures;  // NOLINT

timing::OrderKey key(const id::TimingId& id, const std::optional<Str>& stamp) {
  return timing::order_of(id, stamp);
}

TEST(OrderOf, StampedByCounterThenUnstampedByIdCounter) {
  const auto id_z = id::TimingId::make("aaaaaaaaaaaaaaaa.z");
  const auto id_10 = id::TimingId::make("aaaaaaaaaaaaaaaa.10");
  const auto stamp5 = std::optional<Str>(s("bbbbbbbbbbbbbbbb:5"));
  const auto stamp12 = std::optional<Str>(s("aaaaaaaaaaaaaaaa:12"));
  const auto stamp_bad = std::optional<Str>(s("aaaaaaaaaaaaaaaa:x1"));
  // Increasing order.
  const std::vector<timing::OrderKey> keys = {
      key(id_10, stamp_bad),     // a counter that is not a number counts as 0
      key(id_10, stamp5),        // counter 5
      key(id_z, stamp12),        // counter 12
      key(id_z, std::nullopt),   // unstamped, id counter 35
      key(id_10, std::nullopt),  // unstamped, id counter 36
  };
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(keys[i], keys[i + 1]);
  }
  EXPECT_EQ(key(id_z, std::nullopt).stamp_counter, ~std::uint64_t{0});
  EXPECT_EQ(key(id_z, std::nullopt).id_counter, 35u);
  EXPECT_EQ(key(id::TimingId::make("aaaaaaaaaaaaaaaa.+Z"), std::nullopt).id_counter, 35u);
  EXPECT_EQ(key(id::TimingId::make("short.1"), std::nullopt).id_counter, ~std::uint64_t{0});
  EXPECT_EQ(key(id_z, std::optional<Str>(s("aaaaaaaaaaaaaaaa:+7"))).stamp_counter, 7u);
  EXPECT_EQ(key(id_z, std::optional<Str>(s("aaaaaaaaaaaaaaaa:+"))).stamp_counter, 0u);
  EXPECT_EQ(key(id_z, std::optional<Str>(s("aaaaaaaaaaaaaaaa:99999999999999999999"))).stamp_counter,
            0u);
}

TEST(Saw, ComparesCountersPerReplica) {
  const TimingEntry e = entry(TimingEntry::WarpOff{}, {change(kReplicaA, 5)}, change(kReplicaB, 9));
  struct Case {
    std::optional<std::string> change;
    bool saw;
  };
  const std::vector<Case> cases = {
      {change(kReplicaB, 9), true},   // its own stamp
      {std::nullopt, false},          // stamped entry, absent change
      {change(kReplicaA, 3), true},   // covered
      {change(kReplicaA, 5), true},   // covered exactly
      {change(kReplicaA, 6), false},  // later
      {change(kReplicaB, 1), false},  // another replica
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change.value_or("none"));
    const auto ch = c.change ? std::optional<Str>(s(*c.change)) : std::nullopt;
    EXPECT_EQ(timing::saw(e, ch), c.saw);
  }
  const TimingEntry local = entry(TimingEntry::WarpOff{});
  EXPECT_TRUE(timing::saw(local, std::nullopt));
  EXPECT_FALSE(timing::saw(local, std::optional<Str>(s(change(kReplicaA, 1)))));
}

TEST(PrintOf, EqualPairsEqualAndEveryFieldCounts) {
  const auto id1 = id::TimingId::make("aaaaaaaaaaaaaaaa.1");
  const auto id2 = id::TimingId::make("aaaaaaaaaaaaaaaa.2");
  const TimingEntry span = entry(TimingEntry::Span{std::nullopt, 120, s("p"), std::nullopt});
  EXPECT_EQ(timing::print_of(id1, span), timing::print_of(id1, TimingEntry(span)));
  const std::vector<TimingEntry> others = {
      entry(TimingEntry::Span{std::nullopt, 121, s("p"), std::nullopt}),
      entry(TimingEntry::Span{std::nullopt, 120, std::nullopt, s("p")}),
      entry(TimingEntry::Span{std::nullopt, 120, s("p"), std::nullopt}, {change(kReplicaA, 1)}),
      entry(TimingEntry::Span{std::nullopt, 120, s("p"), std::nullopt}, {}, change(kReplicaA, 1)),
      entry(TimingEntry::WarpOn{120, std::nullopt}),
  };
  for (std::size_t i = 0; i < others.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(timing::print_of(id1, span), timing::print_of(id1, others[i]));
  }
  EXPECT_NE(timing::print_of(id1, span), timing::print_of(id2, span));
}

}  // namespace
}  // namespace velk::model
