#include "velk/model/comments/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::model::comments {
namespace {

using schema::CommentOp;

Author human(std::string_view user) { return Author{Author::Human{id::UserId::make(user)}}; }
Author agent(std::string_view user) {
  return Author{
      Author::Agent{schema::Client::Claude, json::Text::from("Helper"), id::UserId::make(user)}};
}
id::CommentId cid(std::string_view s) { return id::CommentId::make(s); }
json::Text text(std::string_view s) { return json::Text::from(s); }

Shared<schema::Event> event(std::uint64_t clock, std::string_view id, Author author, CommentOp op) {
  schema::Event e;
  e.clock = clock;
  e.id = Str::from(id);
  e.author = std::move(author);
  e.turn_id = Str::from(std::string(id) + "/t");
  e.body.v = schema::Body::Comment{std::move(op)};
  return std::make_shared<const schema::Event>(std::move(e));
}

CommentOp add(std::string_view id, std::string_view t, bool placed = true) {
  CommentOp::Add a;
  a.id = cid(id);
  a.text = text(t);
  if (placed) a.anchor = schema::Anchor{schema::Anchor::Song{}, 0, 4};
  return a;
}
CommentOp reply(std::string_view id, std::string_view to) {
  CommentOp::Reply r;
  r.id = cid(id);
  r.to = cid(to);
  r.text = text("re");
  return r;
}

TEST(CommentLog, FoldsInClockOrderWhateverTheArrivalOrder) {
  const auto first = event(1, "e1", human("u1"), add("c1", "first"));
  const auto clash = event(2, "e2", human("u2"), add("c1", "second"));
  const auto edit = event(3, "e3", human("u1"), CommentOp::Edit{cid("c1"), text("edited")});
  CommentLog a;
  CommentLog b;
  for (const auto& e : {first, clash, edit}) a.add(e);
  for (const auto& e : {edit, clash, first}) b.add(e);
  for (CommentLog* log : {&a, &b}) {
    const Fold& f = log->fold();
    ASSERT_EQ(f.size(), 1U);
    const Written& w = *f.find(std::string_view("c1"));
    EXPECT_TRUE(w.text.is("edited"));
    EXPECT_TRUE(w.edited);
    EXPECT_EQ(w.order, 0U);
  }
}

TEST(CommentLog, RulesRefuseWithTheirSentences) {
  CommentLog log;
  log.add(event(1, "e1", human("u1"), add("c1", "placed")));
  log.add(event(2, "e2", human("u1"), add("chat", "no place", false)));
  log.add(event(3, "e3", human("u2"), reply("r1", "c1")));
  const Fold& fold = log.fold();
  struct Case {
    std::string name;
    CommentOp op;
    Author author;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {"add an existing id", add("c1", "x"), human("u1"), "The comment c1 exists."},
      {"reply to a reply", reply("r2", "r1"), human("u1"),
       "A reply goes to the first comment of its thread."},
      {"reply to a missing comment", reply("r2", "gone"), human("u1"),
       "The comment gone does not exist."},
      {"reply with an existing id", reply("r1", "c1"), human("u1"), "The comment r1 exists."},
      {"resolve a reply", CommentOp::Resolve{cid("r1"), true, {}}, human("u1"),
       "Resolve the first comment of a thread."},
      {"resolve chat", CommentOp::Resolve{cid("chat"), true, {}}, human("u1"),
       "A message with no place is chat, and it cannot be marked Done."},
      {"resolve a placed comment", CommentOp::Resolve{cid("c1"), true, {}}, human("u9"), {}},
      {"edit by another user", CommentOp::Edit{cid("c1"), text("x")}, human("u2"),
       "Only the author of a comment can edit it."},
      {"remove by another user", CommentOp::Remove{cid("c1"), true}, human("u2"),
       "Only the author of a comment can remove it."},
      {"an agent acting for the author edits",
       CommentOp::Edit{cid("c1"), text("x")},
       agent("u1"),
       {}},
      {"react to a missing comment", CommentOp::React{cid("nope"), Emoji::Fire, true}, human("u1"),
       "The comment nope does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(breaks(c.op, c.author, fold), c.refusal);
  }
  EXPECT_EQ(log.thread_of(cid("r1")), cid("c1"));
  EXPECT_EQ(log.thread_of(cid("c1")), cid("c1"));
  EXPECT_EQ(log.thread_of(cid("gone")), std::nullopt);
}

TEST(CommentLog, ReactionsKeepTheirFirstPlaceAndResolveReplacesResolve) {
  CommentLog log;
  log.add(event(1, "e1", human("u1"), add("c1", "hi")));
  log.add(event(2, "e2", human("u2"), CommentOp::React{cid("c1"), Emoji::Fire, false}));
  log.add(event(3, "e3", human("u3"), CommentOp::React{cid("c1"), Emoji::Fire, true}));
  log.add(event(4, "e4", human("u2"), CommentOp::React{cid("c1"), Emoji::Fire, true}));
  log.add(event(5, "e5", human("u1"), CommentOp::Resolve{cid("c1"), true, {}}));
  log.add(event(6, "e6", human("u1"), CommentOp::Resolve{cid("c1"), false, {}}));
  const Written& w = *log.fold().find(std::string_view("c1"));
  ASSERT_EQ(w.reactions.size(), 2U);
  EXPECT_EQ(w.reactions[0].first.user, id::UserId::make("u2"));
  EXPECT_TRUE(w.reactions[0].second.on);
  ASSERT_TRUE(w.resolve);
  EXPECT_FALSE(w.resolve->resolved);
  EXPECT_EQ(w.resolve->event, Str::from("e6"));
  const Comment c = view_of(w);
  ASSERT_EQ(c.reactions.size(), 1U);
  EXPECT_EQ(c.reactions[0].authors, (std::vector<Author>{human("u2"), human("u3")}));
}

TEST(CommentThreadJson, WritesMembersInTheirOrder) {
  Comment first;
  first.reactions = {Reaction{{human("u2")}, Emoji::ThumbsUp}};
  first.mentions = std::vector<schema::Mention>{};
  first.author = human("u1");
  first.id = cid("c1");
  first.text = text("look");
  first.at = 5;
  Comment r;
  r.author = agent("u1");
  r.id = cid("r1");
  r.text = text("ok");
  r.at = 6;
  r.order = 1;
  r.turn = id::TurnId::make("t1");
  r.quote = text("q");
  Thread chat;
  chat.first = first;
  chat.replies = {r};
  EXPECT_EQ(
      chat.to_json().write(),
      R"({"id":"c1","author":{"kind":"human","userId":"u1"},"text":"look","at":5,"order":0,"edited":false,"removed":false,"mentions":[],"reactions":[{"emoji":"👍","authors":[{"kind":"human","userId":"u2"}]}],"anchor":null,"marks":[],"resolved":null,"replies":[{"id":"r1","author":{"kind":"agent","userId":"u1","client":"claude","name":"Helper"},"text":"ok","at":6,"order":1,"edited":false,"removed":false,"turn":"t1","quote":"q","reactions":[]}]})");
  first.mentions.reset();
  Thread placed;
  placed.anchor = schema::Anchor{schema::Anchor::Song{}, 1, 2};
  placed.first = first;
  placed.marks = {Mark{std::nullopt, std::nullopt, 1, 3}};
  placed.resolved = Resolution{human("u1"), std::nullopt};
  const std::string json = placed.to_json().write();
  EXPECT_EQ(json.find("mentions"), std::string::npos);
  EXPECT_NE(
      json.find(
          R"("marks":[{"start":1,"end":3,"trackId":null,"slotId":null}],"resolved":{"author":{"kind":"human","userId":"u1"},"turn":null},"replies":[])"),
      std::string::npos)
      << json;
}

}  // namespace
}  // namespace velk::model::comments
