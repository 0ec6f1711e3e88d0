#include "velk/model/snapshot/columns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::model::snapshot {
namespace {

using json::Json;

Json parse(std::string_view s) {
  auto v = json::parse(s);
  EXPECT_TRUE(v.has_value()) << s;
  return v ? std::move(*v) : Json();
}

// Rows as JSON texts; "" is an absent row.
std::string encode_rows(const std::vector<std::string>& texts, bool as_maps = false,
                        Encoder* shared = nullptr) {
  std::vector<Json> values;
  for (const auto& t : texts) values.push_back(t.empty() ? Json() : parse(t));
  std::vector<const Json*> rows;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    rows.push_back(texts[i].empty() ? nullptr : &values[i]);
  }
  Encoder local;
  Encoder& e = shared ? *shared : local;
  return e.column(rows, as_maps).write();
}

std::vector<std::string> decode_rows(const std::string& column, std::size_t n,
                                     const std::vector<std::string>& replicas = {}) {
  std::vector<json::Text> table;
  for (const auto& r : replicas) table.push_back(json::Text::from(r));
  Decoder d(table);
  auto rows = d.column(parse(column), n);
  EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error());
  std::vector<std::string> out;
  if (rows) {
    for (const Row& r : *rows) out.push_back(r ? r->write() : "");
  }
  return out;
}

TEST(Columns, WritesTheDocumentedFormsAndReadsThemBack) {
  struct Case {
    std::vector<std::string> rows;
    bool as_maps;
    std::string column;
  };
  const std::vector<Case> cases = {
      {{}, false, R"({"t":""})"},
      {{"true", "false", "true"}, false, R"({"t":"b","b":"101"})"},
      {{"1", "", "1"}, false, R"({"t":"nan","r":[1,1,1],"n":{"c":1}})"},
      {{"true", "false", "", "5"}, false, R"({"t":"ban","r":[2,1,1],"b":"10","n":{"c":5}})"},
      {{"null", "\"x\"", "\"x\""}, false, R"({"t":"zs","r":[1,2],"s":{"c":"x"}})"},
      {{R"({"b":1})", R"({"9":4,"10":3,"a":2})"},
       false,
       R"({"t":"o","o":{"9":{"t":"an","r":[1,1],"n":{"c":4}},"10":{"t":"an","r":[1,1],"n":{"c":3}},"a":{"t":"an","r":[1,1],"n":{"c":2}},"b":{"t":"na","r":[1,1],"n":{"c":1}}}})"},
      {{R"({"params":{"gain":0.5}})"},
       false,
       R"({"t":"o","o":{"params":{"t":"m","m":{"n":{"c":1},"k":{"t":"s","s":{"c":"gain"}},"v":{"t":"n","n":{"c":0.5}}}}}})"},
      {{R"({"other":{"gain":0.5}})"},
       false,
       R"({"t":"o","o":{"other":{"t":"o","o":{"gain":{"t":"n","n":{"c":0.5}}}}}})"},
      {{R"({"mix":1,"gain":0.5})", "{}"},
       true,
       R"({"t":"m","m":{"n":{"v":[2,0]},"k":{"t":"s","s":{"v":["gain","mix"]}},"v":{"t":"n","n":{"s":1,"v":[1,2]}}}})"},
      {{"[1,2]", "[]", "[null]"},
       false,
       R"({"t":"l","l":{"n":{"v":[2,0,1]},"v":{"t":"nz","r":[2,1],"n":{"v":[1,2]}}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(encode_rows(c.rows, c.as_maps), c.column);
    // Objects read back with their members in column order; anything else as written.
    const std::vector<std::string> back = decode_rows(c.column, c.rows.size());
    EXPECT_EQ(encode_rows(back, c.as_maps), c.column);
    if (c.rows.empty() || c.rows[0].front() != '{') {
      EXPECT_EQ(back, c.rows);
    }
  }
}

TEST(Columns, NumberListsChooseTheShortestForm) {
  struct Case {
    std::vector<double> values;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, R"({"v":[]})"},
      {{1, 2, 3}, R"({"v":[1,2,3]})"},
      {{1, 1, 2}, R"({"v":[1,1,2]})"},
      {{100, 101, 102, 103}, R"({"s":0,"d":1,"v":[100,1,1,1]})"},
      {{0.5, 1, 1.5, 2}, R"({"s":1,"v":[1,2,3,4]})"},
      {{0.5, 1.5}, R"({"s":1,"v":[1,3]})"},
      {{0.25, 0.25}, R"({"c":0.25})"},
      {{0.1, 0.2}, R"({"v":[0.1,0.2]})"},
      {{0.0, -0.0}, R"({"v":[0,0]})"},
      {{7}, R"({"c":7})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Json n = nums(c.values);
    EXPECT_EQ(n.write(), c.text);
    const auto back = numbers(n, c.values.size());
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, c.values);
  }
}

TEST(Columns, IdsShareAReplicaTableAndNumbers) {
  Encoder e;
  const std::vector<std::string> rows = {R"("0123456789abcdef.1")", R"("0123456789abcdef.a")",
                                         R"("0123456789abcdef.1")"};
  const std::string column = encode_rows(rows, false, &e);
  EXPECT_EQ(column,
            R"({"t":"i","i":[{"s":0,"d":1,"v":[-1,0,1]},{"c":0},{"s":0,"d":1,"v":[1,9]}]})");
  ASSERT_EQ(e.replicas().size(), 1U);
  EXPECT_TRUE(e.replicas()[0].is("0123456789abcdef"));
  std::vector<json::Text> table = {json::Text::from("0123456789abcdef")};
  Decoder d(table);
  const auto back = d.column(parse(column), 3);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ((*back)[2]->write(), rows[2]);
  EXPECT_EQ(d.known_ids().size(), 2U);
}

