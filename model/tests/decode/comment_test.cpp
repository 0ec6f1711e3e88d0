#include "velk/model/decode/comment.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace velk::model::decode {
namespace {

using test::Counts;
using test::counts;
using test::parsed;

std::string mentions(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + R"({"userId":"u","client":"other"})";
  return s + "]";
}

TEST(CommentDecode, IssuesOfEachFault) {
  struct Case {
    std::string json;
    bool ok;
    Counts issues;
  };
  const std::string id = R"("id":"0123456789abcdef.c")";
  const Case cases[] = {
      {R"({"kind":"add","anchor":null,"text":"hi","at":1,)" + id + "}", true, {}},
      {R"({"kind":"add","anchor":null,"text":")" + std::string(4001, 'a') + R"(","at":1,)" + id +
           "}",
       true,
       {0, 1, 0}},
      {R"({"kind":"add","anchor":null,"text":"a\u202eb","at":1,)" + id + "}", true, {0, 1, 0}},
      {R"({"kind":"add","anchor":null,"text":"a\nb","at":1,)" + id + "}", true, {}},
      {R"({"kind":"add","anchor":null,"text":"a\rb","at":1,)" + id + "}", true, {0, 1, 0}},
      {R"({"kind":"add","anchor":null,"text":"hi","at":-1,)" + id + "}", true, {1, 0, 0}},
      {R"({"kind":"add","anchor":null,"text":"hi","at":1,"mentions":[],)" + id + "}",
       true,
       {1, 0, 0}},
      {R"({"kind":"add","anchor":null,"text":"hi","at":1,"mentions":)" + mentions(9) + "," + id +
           "}",
       true,
       {1, 0, 0}},
      {R"({"kind":"add","anchor":null,"text":"hi","at":1,"mentions":[{"userId":"u"}],)" + id + "}",
       false,
       {0, 0, 1}},
      {R"({"kind":"add","anchor":{"kind":"slot","slotId":"0123456789abcdef.s","trackId":null,"start":0,"length":1},"text":"hi","at":1,)" +
           id + "}",
       true,
       {}},
      {R"({"kind":"add","anchor":{"kind":"slot","slotId":"0123456789abcdef.s","start":0,"length":1},"text":"hi","at":1,)" +
           id + "}",
       false,
       {0, 0, 1}},
      {R"({"kind":"add","anchor":{"kind":"song","start":0,"length":-1},"text":"hi","at":1,)" + id +
           "}",
       true,
       {1, 0, 0}},
      {R"({"kind":"add","text":"hi","at":1,)" + id + "}", false, {0, 0, 1}},
      {R"({"kind":"reply","to":"0123456789abcdef.a","text":"ok","at":1,"quote":")" +
           std::string(201, 'q') + R"(",)" + id + "}",
       true,
       {0, 1, 0}},
      {R"({"kind":"reply","to":"0123456789abcdef.a","text":"ok","at":1,"quote":5,)" + id + "}",
       false,
       {0, 0, 1}},
      {R"({"kind":"react",)" + id + R"(,"emoji":"\u2764","on":true})", false, {0, 0, 1}},
      {R"({"kind":"react",)" + id + R"(,"emoji":"\ud83d\udc40","on":false})", true, {}},
      {R"({"kind":"edit",)" + id + R"(,"text":"t","x":1})", true, {1, 0, 0}},
      {R"({"kind":"resolve",)" + id + R"(,"resolved":true,"turn":5})", false, {0, 0, 1}},
      {R"({"kind":"remove",)" + id + R"(,"removed":"yes"})", false, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Dec d;
    EXPECT_EQ(comment_op(d, parsed(c.json)).has_value(), c.ok);
    EXPECT_EQ(counts(d), c.issues);
  }
}

TEST(CommentDecode, KeepsThePlaceOfAt) {
  const std::string before =
      R"({"kind":"add","anchor":null,"text":"hi","at":5,"id":"0123456789abcdef.c"})";
  const std::string after =
      R"({"kind":"add","anchor":null,"text":"hi","id":"0123456789abcdef.c","at":5})";
  for (const std::string& text : {before, after}) {
    SCOPED_TRACE(text);
    Dec d;
    auto c = comment_op(d, parsed(text));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(std::get<schema::CommentOp::Add>(c->v).at_after_id, text == after);
    EXPECT_EQ(c->to_json().write(), text);
  }
}

}  // namespace
}  // namespace velk::model::decode
