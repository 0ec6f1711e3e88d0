// The basic argument types, overlay and the record reader.

#include "velk/mcp/args/schema.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"
#include "velk/mcp/args/engine.hpp"

namespace velk::mcp::args::schema {
namespace {

using testing::js;
using testing::write;

template <class T>
std::string error_of(std::string_view literal) {
  auto r = Argument<T>::decode(js(literal));
  if (r) return "<decoded>";
  return r.error();
}

TEST(ArgumentDecode, WholeNumbersAreJudgedAsDoubles) {
  struct Case {
    std::string_view in;
    std::optional<std::uint64_t> out;
  };
  const Case cases[] = {
      {"7", 7},
      {"7.0", 7},
      {"1e3", 1000},
      {"-0.0", 0},
      {"-1", std::nullopt},
      {"7.5", std::nullopt},
      {"9007199254740993", 9007199254740992ull},
      {"18446744073709551615", std::nullopt},  // rounds to 2^64
      {"null", std::nullopt},
      {"\"7\"", std::nullopt},
      {"true", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = decode_unsigned(js(c.in));
    if (c.out) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(*r, *c.out);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), "Expected an unsigned integer");
    }
  }
}

TEST(ArgumentDecode, SignedWholeNumbers) {
  EXPECT_EQ(*decode_signed(js("-12")), -12);
  EXPECT_EQ(*decode_signed(js("2.0")), 2);
  EXPECT_EQ(*decode_signed(js("-9223372036854775808")), INT64_MIN);
  for (std::string_view bad : {"9223372036854775807", "2.5", "null", "[]"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(decode_signed(js(bad)).error(), "Expected an integer");
  }
}

TEST(ArgumentDecode, TypeMismatchTextsNameWhatWasFound) {
  struct Case {
    std::string_view in, error;
  };
  const Case strings[] = {
      {"5", "invalid type: integer `5`, expected a string"},
      {"-5", "invalid type: integer `-5`, expected a string"},
      {"1.5", "invalid type: floating point `1.5`, expected a string"},
      {"1e20", "invalid type: floating point `100000000000000000000`, expected a string"},
      {"null", "invalid type: null, expected a string"},
      {"false", "invalid type: boolean `false`, expected a string"},
      {"[1]", "invalid type: sequence, expected a string"},
      {"{}", "invalid type: map, expected a string"},
  };
  for (const auto& c : strings) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(error_of<std::string>(c.in), c.error);
  }
  EXPECT_EQ(error_of<double>("true"), "invalid type: boolean `true`, expected f64");
  EXPECT_EQ(error_of<double>(R"("a\"b\\c\n")"),
            R"(invalid type: string "a\"b\\c\n", expected f64)");
  EXPECT_EQ(error_of<bool>("1"), "invalid type: integer `1`, expected a boolean");
}

TEST(ArgumentDecode, IdsKeepTheirTextByteForByte) {
  auto empty = Argument<model::id::TrackId>::decode(js(R"("")"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->view(), "");
  auto emoji = Argument<model::id::TrackId>::decode(js(R"("t\u00e9\ud83d\ude00")"));
  EXPECT_EQ(emoji->view(), "t\u00e9\U0001F600");
}

TEST(ArgumentDecode, NullableGivesNullOrTheValue) {
  auto null = Argument<Nullable<double>>::decode(js("null"));
  ASSERT_TRUE(null.has_value());
  EXPECT_TRUE(null->is_null());
  auto value = Argument<Nullable<double>>::decode(js("0.25"));
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->value(), 0.25);
  EXPECT_EQ(Argument<Nullable<double>>::decode(js("\"x\"")).error(),
            "invalid type: string \"x\", expected f64");
}

