#include "velk/model/document/update.hpp"

#include <gtest/gtest.h>

#include "document/kit.hpp"

namespace velk::model::document {
namespace {

// The texts of `n` events of replica 2, clocks 1 to n, each a parent of the next.
std::vector<Str> chain(int n) {
  auto d = kit::doc(2);
  for (int i = 0; i < n; ++i) kit::apply(d, {kit::tempo(60 + i)});
  return d.events_since(0);
}

TEST(UpdateBody, EmptyBatchIsThirteenBytes) {
  const std::string body = encode_update({});
  EXPECT_EQ(body, R"({"events":[]})");
  auto u = Update::decode(body);
  ASSERT_TRUE(u.has_value());
  EXPECT_TRUE(u->empty());
}

TEST(UpdateBody, EventTextsSurviveEscapesByteForByte) {
  const auto texts = chain(2);
  const std::string body = encode_update(texts);
  EXPECT_TRUE(body.starts_with(R"({"events":[")"));
  EXPECT_NE(body.find(R"(\"version\")"), std::string::npos);
  auto u = Update::decode(body);
  ASSERT_TRUE(u.has_value());
  ASSERT_EQ(u->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(u->entries()[i].text, texts[i].view());
  EXPECT_EQ(u->entries()[1].event.clock, 2u);
}

TEST(UpdateBody, WriterEscapesControlCharacters) {
  const std::string body = encode_update({Str::from("a\"b\\c\nd\x01")});
  EXPECT_EQ(body, "{\"events\":[\"a\\\"b\\\\c\\nd\\u0001\"]}");
}

TEST(UpdateBody, ByteOrderMarkIsSkipped) {
  const std::string body = encode_update(chain(1));
  auto plain = Update::decode(body);
  auto marked = Update::decode("\xEF\xBB\xBF" + body);
  ASSERT_TRUE(plain.has_value());
  ASSERT_TRUE(marked.has_value());
  EXPECT_EQ(marked->entries()[0].text, plain->entries()[0].text);
}

TEST(UpdateBody, RefusesWithTheSentenceOfTheFirstFault) {
  const auto texts = chain(1);
  std::vector<Str> third_bad = {texts[0], texts[0], Str::from("{"), texts[0], texts[0]};
  struct Case {
    std::string body;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"events":[],"more":1})", "The content is not an update."},
      {R"({"events":{}})", "The content is not an update."},
      {R"({"events":[1]})", "The content is not an update."},
      {R"([])", "The content is not an update."},
      {encode_update({Str::from("{}")}), "The event has no valid envelope."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto u = Update::decode(c.body);
    ASSERT_FALSE(u.has_value());
    EXPECT_EQ(u.error().message(), c.error);
  }
  auto bad = Update::decode(encode_update(third_bad));
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().message().starts_with("The text is not JSON: ")) << bad.error().message();
}

TEST(UpdateBody, SplitsIntoHundredsInOrderAndAppendsBack) {
  const auto texts = chain(250);
  auto u = Update::decode(encode_update(texts));
  ASSERT_TRUE(u.has_value());
  auto pieces = Update::split(std::move(*u));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 100u);
  EXPECT_EQ(pieces[1].size(), 100u);
  EXPECT_EQ(pieces[2].size(), 50u);
  EXPECT_EQ(pieces[1].entries()[0].text, texts[100].view());
  Update joined = std::move(pieces[0]);
  joined.append(std::move(pieces[1]));
  joined.append(std::move(pieces[2]));
  ASSERT_EQ(joined.size(), 250u);
  for (std::size_t i = 0; i < 250; ++i) ASSERT_EQ(joined.entries()[i].text, texts[i].view());

  auto hundred =
      Update::decode(encode_update(std::vector<Str>(texts.begin(), texts.begin() + 100)));
  EXPECT_EQ(Update::split(std::move(*hundred)).size(), 1u);
  EXPECT_TRUE(Update::split(Update{}).empty());
}

}  // namespace
}  // namespace velk::model::document
