#include <gtest/gtest.h>

#include "document/kit.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::document {
namespace {

TEST(DocumentReadouts, StateVectorNamesEachReplicasLatestEvent) {
  auto d = kit::doc(1);
  EXPECT_EQ(d.state_vector(), "{}");
  kit::apply(d, {kit::tempo(100)});
  kit::apply(d, {kit::tempo(101)});
  const Str second = d.events_since(1)[0];
  EXPECT_EQ(d.state_vector(),
            R"({"0000000000000001":{"clock":2,"hash":")" + json::hash16(second.view()) + R"("}})");
  auto rows = decode::decode_vector(d.state_vector());
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->size(), 1u);
}

TEST(DocumentReadouts, EventsSinceReadsFromAPosition) {
  auto d = kit::doc(1);
  for (int i = 0; i < 3; ++i) kit::apply(d, {kit::tempo(100 + i)});
  EXPECT_EQ(d.events_since(0).size(), 3u);
  EXPECT_EQ(d.events_since(2).size(), 1u);
  EXPECT_TRUE(d.events_since(3).empty());
  EXPECT_TRUE(d.events_since(99).empty());
  // Shared, not copied.
  EXPECT_EQ(d.events_since(2)[0].view().data(), d.events_since(0)[2].view().data());
}

TEST(DocumentReadouts, WaitingEventKeepsOnlyValidTurnNames) {
  const Str id = Str::from("0000000000000002:1");
  EXPECT_EQ(ProjectDocument::waiting_event(id, json::Text::from("t")).turn, Str::from("t"));
  const char16_t lone[] = {0xD800};
  EXPECT_FALSE(
      ProjectDocument::waiting_event(id, json::Text::from_units(std::u16string_view(lone, 1)))
          .turn.has_value());
  EXPECT_FALSE(ProjectDocument::waiting_event(id, std::nullopt).turn.has_value());
}

}  // namespace
}  // namespace velk::model::document
