#include "velk/model/id.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

namespace velk::model::id {
namespace {

constexpr std::string_view kSource = "0123456789abcdef.1a";

TEST(CopyId, MatchesKnownDigestsOfSourceAndDistance) {
  struct Case {
    std::string_view source;
    double x;
    std::string_view id;
  };
  const Case cases[] = {
      {kSource, 4.0, "0123456789abcdef.ze5izapr61m"},
      {kSource, 0.0, "0123456789abcdef.zhn80qgzazv"},
      {kSource, -2.5, "0123456789abcdef.zyrieb6i9wx"},
      // A source of 16 bytes or fewer is kept whole.
      {"shortid123", 1.5, "shortid123.zmquftifd4y"},
      // NaN counts as 0; values beyond the 64-bit range saturate.
      {kSource, std::numeric_limits<double>::quiet_NaN(), "0123456789abcdef.zhn80qgzazv"},
      {kSource, 1e300, "0123456789abcdef.zvle7zwwfhf"},
      {kSource, -1e300, "0123456789abcdef.zj13yn7ugvf"},
      {kSource, std::numeric_limits<double>::infinity(), "0123456789abcdef.zvle7zwwfhf"},
      // x * 1e9 is rounded half away from zero: 0.5 -> 1, 1.5 -> 2.
      {kSource, 0.5e-9, "0123456789abcdef.zbeheal2kay"},
      {kSource, 1e-9, "0123456789abcdef.zbeheal2kay"},
      {kSource, 1.5e-9, "0123456789abcdef.zr4ppokdctl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.source, c.x));
    EXPECT_EQ(copy_id(c.source, c.x), c.id);
  }
}

TEST(CopyId, OfAnAllocatedIdHasTheAllocatedShape) {
  const std::string copy = copy_id(kSource, 12.25);
  EXPECT_EQ(copy.size(), 28u);
  EXPECT_TRUE(copy.starts_with("0123456789abcdef.z"));
  EXPECT_TRUE(is_allocated_id(copy));
  EXPECT_EQ(copy, copy_id(kSource, 12.25));
}

TEST(CopyId, KeepsWholeSourceWhenByteSixteenContinuesACharacter) {
  // "é" occupies bytes 15 and 16, so the first 16 bytes would split it.
  const std::string source = "0123456789abcde\xc3\xa9.1";
  const std::string copy = copy_id(source, 1.0);
  EXPECT_TRUE(copy.starts_with(source + ".z"));
  EXPECT_EQ(copy.size(), source.size() + 12);
}

TEST(ReplicaOf, TakesTheFirstSixteenBytesOrTheWholeId) {
  EXPECT_EQ(replica_of(ChangeId::make("0123456789abcdef:42")).view(), "0123456789abcdef");
  EXPECT_EQ(replica_of(ChangeId::make("0123456789abcdef")).view(), "0123456789abcdef");
  EXPECT_EQ(replica_of(ChangeId::make("short")).view(), "short");
  EXPECT_EQ(replica_of(ChangeId::make("0123456789abcde\xc3\xa9:1")).view(),
            "0123456789abcde\xc3\xa9:1");
}

TEST(IdShapes, AcceptAndRefuseByTheirTextShapes) {
  struct Case {
    std::string_view text;
    bool replica, allocated, turn, change, track;
  };
  const Case cases[] = {
      {"0123456789abcdef", true, false, false, false, false},
      {"0123456789ABCDEF", false, false, false, false, false},
      {"0123456789abcdeg", false, false, false, false, false},
      {"0123456789abcdef.1", false, true, false, false, true},
      {"0123456789abcdef.zzzzzzzzzzz", false, true, false, false, true},     // 11 digits
      {"0123456789abcdef.zzzzzzzzzzzz", false, false, false, false, false},  // 12 digits
      {"0123456789abcdef.", false, false, false, false, false},
      {"0123456789abcdef.A", false, false, false, false, false},
      {"0123456789abcdef/1k", false, false, true, false, false},
      {"0123456789abcdef:1", false, false, false, true, false},
      {"0123456789abcdef:1234567890123456", false, false, false, true, false},
      {"0123456789abcdef:12345678901234567", false, false, false, false, false},
      {"0123456789abcdef:01", false, false, false, false, false},
      {"0123456789abcdef:1a", false, false, false, false, false},
      {"master", false, false, false, false, true},
      {"song", false, false, false, false, false},
      {"", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_replica_id(c.text), c.replica);
    EXPECT_EQ(is_allocated_id(c.text), c.allocated);
    EXPECT_EQ(is_turn_id(c.text), c.turn);
    EXPECT_EQ(is_change_id(c.text), c.change);
    EXPECT_EQ(is_track_id(c.text), c.track);
  }
}

TEST(IdShapes, ContentHashIsSixtyFourLowercaseHexDigits) {
  const std::string good(64, 'a');
  EXPECT_TRUE(is_content_hash(good));
  EXPECT_FALSE(is_content_hash(std::string(63, 'a')));
  EXPECT_FALSE(is_content_hash(std::string(64, 'A')));
  EXPECT_FALSE(is_content_hash(std::string(64, 'g')));
}

TEST(Ids, CompareHashAndDisplayByTheirBytes) {
  const auto a = TrackId::make("0123456789abcdef.1");
  const auto b = TrackId::make("0123456789abcdef.1");
  const auto c = TrackId::make("0123456789abcdef.2");
  EXPECT_EQ(a, b);
  EXPECT_LT(a, c);
  EXPECT_EQ(std::hash<TrackId>{}(a), std::hash<TrackId>{}(b));
  EXPECT_EQ(fmt::format("{}", ClipId::make("x.y")), "x.y");
  EXPECT_TRUE(TrackId::make("").empty());
  const TrackId copy = a;
  EXPECT_TRUE(copy.str().same(a.str()));
}

}  // namespace
}  // namespace velk::model::id
