#include "velk/model/schema/author.hpp"

#include <gtest/gtest.h>

namespace velk::model::schema {
namespace {

using json::Text;

std::string w(const auto& x) { return x.to_json().write(); }

TEST(AuthorJson, HumanAndAgentMembers) {
  EXPECT_EQ(w(Author{Author::Human{id::UserId::make("u1")}}), R"({"kind":"human","userId":"u1"})");
  EXPECT_EQ(w(Author{Author::Agent{Client::Codex, {}, id::UserId::make("u2")}}),
            R"({"kind":"agent","userId":"u2","client":"codex"})");
  EXPECT_EQ(w(Author{Author::Agent{Client::Claude, Text::from("Helper"), id::UserId::make("u2")}}),
            R"({"kind":"agent","userId":"u2","client":"claude","name":"Helper"})");
  EXPECT_EQ(Client_from_name("chatgpt"), Client::Chatgpt);
  EXPECT_EQ(Client_from_name("Claude"), std::nullopt);
}

TEST(AnchorJson, EveryVariant) {
  EXPECT_EQ(w(Anchor{Anchor::Song{}, 0, 4}), R"({"kind":"song","start":0,"length":4})");
  EXPECT_EQ(w(Anchor{Anchor::Track{id::TrackId::make("t")}, 1, 2}),
            R"({"kind":"track","trackId":"t","start":1,"length":2})");
  EXPECT_EQ(w(Anchor{Anchor::Slot{id::SlotId::make("s"), {}}, 1, 2}),
            R"({"kind":"slot","slotId":"s","trackId":null,"start":1,"length":2})");
  EXPECT_EQ(w(Anchor{Anchor::Slot{id::SlotId::make("s"), id::TrackId::make("t")}, 1, 2}),
            R"({"kind":"slot","slotId":"s","trackId":"t","start":1,"length":2})");
  EXPECT_EQ(w(Anchor{Anchor::Clip{id::ClipId::make("c")}, 0.5, 1}),
            R"({"kind":"clip","clipId":"c","start":0.5,"length":1})");
}

TEST(CommentOpJson, AtStandsWhereItWasRead) {
  CommentOp::Add add{{}, Text::from("hi"), 1700000000000, false, {}, id::CommentId::make("c1")};
  EXPECT_EQ(w(CommentOp{add}),
            R"({"kind":"add","anchor":null,"text":"hi","at":1700000000000,"id":"c1"})");
  add.at_after_id = true;
  add.mentions = std::vector<Mention>{{id::UserId::make("u"), {}, Client::Other},
                                      {id::UserId::make("v"), Text::from("V"), Client::Claude}};
  add.anchor = Anchor{Anchor::Song{}, 0, 1};
  EXPECT_EQ(w(CommentOp{add}),
            R"({"kind":"add","anchor":{"kind":"song","start":0,"length":1},"text":"hi",)"
            R"("mentions":[{"userId":"u","client":"other"},)"
            R"({"userId":"v","client":"claude","name":"V"}],"id":"c1","at":1700000000000})");
  add.mentions = std::vector<Mention>{};
  EXPECT_NE(w(CommentOp{add}).find(R"("mentions":[])"), std::string::npos);
}

TEST(CommentOpJson, ReplyEditRemoveResolveReact) {
  CommentOp::Reply r{id::CommentId::make("c1"),
                     Text::from("ok"),
                     5,
                     false,
                     id::TurnId::make("0123456789abcdef/1"),
                     Text::from("q"),
                     {},
                     id::CommentId::make("c2")};
  EXPECT_EQ(w(CommentOp{r}),
            R"({"kind":"reply","to":"c1","text":"ok","at":5,"turn":"0123456789abcdef/1",)"
            R"("quote":"q","id":"c2"})");
  r.at_after_id = true;
  r.turn.reset();
  r.quote.reset();
  EXPECT_EQ(w(CommentOp{r}), R"({"kind":"reply","to":"c1","text":"ok","id":"c2","at":5})");
  EXPECT_EQ(w(CommentOp{CommentOp::Edit{id::CommentId::make("c"), Text::from("t")}}),
            R"({"kind":"edit","id":"c","text":"t"})");
  EXPECT_EQ(w(CommentOp{CommentOp::Remove{id::CommentId::make("c"), false}}),
            R"({"kind":"remove","id":"c","removed":false})");
  EXPECT_EQ(w(CommentOp{CommentOp::Resolve{id::CommentId::make("c"), true, {}}}),
            R"({"kind":"resolve","id":"c","resolved":true})");
  EXPECT_EQ(
      w(CommentOp{CommentOp::Resolve{id::CommentId::make("c"), false, id::TurnId::make("r/1")}}),
      R"({"kind":"resolve","id":"c","resolved":false,"turn":"r/1"})");
  EXPECT_EQ(w(CommentOp{CommentOp::React{id::CommentId::make("c"), Emoji::Heart, true}}),
            "{\"kind\":\"react\",\"id\":\"c\",\"emoji\":\"\xE2\x9D\xA4\xEF\xB8\x8F\",\"on\":true}");
  EXPECT_EQ(text(Emoji::Target), "\U0001F3AF");
  EXPECT_EQ(text(Emoji::ThumbsUp), "\U0001F44D");
}

}  // namespace
}  // namespace velk::model::schema
