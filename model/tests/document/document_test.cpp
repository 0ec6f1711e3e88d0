#include "velk/model/document/document.hpp"

#include <gtest/gtest.h>

#include "document/kit.hpp"

namespace velk::model::document {

namespace {

TEST(DocumentIds, Base36WritesDigitsWithoutLeadingZeros) {
  EXPECT_EQ(base36(0), "0");
  EXPECT_EQ(base36(35), "z");
  EXPECT_EQ(base36(36), "10");
  EXPECT_EQ(base36(36 * 36), "100");
}

TEST(DocumentIds, ProjectIdCountsCharactersNotBytes) {
  std::string four_byte;
  for (int i = 0; i < 200; ++i) four_byte += "\xF0\x9F\x8E\xB5";
  EXPECT_TRUE(ProjectDocument::make(four_byte, 1, 0).has_value());
  for (const std::string& bad : {std::string(), std::string(201, 'a')}) {
    auto d = ProjectDocument::make(bad, 1, 0);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().message(), "A project ID has 1 to 200 characters.");
  }
}

TEST(DocumentIds, TurnAndEntityIdsDrawOneCounter) {
  auto d = kit::doc(1);
  EXPECT_EQ(d.replica(), "0000000000000001");
  EXPECT_EQ(*d.new_turn_id(), "0000000000000001/1");
  EXPECT_EQ(*d.allocate(), "0000000000000001.2");
  for (int i = 3; i < 36; ++i) ASSERT_TRUE(d.new_turn_id().has_value());
  EXPECT_EQ(*d.new_turn_id(), "0000000000000001/10");
  EXPECT_EQ(d.id_counter(), 36u);
  EXPECT_EQ(replica_text(255), "00000000000000ff");
}

TEST(DocumentIds, CopyScopeNamesTheHighestClock) {
  auto d = kit::doc(1);
  EXPECT_EQ(d.copy_scope(), "0000000000000001:0");
  kit::apply(d, {kit::tempo(100)});
  EXPECT_EQ(d.copy_scope(), "0000000000000001:1");
}

TEST(DocumentIds, FullCounterRefusesAndStaysRaised) {
  auto d = kit::doc(1);
  // Eleven base-36 digits is the longest counter an id holds.
  DocumentAccess::id_counter(d) = 131621703842267135ull;  // 36^11 - 1
  auto turn = d.new_turn_id();
  ASSERT_FALSE(turn.has_value());
  EXPECT_EQ(turn.error().message(), "The ID counter is full.");
  EXPECT_EQ(d.id_counter(), 131621703842267136ull);
  auto id = d.allocate();
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error().message(), "The ID counter is full.");
}

TEST(DocumentIds, EventIdsSplitIntoReplicaAndClock) {
  EXPECT_EQ(replica_of("00000000000000ff:12"), "00000000000000ff");
  EXPECT_EQ(replica_of("short"), "short");
  EXPECT_EQ(clock_of("00000000000000ff:12"), 12u);
  EXPECT_EQ(clock_of("00000000000000ff:+12"), 12u);
  EXPECT_EQ(clock_of("00000000000000ff:x"), 0u);
  EXPECT_EQ(clock_of("00000000000000ff"), 0u);
}

TEST(DocumentErrors, EveryCaseShowsItsSentence) {
  EXPECT_EQ(Error::make("A turn cannot revert itself.").message(), "A turn cannot revert itself.");
  EXPECT_EQ(Error::not_complete().message(),
            "The older History of this project still loads. Try again in a few seconds.");
  EXPECT_EQ(Error::too_large().message(),
            "This change is larger than 1 MiB. Make it in smaller changes.");
}

}  // namespace
}  // namespace velk::model::document
