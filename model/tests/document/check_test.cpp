#include "velk/model/document/check.hpp"

#include <gtest/gtest.h>

#include "velk/model/snapshot/body.hpp"

namespace velk::model::document {
namespace {

using base::Str;

Check agreeing() {
  snapshot::SnapshotValue v;
  v.project_id = Str::from("p");
  v.project.id = Str::from("p");
  Check c;
  c.project = v.project;
  c.snapshot = std::make_shared<std::string>(snapshot::encode_snapshot(v));
  c.held_snapshot = std::make_shared<Check::Ids>(Check::Ids{Str::from("a")});
  c.held_low = {Str::from("a")};
  c.held_high = {Str::from("a"), Str::from("b")};
  c.turns = std::pair{std::make_shared<Check::Ids>(Check::Ids{Str::from("t")}),
                      std::vector<Str>{Str::from("t")}};
  return c;
}

TEST(DocumentCheck, AgreesOnlyWhenEveryPartMatches) {
  EXPECT_TRUE(agreeing().run());

  Check beyond_high = agreeing();
  beyond_high.held_snapshot =
      std::make_shared<Check::Ids>(Check::Ids{Str::from("a"), Str::from("c")});
  EXPECT_FALSE(beyond_high.run());

  Check below_low = agreeing();
  below_low.held_low.push_back(Str::from("b"));
  EXPECT_FALSE(below_low.run());

  Check other_turns = agreeing();
  other_turns.turns->second.push_back(Str::from("u"));
  EXPECT_FALSE(other_turns.run());

  Check other_song = agreeing();
  other_song.project.id = Str::from("q");
  EXPECT_FALSE(other_song.run());
  // The project under the older rules may stand in for the current one.
  other_song.legacy_project = agreeing().project;
  EXPECT_TRUE(other_song.run());
}

}  // namespace
}  // namespace velk::model::document
