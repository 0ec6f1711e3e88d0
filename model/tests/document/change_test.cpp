#include "velk/model/document/change.hpp"

#include <gtest/gtest.h>

#include "document/kit.hpp"

namespace velk::model::document {
namespace {

TEST(ChangePrepare, BodyListsTheOperationsAfterItsKind) {
  auto p =
      ChangeInput{kit::human(), Str::from("0000000000000001/1"), {}, {kit::tempo(120)}}.prepare();
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->body, R"({"kind":"edit","ops":[)" + kit::tempo(120).to_json().write() + "]}");
  EXPECT_TRUE(p->body.starts_with(R"({"kind":"edit","ops":[{)"));
  EXPECT_EQ(p->ops.size(), 1u);
  EXPECT_EQ(*p->turn, "0000000000000001/1");
}

TEST(ChangePrepare, RefusesWithTheFirstFailingCheck) {
  struct Case {
    std::string_view what;
    ChangeInput in;
    std::string_view error;
  };
  const std::string long_turn_name(65, 'n');
  const std::string long_name(201, 'x');
  Case cases[] = {
      {"no operations", {kit::human(), {}, {}, {}}, "A change needs one or more valid operations."},
      {"bad turn",
       {kit::human(), Str::from("abc"), {}, {kit::tempo(61)}},
       "A turn ID is <replica>/<counter>."},
      {"long turn name",
       {kit::human(), {}, json::Text::from(long_turn_name), {}},
       "A turn name has 1 to 64 characters, with no control or bidi characters."},
      {"one invalid operation",
       {kit::human(),
        {},
        {},
        {kit::tempo(120), kit::patch(kit::Kind::Song, "song", kit::Field::Tempo, kit::Val{-5.0})}},
       "A change needs one or more valid operations."},
      {"long entity name",
       {kit::human(), {}, {}, {kit::rename_master(long_name)}},
       "Shorten the name to 200 characters or fewer."},
      {"agent without a valid name",
       {kit::agent(""), {}, {}, {kit::tempo(61)}},
       "The author is not valid."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = std::move(c.in).prepare();
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error(), c.error);
  }
}

}  // namespace
}  // namespace velk::model::document
