#include <gtest/gtest.h>

#include <string>

#include "document/kit.hpp"
#include "velk/model/snapshot/body.hpp"

namespace velk::model::document {
namespace {

using In = CommentInput;

json::Text text(std::string_view s) { return json::Text::from(s); }

id::CommentId add(ProjectDocument& d, std::optional<schema::Anchor> anchor, std::string_view words,
                  const schema::Author& who = kit::human()) {
  auto r = d.comment(who, In{In::Add{std::move(anchor), text(words), 5, std::nullopt}}, 100);
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return r ? *r : id::CommentId{};
}

schema::Anchor song_anchor() { return schema::Anchor{schema::Anchor::Song{}, 1, 2}; }

std::string threads_json(ProjectDocument& d) {
  std::string out = "[";
  for (const auto& t : *d.threads()) {
    if (out.size() > 1) out += ",";
    out += t.to_json().write();
  }
  return out + "]";
}

TEST(DocumentComments, RepliesLandUnderTheThreadsFirstCommentInLogOrder) {
  auto d = kit::doc(1);
  const id::CommentId first = add(d, song_anchor(), "Too loud here");
  auto reply = d.comment(kit::human("v"),
                         In{In::Reply{first, text("Agreed"), std::nullopt, {}, {}, {}}}, 200);
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  // Answering the reply answers the thread.
  auto second = d.comment(kit::human(), In{In::Reply{*reply, text("Fixed"), 7, {}, {}, {}}}, 300);
  ASSERT_TRUE(second.has_value()) << second.error().message();

  const auto threads = d.threads();
  ASSERT_EQ(threads->size(), 1u);
  const comments::Thread& t = threads->front();
  EXPECT_EQ(t.first.id, first);
  ASSERT_EQ(t.replies.size(), 2u);
  EXPECT_EQ(t.replies[0].id, *reply);
  EXPECT_EQ(t.replies[1].id, *second);
  // A command without a time takes the caller's.
  EXPECT_EQ(t.replies[0].at, 200u);
  EXPECT_EQ(t.replies[1].at, 7u);
  ASSERT_EQ(t.marks.size(), 1u);
  EXPECT_EQ(t.marks[0].start, 1);
  EXPECT_EQ(t.marks[0].end, 3);
  // The list is shared until something changes.
  EXPECT_EQ(d.threads().get(), threads.get());
  add(d, std::nullopt, "Chat");
  EXPECT_NE(d.threads().get(), threads.get());
  EXPECT_EQ(d.threads()->size(), 2u);
}

TEST(DocumentComments, EveryCommentIsATurnOfItsOwnRecordedInTheLog) {
  auto d = kit::doc(1);
  const Str edit_turn = *d.new_turn();
  kit::apply(d, {kit::tempo(100)}, edit_turn);
  const std::uint64_t before = d.log_size();
  const id::CommentId c = add(d, std::nullopt, "Hello");
  ASSERT_EQ(d.log_size(), before + 1);
  EXPECT_EQ(c.view(), fmt::format("{}.{}", replica_text(1), base36(d.id_counter() - 1)));
  const Shared<Event> ev = d.comment_log().events().back();
  EXPECT_NE(ev->turn_id, edit_turn);
  EXPECT_EQ(ev->turn_id.view(), fmt::format("{}/{}", replica_text(1), base36(d.id_counter())));
  EXPECT_FALSE(d.is_opened(ev->turn_id.view()));
  EXPECT_TRUE(d.state().comment_ids().contains(ev->id));
  EXPECT_EQ(d.latest().find(replica_text(1))->view(), ev->id.view());
}

TEST(DocumentComments, RefusalsRecordNothing) {
  auto d = kit::doc(1);
  const id::CommentId chat = add(d, std::nullopt, "Chat");
  const id::CommentId anchored = add(d, song_anchor(), "Here");
  auto r = d.comment(kit::human(), In{In::Reply{anchored, text("Yes"), {}, {}, {}, {}}}, 1);
  ASSERT_TRUE(r.has_value());
  const id::CommentId reply = *r;
  const std::string long_text(4001, 'a');
  const auto missing_clip = id::ClipId::make(replica_text(1) + ".zz");

  struct Case {
    std::string_view name;
    schema::Author author;
    In input;
    std::string sentence;
  };
  const Case cases[] = {
      {"author", kit::human(""), In{In::Add{std::nullopt, text("x"), {}, {}}},
       "The author is not valid."},
      {"length", kit::human(), In{In::Add{std::nullopt, text(long_text), {}, {}}},
       "The comment breaks a rule: see commentLength, quoteLength and mentionLimit."},
      {"turn", kit::human(),
       In{In::Reply{anchored, text("x"), {}, id::TurnId::make(replica_text(1) + "/zz"), {}, {}}},
       "The turn " + replica_text(1) +
           "/zz has no changes here. Name the turn of a change in "
           "History."},
      {"clip", kit::human(),
       In{In::Add{schema::Anchor{schema::Anchor::Clip{missing_clip}, 0, 1}, text("x"), {}, {}}},
       "The clip " + replica_text(1) + ".zz is not in the project."},
      {"track", kit::human(),
       In{In::Add{
           schema::Anchor{schema::Anchor::Track{id::TrackId::make(replica_text(1) + ".zy")}, 0, 1},
           text("x"),
           {},
           {}}},
       "The track " + replica_text(1) + ".zy is not in the project."},
      {"edit", kit::human("other"), In{In::Edit{anchored, text("Mine now")}},
       "Only the author of a comment can edit it."},
      {"remove", kit::human("other"), In{In::Remove{anchored, true}},
       "Only the author of a comment can remove it."},
      {"chat", kit::human(), In{In::Resolve{chat, true, {}}},
       "A message with no place is chat, and it cannot be marked Done."},
      {"unknown", kit::human(),
       In{In::React{id::CommentId::make(replica_text(1) + ".q"), schema::Emoji::Fire, true}},
       "The comment " + replica_text(1) + ".q does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t size = d.log_size();
    const std::string before = threads_json(d);
    auto refused = d.comment(c.author, c.input, 9);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), c.sentence);
    EXPECT_EQ(d.log_size(), size);
    EXPECT_EQ(threads_json(d), before);
  }
  // A resolve of a reply resolves its thread.
  auto resolved = d.comment(kit::human(), In{In::Resolve{reply, true, {}}}, 1);
  ASSERT_TRUE(resolved.has_value()) << resolved.error().message();
  EXPECT_EQ(*resolved, anchored);
}

TEST(DocumentComments, ResolutionByATurnCountsOnlyWhileTheTurnIsInForce) {
  auto d = kit::doc(1);
  const id::CommentId c = add(d, song_anchor(), "Too slow");
  const Str fix = *d.new_turn();
  kit::apply(d, {kit::tempo(128)}, fix);
  auto r = d.comment(kit::human(), In{In::Resolve{c, true, id::TurnId(fix)}}, 1);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(d.threads()->front().resolved.has_value());

  const Str undo_turn = *d.new_turn();
  auto undo = d.revert_turn(fix, Actor{kit::human(), undo_turn, {}});
  ASSERT_TRUE(undo.has_value() && undo->has_value());
  EXPECT_FALSE(d.threads()->front().resolved.has_value());
  ASSERT_TRUE(d.revert_turn(undo_turn, Actor{kit::human(), {}, {}}).has_value());
  ASSERT_TRUE(d.threads()->front().resolved.has_value());
  EXPECT_EQ(d.threads()->front().resolved->turn, id::TurnId(fix));

  // Reopening replaces the resolution.
  ASSERT_TRUE(d.comment(kit::human(), In{In::Resolve{c, false, {}}}, 2).has_value());
  EXPECT_FALSE(d.threads()->front().resolved.has_value());
}

TEST(DocumentComments, ReactionSwitchedOffIsLeftOut) {
  auto d = kit::doc(1);
  const id::CommentId c = add(d, std::nullopt, "Nice");
  auto react = [&](std::string_view user, schema::Emoji e, bool on) {
    auto r = d.comment(kit::human(user), In{In::React{c, e, on}}, 1);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(*r, c);
  };
  react("u", schema::Emoji::Fire, true);
  react("v", schema::Emoji::Heart, true);
  react("u", schema::Emoji::Fire, false);
  const auto& reactions = d.threads()->front().first.reactions;
  ASSERT_EQ(reactions.size(), 1u);
  EXPECT_EQ(reactions[0].emoji, schema::Emoji::Heart);
}

// Comments travel with updates and snapshots: every replica shows the same
// threads, byte for byte.
TEST(DocumentComments, ThreadsAreTheSameOnEveryReplicaAndAfterASnapshot) {
  auto a = kit::doc(1);
  const Str key = *a.order_between(nullptr, nullptr);
  const auto track = kit::track(a, key);
  const auto track_id = id::TrackId::make(track.id());
  kit::apply(a, {kit::add(track)}, *a.new_turn());
  const id::CommentId c = add(a, schema::Anchor{schema::Anchor::Track{track_id}, 0, 4}, "Bass?");
  const schema::Mention mention{id::UserId::make("v"), text("Vee"), schema::Client::Other};
  auto reply = a.comment(
      kit::agent("Claude"),
      In{In::Reply{c, text("On it"), {}, {}, text("Bass"), std::vector<schema::Mention>{mention}}},
      50);
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  ASSERT_TRUE(
      a.comment(kit::human("v"), In{In::React{c, schema::Emoji::Eyes, true}}, 60).has_value());
  const std::string json = threads_json(a);
  EXPECT_NE(json.find(R"("mentions":[{"userId":"v","client":"other","name":"Vee"}])"),
            std::string::npos);
  EXPECT_NE(json.find("\"quote\":\"Bass\""), std::string::npos);

  auto b = kit::doc(2);
  kit::merge_all(b, kit::update_of(a));
  EXPECT_EQ(threads_json(b), json);

  auto value = a.snapshot_value();
  ASSERT_TRUE(value.has_value());
  auto opened = ProjectDocument::from_snapshot("p", snapshot::encode_snapshot(*value), 3, 1);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(threads_json(*opened), json);
  // A comment written on the snapshot-based document joins the same log.
  add(*opened, std::nullopt, "Later");
  EXPECT_EQ(opened->threads()->size(), 2u);
}

}  // namespace
}  // namespace velk::model::document
