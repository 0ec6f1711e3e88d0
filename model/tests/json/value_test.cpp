#include "velk/model/json/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace json = velk::model::json;
using json::Json;
using json::Text;

namespace {

Json must_parse(std::string_view in) {
  auto r = json::parse(in);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  return r ? std::move(*r) : Json();
}

}  // namespace

TEST(Json, EqualityIsStructuralAndNumbersCompareAsDoubles) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"0", "-0", true},
      {"1", "1.0", true},
      {"[1,2]", "[1,2]", true},
      {"[1,2]", "[2,1]", false},
      {"[1,2]", "[1,2,3]", false},
      {R"({"a":1,"b":2})", R"({"a":1,"b":2})", true},
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})", false},  // entry by entry, in order
      {R"({"a":1})", R"({"a":2})", false},
      {R"({"a":1})", R"({"b":1})", false},
      {R"("\ud800")", R"("\ud800")", true},
      {R"("\ud800")", R"("\ud801")", false},
      {"null", "false", false},
      {"0", "false", false},
      {"\"1\"", "1", false},
      {"[[[1]]]", "[[[1]]]", true},
      {"[[[1]]]", "[[[2]]]", false},
      {"[[],{}]", "[{},[]]", false},
      {"{}", "[]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(must_parse(c.a) == must_parse(c.b), c.equal);
  }
  EXPECT_FALSE(Json(std::nan("")) == Json(std::nan("")));
}

TEST(Json, GetFindsTheFirstEntryWithTheKey) {
  Json::Object o;
  o.emplace_back(Text::from("k"), Json(1));
  o.emplace_back(Text::from("\xF0\x9F\x98\x80"), Json(2));
  o.emplace_back(Text::from("k"), Json(3));
  const Json j(std::move(o));
  ASSERT_NE(j.get("k"), nullptr);
  EXPECT_EQ(*j.get("k")->as_number(), 1.0);
  ASSERT_NE(j.get("\xF0\x9F\x98\x80"), nullptr);
  EXPECT_EQ(*j.get("\xF0\x9F\x98\x80")->as_number(), 2.0);
  EXPECT_EQ(j.get("K"), nullptr);
  EXPECT_EQ(Json(Json::Array{}).get("k"), nullptr);
  EXPECT_EQ(Json(1).get("k"), nullptr);
}

TEST(Json, CloneIsDeepAndEqual) {
  const Json original = must_parse(R"({"a":[1,{"b":"\ud800"}],"c":{}})");
  Json copy = original.clone();
  EXPECT_EQ(copy, original);
  // Changing the copy leaves the original alone.
  (*copy.as_object_mut())[0].second.as_array_mut()->push_back(Json(true));
  EXPECT_NE(copy, original);
  EXPECT_EQ(original.write(), R"({"a":[1,{"b":"\ud800"}],"c":{}})");
  // Strings are shared, not copied.
  const auto& text_a = *original.get("a")->as_array()->at(1).get("b")->as_text();
  const auto& text_b = *copy.get("a")->as_array()->at(1).get("b")->as_text();
  EXPECT_TRUE(text_a.same(text_b));
}

TEST(Json, TakeChildrenLeavesNullAndGivesElementsOrValues) {
  Json arr = must_parse("[1,[2],\"x\"]");
  auto kids = arr.take_children();
  EXPECT_TRUE(arr.is_null());
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(kids[1].write(), "[2]");
  Json obj = must_parse(R"({"a":1,"b":{"c":2}})");
  auto values = obj.take_children();
  EXPECT_TRUE(obj.is_null());
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[1].write(), R"({"c":2})");
  Json scalar(5);
  EXPECT_TRUE(scalar.take_children().empty());
  EXPECT_EQ(*scalar.as_number(), 5.0);
}

TEST(Json, MoveLeavesNullBehind) {
  Json a = must_parse("[1,2]");
  Json b = std::move(a);
  EXPECT_TRUE(a.is_null());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(b.write(), "[1,2]");
  Json c(3);
  c = std::move(b);
  EXPECT_TRUE(b.is_null());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(c.write(), "[1,2]");
}

TEST(Json, MillionDeepArrayParsesClonesComparesWritesAndFrees) {
  constexpr std::size_t kDepth = 1'000'000;
  std::string text(kDepth, '[');
  text.append(kDepth, ']');
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed.has_value());
  Json copy = parsed->clone();
  EXPECT_TRUE(copy == *parsed);
  EXPECT_EQ(copy.write(), text);
  // One difference at the bottom is found.
  Json* leaf = &copy;
  while (!leaf->as_array()->empty()) leaf = &leaf->as_array_mut()->front();
  leaf->as_array_mut()->push_back(Json(1));
  EXPECT_FALSE(copy == *parsed);
  // Replacing a deep value by assignment frees it iteratively too.
  copy = Json(1);
  EXPECT_EQ(copy.write(), "1");
  // *parsed is freed at the end of the test, by ~Json.
}

TEST(Json, DeepObjectsCloneCompareAndFree) {
  Json j;
  for (int i = 0; i < 300'000; ++i) {
    Json::Object o;
    o.emplace_back(Text::from("k"), std::move(j));
    o.emplace_back(Text::from("n"), Json(i));
    j = Json(std::move(o));
  }
  Json copy = j.clone();
  EXPECT_TRUE(copy == j);
  std::vector<Json> kids = copy.take_children();
  EXPECT_EQ(kids.size(), 2u);
}
