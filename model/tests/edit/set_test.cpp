#include "velk/model/edit/set.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace velk::model::edit {
namespace {

using schema::Field;
using schema::Kind;
using schema::Val;

const schema::Patch& patch_of(const schema::Op& op) {
  return std::get<schema::Op::Patch>(op.v).patch;
}

TEST(FieldPatch, ALaterPairForAFieldWinsAndFieldsKeepTheKindsOrder) {
  const Str id = Str::from("t1");
  // Gain comes after Name in a track's field order; given the other way round.
  const auto op = set(Kind::Track, id,
                      {{Field::Gain, Val{0.5}}, {Field::Name, Val{json::Text::from("A")}},
                       {Field::Gain, Val{0.25}}});
  const auto& p = std::get<schema::Op::Patch>(op.v);
  EXPECT_EQ(p.kind, Kind::Track);
  EXPECT_EQ(p.id.view(), "t1");
  EXPECT_EQ(p.patch.to_json().write(), R"({"name":"A","gain":0.25})");
}

TEST(FieldPatch, EveryFormOfThePairsBehavesAlike) {
  const Str id = Str::from("n");
  const auto one = set(Kind::Note, id, {Field::Pitch, Val{60.0}});
  const auto two = set(Kind::Note, id, {Field::Velocity, Val{90.0}}, {Field::Pitch, Val{60.0}});
  const auto head_and_list = set(Kind::Note, id, FieldValue{Field::Velocity, Val{90.0}},
                                 std::vector<FieldValue>{{Field::Pitch, Val{60.0}}});
  EXPECT_EQ(patch_of(one).to_json().write(), R"({"pitch":60})");
  EXPECT_EQ(patch_of(two).to_json().write(), patch_of(head_and_list).to_json().write());
  EXPECT_EQ(patch_of(two).size(), 2u);
}

TEST(FieldPatch, AnEmptyListGivesAPatchWithNoFields) {
  const auto op = set(Kind::Device, Str::from("d"), std::vector<FieldValue>{});
  EXPECT_TRUE(patch_of(op).empty());
}

}  // namespace
}  // namespace velk::model::edit
