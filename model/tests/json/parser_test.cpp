#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "velk/model/json/value.hpp"

namespace json = velk::model::json;
using json::Json;
using json::Text;

namespace {

Json parsed(std::string_view in) {
  auto r = json::Parser(in).document();
  EXPECT_TRUE(r.has_value()) << in << ": " << (r ? "" : r.error());
  return r ? std::move(*r) : Json();
}

// The text reads as exactly this double, sign of zero included.
void expect_number(std::string_view in, double want) {
  SCOPED_TRACE(in);
  const Json j = parsed(in);
  ASSERT_NE(j.as_number(), nullptr);
  EXPECT_EQ(*j.as_number(), want);
  EXPECT_EQ(std::signbit(*j.as_number()), std::signbit(want));
}

std::vector<std::string> keys_of(const Json& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : *j.as_object()) out.push_back(k.to_string_lossy());
  return out;
}

}  // namespace

TEST(JsonParse, RefusesWithPhraseAndPosition) {
  struct Case {
    std::string_view in, error;
  };
  const Case cases[] = {
      {"", "no value at byte 0"},
      {"   ", "no value at byte 3"},
      {"\xEF\xBB\xBF{}", "no value at byte 0"},  // a byte-order mark is not whitespace
      {"\f1", "no value at byte 0"},
      {"[1,]", "no value at byte 3"},
      {"[1 2]", "no comma or end of array at byte 3"},
      {"[1", "no comma or end of array at byte 2"},
      {"[", "no value at byte 1"},
      {"[,1]", "no value at byte 1"},
      {R"({"a" 1})", "no colon at byte 5"},
      {R"({"a")", "no colon at byte 4"},
      {R"({"a":1,})", "no key at byte 7"},
      {R"({"a":1 "b":2})", "no comma or end of object at byte 7"},
      {R"({"a":1)", "no comma or end of object at byte 6"},
      {R"({a:1})", "no key at byte 1"},
      {"{", "no key at byte 1"},
      {R"({"a":})", "no value at byte 5"},
      {"nul", "an unknown word at byte 0"},
      {"[tru]", "an unknown word at byte 1"},
      {"nulll", "text after the value at byte 4"},
      {"truex", "text after the value at byte 4"},
      {"01", "text after the value at byte 1"},
      {"-", "a number with no digits at byte 1"},
      {"-a", "a number with no digits at byte 1"},
      {"1.", "a fraction with no digits at byte 2"},
      {"1.e5", "a fraction with no digits at byte 2"},
      {"1e+", "an exponent with no digits at byte 3"},
      {"1e", "an exponent with no digits at byte 2"},
      {"1E-x", "an exponent with no digits at byte 3"},
      {"+1", "no value at byte 0"},
      {".5", "no value at byte 0"},
      {"1 2", "text after the value at byte 2"},
      {"\"abc", "an open string at byte 5"},
      {"\"", "an open string at byte 2"},
      {"\"a\tb\"", "a control character in a string at byte 3"},
      {"\"a\nb\"", "a control character in a string at byte 3"},
      {std::string_view("\"\0\"", 3), "a control character in a string at byte 2"},
      {"\"\\x\"", "a bad escape at byte 3"},
      {"\"\\u12", "a short escape at byte 3"},
      {"\"\\u12\"", "a short escape at byte 3"},
      {"\"\\u12G4\"", "a bad escape at byte 3"},
      {"\"\\U0041\"", "a bad escape at byte 3"},
      {"\"\\", "a bad escape at byte 3"},
      {"\"\\'\"", "a bad escape at byte 3"},
      {"[\"ok\",\"\\a\"]", "a bad escape at byte 9"},
      // Input that is not UTF-8: refused inside strings, where it could
      // otherwise only be guessed at; elsewhere no such byte is valid anyway.
      {"\"a\xFF\"", "invalid UTF-8 in a string at byte 2"},
      {"\"ab\xC3\"", "invalid UTF-8 in a string at byte 3"},
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in a string at byte 1"},      // an encoded surrogate
      {"\"\xC0\xAF\"", "invalid UTF-8 in a string at byte 1"},          // overlong
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in a string at byte 1"},  // past U+10FFFF
      {"\xFF", "no value at byte 0"},
      {"1\xFF", "text after the value at byte 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = json::Parser(c.in).document();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(JsonParse, ReadsEveryKindWithWhitespaceAround) {
  const Json j =
      parsed(" \t\r\n{ \"a\" : [ null , true , false , -1.5e1 , \"x\" , { } , [ ] ] } \n");
  const Json* a = j.get("a");
  ASSERT_NE(a, nullptr);
  const auto& arr = *a->as_array();
  ASSERT_EQ(arr.size(), 7u);
  EXPECT_TRUE(arr[0].is_null());
  EXPECT_EQ(*arr[1].as_bool(), true);
  EXPECT_EQ(*arr[2].as_bool(), false);
  EXPECT_EQ(*arr[3].as_number(), -15.0);
  EXPECT_TRUE(arr[4].as_text()->is("x"));
  EXPECT_TRUE(arr[5].as_object()->empty());
  EXPECT_TRUE(arr[6].as_array()->empty());
}

TEST(JsonParse, OrdersArrayIndexKeysFirstThenFirstAppearance) {
  EXPECT_EQ(keys_of(parsed(R"({"b":1,"a":2,"10":3,"2":4})")),
            (std::vector<std::string>{"2", "10", "b", "a"}));
  // Not array indexes: they keep their first-appearance place.
  EXPECT_EQ(keys_of(parsed(R"({"01":1,"-1":2,"4294967295":3,"1.5":4,"4294967294":5,"0":6})")),
            (std::vector<std::string>{"0", "4294967294", "01", "-1", "4294967295", "1.5"}));
  EXPECT_EQ(parsed(R"({"b":1,"a":2,"10":3,"2":4})").write(), R"({"2":4,"10":3,"b":1,"a":2})");
}

TEST(JsonParse, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  const Json j = parsed(R"({"a":1,"b":2,"a":3})");
  EXPECT_EQ(j.write(), R"({"a":3,"b":2})");
  // A repeated array-index key behaves the same and still sorts first.
  EXPECT_EQ(parsed(R"({"x":1,"5":2,"y":3,"5":4,"1":5})").write(), R"({"1":5,"5":4,"x":1,"y":3})");
}

TEST(JsonParse, RepeatedKeyFoundThroughHashIndexInLargeObjects) {
  for (const int n : {15, 16, 17, 20, 100}) {
    SCOPED_TRACE(n);
    std::string in = "{";
    std::string want = "{";
    for (int i = 0; i < n; ++i) {
      in += fmt::format("\"k{}\":{},", i, i);
      want += fmt::format("\"k{}\":{},", i, i == 0 ? 1000 : (i == n - 1 ? 2000 : i));
    }
    in += "\"k0\":1000,";
    in += fmt::format("\"k{}\":2000,", n - 1);
    in += "\"k0\":1000}";
    want.back() = '}';
    const Json j = parsed(in);
    EXPECT_EQ(j.as_object()->size(), static_cast<std::size_t>(n));
    EXPECT_EQ(j.write(), want);
  }
}

TEST(JsonParse, ReadsNumbersAsTheNearestDouble) {
  struct Case {
    std::string_view in;
    double want;
  };
  const Case cases[] = {
      {"0", 0.0},
      {"-0", -0.0},
      {"-0.0", -0.0},
      {"0.1", 0.1},
      {"1e21", 1e21},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"9007199254740993", 9007199254740992.0},  // a tie rounds to even
      {"0.30000000000000004", 0.30000000000000004},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"4.9406564584124654e-324", 5e-324},
      {"2.4703282292062328e-324", 5e-324},  // just above half the smallest subnormal
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1E2", 100.0},
      {"1e-2", 0.01},
      {"123.456e+2", 12345.6},
      {"0.000000000000000000000000000001", 1e-30},
  };
  for (const auto& c : cases) expect_number(c.in, c.want);
}