TEST(Columns, TellsIdsFromPlainStrings) {
  struct Case {
    std::string text;
    std::optional<double> counter;
  };
  const Case cases[] = {
      {"0123456789abcdef.0", 0},
      {"0123456789abcdef.z", 35},
      {"0123456789abcdef.00", std::nullopt},
      {"0123456789ABCDEF.1", std::nullopt},
      {"0123456789abcdef.", std::nullopt},
      {"0123456789abcdef/1", std::nullopt},
      {"0123456789abcdef.2gosa7pa2gv", 9007199254740991},  // 2^53 - 1
      {"0123456789abcdef.2gosa7pa2gw", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const json::Text t = json::Text::from(c.text);
    EXPECT_EQ(counter_of(t.units()), c.counter);
  }
  EXPECT_EQ(base36(0), "0");
  EXPECT_EQ(base36(-5), "0");
  EXPECT_EQ(base36(71), "1z");
}

TEST(Columns, RefusesBrokenColumnsWithTheirSentence) {
  struct Case {
    std::string column;
    std::size_t rows;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {R"(5)", 1, "A column has no t."},
      {R"({"t":1})", 1, "A column type is not text."},
      {R"({"t":"x"})", 1, "A column type is not known."},
      {R"({"t":"nb"})", 2, "A column has no runs."},
      {R"({"t":"nb","r":["1",1]})", 2, "A run is not a number."},
      {R"({"t":"nb","r":[1]})", 2, "A column has another number of runs than types."},
      {R"({"t":"nb","r":[1,1],"n":{"c":1},"b":"1"})", 3, "A column has another number of rows."},
      {R"({"t":"b","b":1})", 1, "Bits are not text."},
      {R"({"t":"i","i":{}})", 1, "An ID column is not a list."},
      {R"({"t":"i","i":[{},{}]})", 1, "An ID column has not 3 parts."},
      {R"({"t":"i","i":[{"v":[2.5]},{"v":[]},{"v":[]}]})", 1, "An ID index is not known."},
      {R"({"t":"i","i":[{"v":[-1]},{"v":[]},{"v":[]}]})", 1, "An ID column is too short."},
      {R"({"t":"i","i":[{"c":-1},{"c":1},{"c":1}]})", 1, "A replica index is not known."},
      {R"({"t":"i","i":[{"c":-1},{"c":0},{"c":0.5}]})", 1, "A counter is not a safe integer."},
      {R"({"t":"s","s":1})", 1, "A string column has no values."},
      {R"({"t":"o","o":1})", 1, "An object column is not an object."},
      {R"({"t":"m","m":{"n":{"c":1},"k":{"t":"n","n":{"c":1}},"v":{"t":"n","n":{"c":1}}}})", 1,
       "A map key is not text."},
      {R"({"t":"m","m":{"n":{"c":1},"v":{"t":""}}})", 1, "A column has no k."},
      {R"({"t":"l","l":{"n":{"c":2},"v":{"t":"n","n":{"v":[1]}}}})", 1,
       "A list column is too short."},
      {R"({"t":"n","n":{"c":"1"}})", 1, "A constant is not a number."},
      {R"({"t":"n","n":{"v":[true]}})", 1, "A number column holds another value."},
      {R"({"t":"n","n":{"s":"1","v":[1]}})", 1, "A scale is not a number."},
      {R"({"t":"n","n":{"s":0,"v":[1]}})", 2, "A number column is too short."},
      {R"({"t":"n","n":[]})", 1, "A number column has no values."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    std::vector<json::Text> table = {json::Text::from("0123456789abcdef")};
    Decoder d(table);
    const auto got = d.column(parse(c.column), c.rows);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.refusal);
  }
}

TEST(Columns, LenientReadsKeepTheirDocumentedShape) {
  // Two runs of one letter take their rows from one group.
  EXPECT_EQ(decode_rows(R"({"t":"nn","r":[1,1],"n":{"v":[1,2]}})", 2),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(decode_rows(R"({"t":""})", 3), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(decode_rows(R"({"t":"s","s":{"v":["x"]}})", 3),
            (std::vector<std::string>{"\"x\"", "", ""}));
  EXPECT_EQ(decode_rows(R"({"t":"s","s":{"c":null}})", 3),
            (std::vector<std::string>{"null", "null", "null"}));
  // A short unscaled number column leaves the later objects without the member.
  EXPECT_EQ(decode_rows(R"({"t":"o","o":{"a":{"t":"n","n":{"v":[1]}}}})", 2),
            (std::vector<std::string>{R"({"a":1})", "{}"}));
  // A map entry with an absent value is left out; a list's absent element is null.
  EXPECT_EQ(
      decode_rows(
          R"({"t":"m","m":{"n":{"c":2},"k":{"t":"s","s":{"v":["a","b"]}},"v":{"t":"na","r":[1,1],"n":{"c":1}}}})",
          1),
      (std::vector<std::string>{R"({"a":1})"}));
  EXPECT_EQ(decode_rows(R"({"t":"l","l":{"n":{"c":2},"v":{"t":"na","r":[1,1],"n":{"c":1}}}})", 1),
            (std::vector<std::string>{"[1,null]"}));
}

TEST(Columns, RefusesColumnsNestedWithoutEnd) {
  std::string column = R"({"t":""})";
  for (int i = 0; i < 300; ++i) column = R"({"t":"o","o":{"x":)" + column + "}}";
  Decoder d({});
  const auto got = d.column(parse(column), 1);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "A column nests too deeply.");
}

}  // namespace
}  // namespace velk::model::snapshot
