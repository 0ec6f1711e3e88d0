#include <gtest/gtest.h>

#include "document/kit.hpp"
#include "velk/model/snapshot/project_columns.hpp"

namespace velk::model::document {
namespace {

TEST(DocumentSnapshot, ValueCarriesTheSongAndWhatItCovers) {
  auto d = kit::doc(1);
  const Str key = *d.order_between(nullptr, nullptr);
  const auto track = kit::track(d, key);
  kit::apply(d, {kit::add(track)});
  kit::apply(d, {kit::tempo(97)});
  auto v = d.snapshot_value();
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ(v->model, 46u);
  EXPECT_EQ(v->project_id, "p");
  ASSERT_EQ(v->vector.size(), 1u);
  EXPECT_EQ(v->vector[0].clock, 2u);
  EXPECT_TRUE(v->comments.empty());
  EXPECT_TRUE(v->targeted_turns.empty());

  // The body reads back to the same song.
  const std::string body = snapshot::encode_snapshot(*v);
  auto parsed = json::parse(body);
  ASSERT_TRUE(parsed.has_value());
  const json::Json* project = parsed->get("project");
  ASSERT_NE(project, nullptr);
  auto song = snapshot::decode_project(*project);
  ASSERT_TRUE(song.has_value()) << song.error();
  EXPECT_EQ(song->to_json().write(), kit::song_text(d));
  EXPECT_EQ(body.rfind(R"(,"project":)"), body.find(R"(,"project":)"));
}

TEST(DocumentSnapshot, RevertedTurnIsListedAsTargeted) {
  auto d = kit::doc(1);
  const Str turn = *d.new_turn();
  kit::apply(d, {kit::tempo(97)}, turn);
  ASSERT_TRUE(d.revert_turn(turn, Actor{kit::human(), {}, {}}).has_value());
  auto v = d.snapshot_value();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->targeted_turns, std::vector<Str>{turn});
}

}  // namespace
}  // namespace velk::model::document
