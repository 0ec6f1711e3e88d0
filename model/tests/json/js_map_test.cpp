#include "velk/model/json/js_map.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace json = velk::model::json;
using json::JsMap;
using json::Text;

namespace {

template <class K, class V>
std::vector<std::string> keys_of(const JsMap<K, V>& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(key_text(k).to_string_lossy());
  return out;
}

// A number key whose text is its decimal form, like slots and pitches.
struct Slot {
  std::uint8_t n;
  friend bool operator==(Slot, Slot) = default;
};
Text key_text(Slot s) { return json::decimal_key_text(s.n); }

// A key whose text is never an array index, like device/param references.
struct Ref {
  std::string device, param;
  friend bool operator==(const Ref&, const Ref&) = default;
};
Text key_text(const Ref& r) { return Text::from(r.device + "/" + r.param); }

static_assert(json::JsKey<Text>);
static_assert(json::JsKey<Slot>);
static_assert(json::JsKey<Ref>);
static_assert(!json::JsKey<int>);

}  // namespace

TEST(JsMap, KeepsJavaScriptPropertyOrderAsKeysArrive) {
  JsMap<Text, int> m;
  for (const char* k : {"b", "a", "10", "2"}) m.insert(Text::from(k), 1);
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"2", "10", "b", "a"}));
  m.insert(Text::from("2"), 7);  // replaced in place
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"2", "10", "b", "a"}));
  EXPECT_EQ(*m.get(Text::from("2")), 7);
  m.insert(Text::from("01"), 1);
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"2", "10", "b", "a", "01"}));
  m.insert(Text::from("4294967295"), 1);
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"2", "10", "b", "a", "01", "4294967295"}));
  m.insert(Text::from("4294967294"), 1);
  EXPECT_EQ(keys_of(m),
            (std::vector<std::string>{"2", "10", "4294967294", "b", "a", "01", "4294967295"}));
  m.insert(Text::from("0"), 1);
  EXPECT_EQ(keys_of(m).front(), "0");
}

TEST(JsMap, RemoveKeepsTheOrderOfTheRest) {
  JsMap<Text, int> m;
  for (const char* k : {"b", "a", "10", "2"}) m.insert(Text::from(k), static_cast<int>(m.size()));
  EXPECT_EQ(m.remove(Text::from("zz")), std::nullopt);
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"2", "10", "b", "a"}));
  EXPECT_EQ(m.remove(Text::from("10")), std::optional<int>(2));
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"2", "b", "a"}));
  EXPECT_FALSE(m.contains(Text::from("10")));
}

TEST(JsMap, NumberKeysSortAscending) {
  JsMap<Slot, int> slots;
  for (std::uint8_t n : {10, 2, 1}) slots.insert(Slot{n}, n);
  EXPECT_EQ(keys_of(slots), (std::vector<std::string>{"1", "2", "10"}));
  JsMap<Slot, int> pitches;
  for (std::uint8_t n : {60, 36, 127}) pitches.insert(Slot{n}, n);
  EXPECT_EQ(keys_of(pitches), (std::vector<std::string>{"36", "60", "127"}));
}

TEST(JsMap, KeysWithSlashesKeepInsertionOrder) {
  JsMap<Ref, double> m;
  m.insert(Ref{"d.2", "9"}, 1);
  m.insert(Ref{"d.1", "1"}, 2);
  m.insert(Ref{"d.1", "0"}, 3);
  m.insert(Ref{"d.2", "9"}, 4);
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"d.2/9", "d.1/1", "d.1/0"}));
  EXPECT_EQ(*m.get(Ref{"d.2", "9"}), 4);
}

TEST(JsMap, FromIterInsertsEachPairInTurn) {
  const std::map<Text, Text> sorted = {{Text::from("b"), Text::from("1")},
                                       {Text::from("3"), Text::from("2")},
                                       {Text::from("a"), Text::from("3")},
                                       {Text::from("20"), Text::from("4")}};
  const auto m = JsMap<Text, Text>::from_iter(sorted);
  // The map's text order is 20, 3, a, b; JS order puts the indexes first.
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"3", "20", "a", "b"}));
}

TEST(JsMap, WrittenAsJsonInMapOrderAndReadBackTheSame) {
  JsMap<Text, double> m;
  for (const char* k : {"x", "7", "y", "3"}) m.insert(Text::from(k), 0.5);
  const json::Json j = json::json_map(m, [](double v) { return json::Json(v); });
  const std::string text = j.write();
  EXPECT_EQ(text, R"({"3":0.5,"7":0.5,"x":0.5,"y":0.5})");
  auto back = json::parse(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->write(), text);
}

TEST(DecimalKeyText, IsDecimalWithoutLeadingZeros) {
  EXPECT_TRUE(json::decimal_key_text(0).is("0"));
  EXPECT_TRUE(json::decimal_key_text(16).is("16"));
  EXPECT_TRUE(json::decimal_key_text(65535).is("65535"));
}
