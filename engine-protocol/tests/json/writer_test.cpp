#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <velk/engine_protocol/json.hpp>

#include "support.hpp"

namespace json = velk::engine_protocol::json;
using velk::engine_protocol::testing::J;

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"a/b", R"("a/b")"},
      {"\x7f", "\"\x7f\""},
      {"h\xc3\xa9 \xf0\x9f\x98\x80", "\"h\xc3\xa9 \xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    std::string out;
    json::append_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(JsonWriter, WritesRealsShortestWithAFractionAndNonFiniteAsNull) {
  struct Case {
    double in;
    std::string_view out;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {4.5, "4.5"},
      {0.1, "0.1"},
      {120.0, "120.0"},
      {-120.25, "-120.25"},
      {1e21, "1e+21"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    std::string out;
    json::append_real(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(JsonWriter, RealsReadBackToTheSameDouble) {
  const double values[] = {
      0.1, 1.0 / 3.0, 1e-300, 123456789.123456789, 2.5e-310, 1.7976931348623157e308, 6.02214076e23};
  for (double d : values) {
    SCOPED_TRACE(d);
    std::string out;
    json::append_real(out, d);
    auto v = J(out);
    ASSERT_TRUE(v.is_double());
    EXPECT_EQ(v.get_double(), d);
  }
}

TEST(JsonWriter, TextAndTreeWritersAgree) {
  auto emit = [](json::Writer& w) {
    w.begin_object();
    w.key("a");
    w.begin_array();
    w.uint(1);
    w.sint(-2);
    w.real(2.5);
    w.real(std::nan(""));
    w.boolean(true);
    w.null();
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.end_array();
    w.key("z");
    w.string("s");
    w.key("b");
    w.uint(18446744073709551615ULL);
    w.end_object();
  };
  json::TextWriter text;
  emit(text);
  json::TreeWriter tree;
  emit(tree);
  const std::string golden =
      R"({"a":[1,-2,2.5,null,true,null,{},[]],"z":"s","b":18446744073709551615})";
  EXPECT_EQ(text.text(), golden);
  EXPECT_EQ(json::to_text(tree.take()), golden);
}

TEST(JsonWriter, ValueTreeTextKeepsInsertionOrder) {
  EXPECT_EQ(json::to_text(J(R"({"z":1,"a":[{"y":2,"b":null}],"m":"x"})")),
            R"({"z":1,"a":[{"y":2,"b":null}],"m":"x"})");
}