TEST(JsonParse, OutOfRangeNumbersBecomeInfinityOrSignedZero) {
  struct Case {
    std::string_view in;
    double want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"2e-324", 0.0},
      {"1.8e308", inf},
      {"0.0000001e309", 1e302},
      {"100000e-330", 0.0},
      {"1e99999999999999999999", inf},
      {"-1e-99999999999999999999", -0.0},
      {"0e99999", 0.0},
  };
  for (const auto& c : cases) expect_number(c.in, c.want);
  EXPECT_EQ(parsed("[1e400,-1e-400]").write(), "[null,0]");
}

TEST(JsonParse, ReadsStringsAsUtf16Units) {
  struct Case {
    std::string_view in;
    std::u16string want;
  };
  const Case cases[] = {
      {R"("\ud800")", u"\xD800"},
      {R"("\uDBFF\uDFFF")", u"\xDBFF\xDFFF"},
      {R"("\u00e9")", u"\x00E9"},
      {R"("\/\\\"\b\f\n\r\t")", u"/\\\"\b\f\n\r\t"},
      {"\"\x7F\"", u"\x7F"},
      {"\"\xF0\x9F\x98\x80\"", u"\xD83D\xDE00"},
      {"\"a\xC3\xA9\\n\xE2\x82\xAC\"", u"a\xE9\n\x20AC"},
      {R"("")", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const Json j = parsed(c.in);
    ASSERT_NE(j.as_text(), nullptr);
    EXPECT_EQ(j.as_text()->units(), std::u16string_view(c.want));
  }
}