TEST(ArgumentDecode, ListsStopAtTheFirstFailingElement) {
  EXPECT_EQ(error_of<std::vector<double>>(R"({"a":1})"), "Expected an array");
  EXPECT_EQ(error_of<std::vector<double>>("null"), "Expected an array");
  EXPECT_EQ(error_of<std::vector<double>>(R"([4, "8"])"),
            "invalid type: string \"8\", expected f64");
  EXPECT_EQ(error_of<std::vector<std::uint64_t>>("[1, 2, -3, true]"),
            "Expected an unsigned integer");
  auto empty = Argument<std::vector<double>>::decode(js("[]"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(ArgumentDecode, SortedMapsOrderByKeyBytes) {
  auto m = Argument<SortedMap<Nullable<double>>>::decode(js(R"({"b/1":0.5,"a/2":null})"));
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->size(), 2u);
  EXPECT_EQ(m->begin()->first, "a/2");
  EXPECT_TRUE(m->begin()->second.is_null());
  EXPECT_EQ(std::next(m->begin())->second.value(), 0.5);
  EXPECT_EQ(error_of<SortedMap<double>>("[]"), "Expected an object");
  EXPECT_EQ(error_of<SortedMap<double>>(R"({"a":null})"), "invalid type: null, expected f64");
}

TEST(ArgumentDecode, PitchRowMapsCheckKeysAndOrderByPitch) {
  using Rows = model::json::JsMap<model::rows::RowPitch, Nullable<double>>;
  auto rows = Argument<Rows>::decode(js(R"({"127":1,"36":null,"60":2})"));
  ASSERT_TRUE(rows.has_value());
  std::vector<int> pitches;
  for (const auto& [p, v] : *rows) pitches.push_back(p.pitch);
  EXPECT_EQ(pitches, (std::vector<int>{36, 60, 127}));
  for (std::string_view key : {"060", "+60", "128", "C3", "", "-1"}) {
    SCOPED_TRACE(key);
    Json::Object o;
    o.emplace_back(Text::from(key), Json(nullptr));
    auto r = Argument<Rows>::decode(Json(std::move(o)));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Invalid MIDI pitch \"" + std::string(key) + "\": expected 0 to 127");
  }
}

TEST(ArgumentDecode, TrackMapsTakeAnyKey) {
  using Sends = model::json::JsMap<model::id::TrackId, Nullable<double>>;
  auto sends = Argument<Sends>::decode(js(R"({"r1":null,"r2":-6})"));
  ASSERT_TRUE(sends.has_value());
  EXPECT_TRUE(sends->get(model::id::TrackId::make("r1"))->is_null());
  EXPECT_EQ(sends->get(model::id::TrackId::make("r2"))->value(), -6);
  EXPECT_EQ(error_of<Sends>("null"), "Expected an object");
  EXPECT_EQ(error_of<Sends>(R"({"r1":true})"), "invalid type: boolean `true`, expected f64");
}

TEST(Overlay, MergesObjectsInPlaceAndArraysOverTheShorterLength) {
  struct Case {
    std::string_view base, patch, out;
  };
  const Case cases[] = {
      {R"({"type":"integer"})", R"({"description":"d","minimum":1})",
       R"({"type":"integer","description":"d","minimum":1})"},
      {R"({"anyOf":[{"type":"number"},{"type":"null"}]})",
       R"({"anyOf":[{"minimum":0.5,"maximum":0.8}]})",
       R"({"anyOf":[{"type":"number","minimum":0.5,"maximum":0.8},{"type":"null"}]})"},
      {"[1,2]", "[3,4,5]", "[3,4]"},
      {"[1,2,3]", "[9]", "[9,2,3]"},
      {R"({"type":"integer"})", R"({"type":"number"})", R"({"type":"number"})"},
      {R"("text")", R"({"a":1})", R"({"a":1})"},
      {R"({"a":[1]})", R"({"a":{"b":2}})", R"({"a":{"b":2}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    Json base = js(c.base);
    overlay(base, js(c.patch));
    EXPECT_EQ(write(base), c.out);
  }
}

// A record with two required fields and one optional one.
struct Probe {
  std::string name;
  std::uint64_t count = 0;
  std::optional<bool> flag;
  static Decoded<Probe> decode(Json v) {
    Probe r;
    return read("Probe", std::move(v), r,
                {req("name", r.name), req("count", r.count), opt("flag", r.flag)});
  }
};

TEST(RecordReader, ReportsTheFirstMissingRequiredFieldInFieldOrder) {
  EXPECT_EQ(Probe::decode(js("{}")).error(), "missing field `name`");
  EXPECT_EQ(Probe::decode(js(R"({"count":1})")).error(), "missing field `name`");
  EXPECT_EQ(Probe::decode(js(R"({"name":"a"})")).error(), "missing field `count`");
  // A bad member is reported before any missing field.
  EXPECT_EQ(Probe::decode(js(R"({"flag":1})")).error(),
            "invalid type: integer `1`, expected a boolean");
}

TEST(RecordReader, PassesOverUnknownKeysAndKeepsAbsentOptionalsEmpty) {
  auto r = Probe::decode(js(R"({"Name":5,"name":"a","count":2,"extra":[]})"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->name, "a");
  EXPECT_EQ(r->count, 2u);
  EXPECT_FALSE(r->flag.has_value());
  EXPECT_EQ(Probe::decode(js(R"({"name":"a","count":1,"flag":null})")).error(),
            "invalid type: null, expected a boolean");
}

TEST(RecordReader, RefusesAFieldGivenTwice) {
  Json::Object o;
  o.emplace_back(Text::from("name"), Json(Text::from("a")));
  o.emplace_back(Text::from("count"), Json(1));
  o.emplace_back(Text::from("name"), Json(Text::from("b")));
  EXPECT_EQ(Probe::decode(Json(std::move(o))).error(), "duplicate field `name`");
}

TEST(RecordReader, RefusesOtherKindsWithTheStructName) {
  EXPECT_EQ(Probe::decode(js("5")).error(), "invalid type: integer `5`, expected struct Probe");
  EXPECT_EQ(Probe::decode(js("null")).error(), "invalid type: null, expected struct Probe");
  EXPECT_EQ(Probe::decode(js(R"("x")")).error(),
            "invalid type: string \"x\", expected struct Probe");
}

TEST(RecordReader, ReadsTheArrayFormByPosition) {
  auto r = Probe::decode(js(R"(["a", 3])"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->count, 3u);
  EXPECT_EQ(Probe::decode(js(R"(["a"])")).error(),
            "invalid length 1, expected struct Probe with 3 elements");
  EXPECT_EQ(Probe::decode(js(R"(["a", 1, true, 4])")).error(),
            "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(engine::LocateArgs::decode(js("[]")).error(),
            "invalid length 0, expected struct LocateArgs with 1 element");
}

}  // namespace
}  // namespace velk::mcp::args::schema
