#include "velk/model/decode/op.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace velk::model::decode {
namespace {

using test::Counts;
using test::counts;
using test::parsed;

TEST(OpDecode, IssuesOfEachFault) {
  struct Case {
    std::string_view json;
    std::uint32_t version;
    bool ok;
    Counts issues;
  };
  constexpr Case cases[] = {
      {R"({"kind":"song.set","id":"song","patch":{"tempo":120}})", 0, true, {}},
      {R"({"kind":"song.set","id":"master","patch":{"tempo":120}})", 0, true, {1, 0, 0}},
      {R"({"kind":"remove","target":{"kind":"song","id":"song"}})", 0, false, {0, 0, 1}},
      {R"({"kind":"track.set","id":"master","patch":{"pitch":3,"name":"x"}})", 0, true, {1, 0, 0}},
      {R"({"kind":"note.set","id":"0123456789abcdef.n","patch":{"pitch":"x","velocity":"y"}})",
       0,
       false,
       {0, 0, 2}},
      {R"({"kind":"cut","target":{"kind":"note","id":"0123456789abcdef.n"},"from":["0123456789abcdef.c"]})",
       0,
       true,
       {0, 1, 0}},
      {R"({"kind":"cut","target":{"kind":"midiClip","id":"0123456789abcdef.n"},"from":[]})",
       0,
       true,
       {0, 1, 0}},
      {R"({"kind":"cut","target":{"kind":"midiClip","id":"0123456789abcdef.n"},"from":["0123456789abcdef.c"]})",
       40,
       true,
       {1, 0, 0}},
      {R"({"kind":"cut","target":{"kind":"midiClip","id":"0123456789abcdef.n"}})",
       0,
       false,
       {0, 0, 1}},
      {R"({"kind":"envelopePoint.set","id":"0123456789abcdef.p","patch":{}})", 0, true, {0, 1, 0}},
      {R"({"kind":"scene.set","id":"0123456789abcdef.s"})", 0, false, {0, 0, 1}},
      {R"({"kind":"scene.set","patch":{"name":"x"}})", 0, false, {0, 0, 1}},
      {R"({"kind":"restore","target":{"kind":"locator","id":"0123456789abcdef.k"}})",
       32,
       true,
       {1, 0, 0}},
      {R"({"kind":"add"})", 0, false, {0, 0, 1}},
      {R"({"kind":"move"})", 0, false, {0, 0, 1}},
      {R"([])", 0, false, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Dec d;
    if (c.version) d.version = c.version;
    EXPECT_EQ(op(d, parsed(c.json)).has_value(), c.ok);
    EXPECT_EQ(counts(d), c.issues);
  }
}

TEST(OpDecode, PatchFieldsFollowTheKindsOrder) {
  Dec d;
  auto o = op(
      d, parsed(R"({"kind":"track.set","id":"master","patch":{"swing":0.6,"name":"N","gain":2}})"));
  ASSERT_TRUE(o.has_value());
  EXPECT_TRUE(d.issues.empty());
  EXPECT_EQ(o->to_json().write(),
            R"({"kind":"track.set","id":"master","patch":{"name":"N","gain":2,"swing":0.6}})");
}

TEST(OpDecode, EveryOperationOfAListIsRead) {
  Dec d;
  auto list =
      ops(d, parsed(R"([{"kind":"remove","target":{"kind":"note","id":"0123456789abcdef.n"}},)"
                    R"({"kind":"nope"},{"kind":"remove","target":{"kind":"note","id":"x"}}])"));
  EXPECT_FALSE(list.has_value());
  EXPECT_EQ(counts(d), (Counts{1, 0, 1}));
  Dec e;
  EXPECT_FALSE(ops(e, parsed("[]")).has_value());
  EXPECT_FALSE(ops(e, parsed("{}")).has_value());
  EXPECT_EQ(counts(e), (Counts{0, 0, 2}));
}

}  // namespace
}  // namespace velk::model::decode
