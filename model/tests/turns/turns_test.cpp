#include "velk/model/turns.hpp"

#include <gtest/gtest.h>

namespace velk::model::turns {
namespace {

using schema::Kind;

Shared<schema::Change> change(std::string_view id, std::string_view turn) {
  auto c = std::make_shared<schema::Change>();
  c->id = base::Str::from(id);
  c->turn_id = base::Str::from(turn);
  c->body = schema::Change::Edit{};
  return c;
}

TEST(TurnHistory, InterleavedChangesStillFormOneTurn) {
  const std::vector<Shared<schema::Change>> list = {change("a:1", "t1"), change("a:2", "t2"),
                                                    change("a:3", "t1")};
  const auto ts = turns(list);
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(ts[0].id, "t1");
  ASSERT_EQ(ts[0].changes.size(), 2u);
  EXPECT_EQ(ts[0].changes[0]->id, "a:1");
  EXPECT_EQ(ts[0].changes[1]->id, "a:3");
  EXPECT_EQ(ts[1].id, "t2");
  EXPECT_TRUE(turns({}).empty());
}

TEST(TurnHistory, KeptLineCountsPerKindAndName) {
  auto named = [](Kind k, std::string_view n) { return Kept{k, json::Text::from(n), {}}; };
  struct Case {
    std::string_view what;
    std::vector<Kept> kept;
    std::string_view line;
  };
  const Case cases[] = {
      {"one named device", {named(Kind::Device, "Bass")}, "Kept 1 device Bass"},
      {"three notes",
       {Kept{Kind::Note, {}, {}}, Kept{Kind::Note, {}, {}}, Kept{Kind::Note, {}, {}}},
       "Kept 3 notes"},
      {"tracks and a clip",
       {Kept{Kind::Track, {}, {}}, named(Kind::MidiClip, "Intro"), Kept{Kind::Track, {}, {}}},
       "Kept 2 tracks, 1 MIDI clip Intro"},
      {"names counted apart",
       {named(Kind::Scene, "B"), named(Kind::Scene, "A"), named(Kind::Scene, "B")},
       "Kept 2 scenes B, 1 scene A"},
      {"song stays singular", {Kept{Kind::Song, {}, {}}, Kept{Kind::Song, {}, {}}}, "Kept 2 song"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto line = kept_line(c.kept);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->is(c.line));
  }
  EXPECT_FALSE(kept_line({}).has_value());
}

}  // namespace
}  // namespace velk::model::turns