TEST(JsonParse, StepsReadAtTheirPositionAndAdvance) {
  json::Parser p(R"("k" : true)");
  auto key = p.key();
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(key->is("k"));
  EXPECT_EQ(p.position(), 5u);
  json::Parser q("\"ab\"x");
  auto s = q.string();
  ASSERT_TRUE(s.has_value());
  EXPECT_TRUE(s->is("ab"));
  EXPECT_EQ(q.position(), 4u);
  auto lit = json::Parser("fals").literal();
  ASSERT_FALSE(lit.has_value());
  EXPECT_EQ(lit.error(), "an unknown word at byte 0");
}

TEST(JsonParse, DeepObjectsAndDeepErrorsWithoutRecursion) {
  // (A million nested arrays are parsed, cloned, compared and freed in the
  // value tests.)
  constexpr std::size_t kDepth = 1'000'000;
  std::string objects;
  for (std::size_t i = 0; i < 100'000; ++i) objects += "{\"a\":";
  objects += "1";
  objects.append(100'000, '}');
  auto o = json::parse(objects);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->write(), objects);
  // An error deep inside releases the open containers on the way out.
  std::string bad(kDepth, '[');
  auto e = json::parse(bad);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error(), fmt::format("no value at byte {}", kDepth));
}

TEST(JsonParse, LargeDocumentsWithRepeatedShortStringsReadBackExactly) {
  // Large inputs share one Text between repeats of a short string; distinct
  // strings must never be confused, whatever slot they land in.
  std::string in = "[";
  for (int i = 0; i < 5000; ++i) {
    if (i > 0) in += ',';
    in += fmt::format(R"({{"k{}":"v{}","id":"{:016x}.{}","kind":"note","{}":{}}})", i % 37,
                      i % 1500, i * 7919, i, std::string(static_cast<std::size_t>(i % 40), 'x'), i);
  }
  in += "]";
  ASSERT_GT(in.size(), 4096u);
  const Json j = parsed(in);
  EXPECT_EQ(j.write(), in);
  const auto& arr = *j.as_array();
  EXPECT_TRUE(arr[36].get("k36")->as_text()->is("v36"));
  EXPECT_TRUE(arr[1536].get("kind")->as_text()->is("note"));
}

TEST(JsonParse, DamagedTextsEitherReadBackOrFailWithAKnownPhraseInRange) {
  // Small random damage to valid texts: every outcome is either a value whose
  // written form reads back to the same text, or one of the known phrases at a
  // byte position inside the input (or one past its end).
  const std::string_view phrases[] = {"no value",
                                      "a number with no digits",
                                      "a fraction with no digits",
                                      "an exponent with no digits",
                                      "text after the value",
                                      "no comma or end of array",
                                      "no comma or end of object",
                                      "no key",
                                      "no colon",
                                      "an unknown word",
                                      "an open string",
                                      "a control character in a string",
                                      "a bad escape",
                                      "a short escape",
                                      "invalid UTF-8 in a string"};
  const std::string seeds[] = {
      R"({"a":[1,2.5e-3,true,null],"10":{"x":"\u00e9\ud800\n"},"b":-0})",
      R"([{"k":"v"},[],{},"\"\\\/",123456789012345678901234567890,1e400])",
      "{\"\xC3\xA9\":\"\xF0\x9F\x98\x80\",\"2\":false}",
  };
  const char alphabet[] = "[]{}:,\"\\ 0123456789.-+eEtrufalsn\t\x01\x7F\xC3\xA9\xF0";
  std::uint64_t state = 12345;
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>(state >> 33);
  };
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[next() % std::size(seeds)];
    for (std::size_t edits = 1 + next() % 3; edits > 0; --edits) {
      const std::size_t at = next() % (text.size() + 1);
      const char c = alphabet[next() % (sizeof alphabet - 1)];
      switch (next() % 3) {
        case 0:
          if (at < text.size()) text.erase(at, 1);
          break;
        case 1:
          text.insert(at, 1, c);
          break;
        default:
          if (at < text.size()) text[at] = c;
      }
    }
    SCOPED_TRACE(text);
    auto r = json::parse(text);
    if (r) {
      ++accepted;
      const std::string out = r->write();
      auto again = json::parse(out);
      ASSERT_TRUE(again.has_value()) << out;
      ASSERT_EQ(again->write(), out);
      continue;
    }
    const std::string& e = r.error();
    const std::size_t at = e.rfind(" at byte ");
    ASSERT_NE(at, std::string::npos) << e;
    const std::string_view phrase(e.data(), at);
    EXPECT_NE(std::find(std::begin(phrases), std::end(phrases), phrase), std::end(phrases)) << e;
    const std::size_t pos = std::stoul(e.substr(at + 9));
    EXPECT_LE(pos, text.size() + 1) << e;
  }
  EXPECT_GT(accepted, 100);
}
