#include "velk/model/decode/event.hpp"

#include <gtest/gtest.h>

#include <string>

#include "velk/model/json/value.hpp"

namespace velk::model::decode {
namespace {

constexpr std::string_view kR = "0123456789abcdef";
const std::string kOrder = "a0V.0000000000000000000000";

// An event text in the writer's form around a body.
std::string event_text(std::string_view body, std::uint32_t version = 46,
                       std::string_view extra = "",
                       std::string_view parents = R"(["0123456789abcdef:11"])",
                       std::uint64_t clock = 12) {
  return R"({"version":)" + std::to_string(version) +
         R"(,"project":"proj","id":"0123456789abcdef:)" + std::to_string(clock) + R"(","clock":)" +
         std::to_string(clock) + R"(,"parents":)" + std::string(parents) +
         R"(,"author":{"kind":"human","userId":"u"},"turnId":"0123456789abcdef/3")" +
         std::string(extra) + R"(,"body":)" + std::string(body) + "}";
}

std::expected<DecodedEvent, Error> read(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  if (!v) return std::unexpected(Error::make("unparsed"));
  return decode(*v);
}

TEST(EventDecode, EveryBodyAndOperationReadsBackToTheSameBytes) {
  const std::string hash(64, 'b');
  const std::string bodies[] = {
      R"({"kind":"edit","ops":[{"kind":"add","entity":{"kind":"scene","id":"0123456789abcdef.1","name":"A","order":")" +
          kOrder + R"("}}]})",
      R"({"kind":"edit","ops":[{"kind":"remove","target":{"kind":"note","id":"0123456789abcdef.n"}},)"
      R"({"kind":"restore","target":{"kind":"track","id":"master"}},)"
      R"({"kind":"cut","target":{"kind":"midiClip","id":"0123456789abcdef.c"},"from":["0123456789abcdef.d"]}]})",
      R"({"kind":"edit","ops":[{"kind":"track.set","id":"0123456789abcdef.1","patch":{"name":"Bass","gain":0.5,)"
      R"("sends":{"master":0.25,"0123456789abcdef.a":null}}}]})",
      R"({"kind":"edit","ops":[{"kind":"song.set","id":"song","patch":{"tempo":128,"key":{"root":2,"scale":2741},)"
      R"("swing":null,"overrides":{"volume/master":true}}}]})",
      R"({"kind":"edit","ops":[{"kind":"note.set","id":"0123456789abcdef.n","patch":{"pitch":61,)"
      R"("condition":{"kind":"fill","not":false},"locks":{"0123456789abcdef.d/cutoff":0.5},)"
      R"("cut":["0123456789abcdef:4"]}}]})",
      R"({"kind":"edit","ops":[{"kind":"device.set","id":"0123456789abcdef.d","patch":{"state":")" +
          hash + R"(","params":{"mix":1},"pluginRole":"effect","sample":null}}]})",
      R"({"kind":"edit","ops":[{"kind":"midiClip.set","id":"0123456789abcdef.c","patch":{"length":{"beat":4,"at":"0123456789abcdef:5"},)"
      R"("rows":{"36.dir":"pingpong"},"trims":{"0123456789abcdef.t":{"edge":"start","delta":1}}}}]})",
      R"({"kind":"edit","ops":[{"kind":"audioClip.set","id":"0123456789abcdef.c","patch":{"warpMode":"tones",)"
      R"("timing":{"0123456789abcdef.p":{"op":"warpOn","bpm":120,"seen":[]}}}}]})",
      R"({"kind":"edit","ops":[{"kind":"chord.set","id":"0123456789abcdef.h","patch":{"spec":{"step":2,"intervals":[0,4,7],)"
      R"("alter":["sus4"],"voicing":"near","bass":1,"moves":[{"octave":-1},"spread_both",{"drop":"third"}]},"name":null}}]})",
      R"({"kind":"part","part":0,"count":2,"ops":[{"kind":"remove","target":{"kind":"chain","id":"0123456789abcdef.c"}}]})",
      R"({"kind":"revert","targets":["0123456789abcdef:11"],"targetTurn":"0123456789abcdef/2"})",
      R"({"kind":"keep","targets":["0123456789abcdef:11"]})",
      R"({"kind":"comment","op":{"kind":"add","anchor":null,"text":"hi","at":1700000000000,"id":"0123456789abcdef.c1"}})",
      R"({"kind":"comment","op":{"kind":"add","anchor":{"kind":"slot","slotId":"0123456789abcdef.s","trackId":null,"start":0,"length":1},"text":"hi",)"
      R"("mentions":[{"userId":"u","client":"other"},{"userId":"v","client":"claude","name":"V"}],"id":"0123456789abcdef.c1","at":5}})",
      R"({"kind":"comment","op":{"kind":"reply","to":"0123456789abcdef.c1","text":"ok","at":5,"turn":"0123456789abcdef/1","quote":"q","id":"0123456789abcdef.c2"}})",
      R"({"kind":"comment","op":{"kind":"edit","id":"0123456789abcdef.c1","text":"line\none"}})",
      R"({"kind":"comment","op":{"kind":"remove","id":"0123456789abcdef.c1","removed":false}})",
      R"({"kind":"comment","op":{"kind":"resolve","id":"0123456789abcdef.c1","resolved":true,"turn":"0123456789abcdef/1"}})",
      R"({"kind":"comment","op":{"kind":"react","id":"0123456789abcdef.c1","emoji":"\u2764\ufe0f","on":true}})",
  };
  for (const std::string& body : bodies) {
    const std::string text = json::parse(event_text(body, 46, R"(,"name":"Turn")"))->write();
    SCOPED_TRACE(text);
    auto r = read(text);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_TRUE(r->event.has_value());
    EXPECT_EQ(r->event->encode(), text);
    EXPECT_EQ(r->id, std::string_view("0123456789abcdef:12"));
    EXPECT_EQ(r->clock, 12u);
  }
}

TEST(EventDecode, RefusesWithItsSentence) {
  const std::string keep = R"({"kind":"keep","targets":["0123456789abcdef:11"]})";
  const std::string add_other =
      R"({"kind":"edit","ops":[{"kind":"add","entity":{"kind":"scene","id":"fedcba9876543210.1","order":")" +
      kOrder + R"("}}]})";
  struct Case {
    std::string text, sentence;
  };
  const Case cases[] = {
      {"[]", "The event has no valid envelope."},
      {R"({"version":46,"project":"p","id":"0123456789abcdef:12"})",
       "The event has no valid envelope."},
      {R"({"version":0,"project":"p","id":"0123456789abcdef:12","clock":12})",
       "The event has no valid envelope."},
      {R"({"version":46,"project":"p","id":"0123456789abcdef:12","clock":13})",
       "The event has no valid envelope."},
      {R"({"version":46,"project":"","id":"0123456789abcdef:12","clock":12})",
       "The event has no valid envelope."},
      {event_text(R"({"kind":"edit","ops":[]})"), ""},
      {event_text(keep, 5, R"(,"name":"a\u202eb","x":1)"),
       "The event breaks the format or a rule of its version."},
      {event_text(R"({"kind":"keep","targets":["0123456789abcdef:10"]})"),
       "The event breaks the format or a rule of its version."},
      {event_text(R"({"kind":"keep","targets":["0123456789abcdef:12"]})", 46, "",
                  R"(["0123456789abcdef:12"])"),
       "A parent has a clock that is not lower."},
      {event_text(add_other), "An event adds an entity with the ID prefix of another replica."},
      {event_text(R"({"kind":"comment","op":{"kind":"edit","id":"x","text":"t"},"y":1})"), ""},
      {event_text(
           R"({"kind":"comment","op":{"kind":"add","anchor":null,"text":"hi","at":1,"id":"fedcba9876543210.c"}})"),
       "An event adds a comment with the ID prefix of another replica."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = read(c.text);
    if (c.sentence.empty()) {
      ASSERT_TRUE(r.has_value());
      EXPECT_FALSE(r->event.has_value());
      continue;
    }
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.sentence);
  }
}

TEST(EventDecode, KeepsByEnvelopeOrDropsABadName) {
  const std::string keep = R"({"kind":"keep","targets":["0123456789abcdef:11"]})";
  // A newer format: the envelope alone, whatever the body.
  auto newer = read(event_text(R"({"kind":"nothing"})", 47));
  ASSERT_TRUE(newer.has_value());
  EXPECT_FALSE(newer->event.has_value());
  EXPECT_EQ(newer->project, json::Text::from("proj"));
  // A name that is too long or no text is dropped.
  for (std::string_view name :
       {R"(,"name":5)",
        R"(,"name":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")",
        R"(,"name":"a\u202eb")"}) {
    SCOPED_TRACE(name);
    auto r = read(event_text(keep, 5, name));
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->event.has_value());
    EXPECT_FALSE(r->event->name.has_value());
  }
  // An unknown member alone keeps the event without its body.
  auto unknown = read(event_text(keep, 46, R"(,"extra":1)"));
  ASSERT_TRUE(unknown.has_value());
  EXPECT_FALSE(unknown->event.has_value());
  // A version-1 event with a name is kept without body.
  auto v1 = read(event_text(keep, 1, R"(,"name":"x")"));
  ASSERT_TRUE(v1.has_value());
  EXPECT_FALSE(v1->event.has_value());
  // Old events are stored as format 3.
  auto v2 = read(event_text(keep, 2));
  ASSERT_TRUE(v2.has_value() && v2->event.has_value());
  EXPECT_EQ(v2->event->version, 3u);
}

TEST(EventDecode, AnInvalidPartIsReplacedByAnEmptyPart) {
  const std::string bad_part =
      R"({"kind":"part","part":0,"count":2,"ops":[{"kind":"remove","target":{"kind":"note","id":"0123456789abcdef.n"}}],"extra":1})";
  auto r = read(
      event_text(bad_part, 43, "",
                 R"(["0123456789abcdef:11","0123456789abcdef:12","bad",5,"fedcba9876543210:3"])"));
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->event.has_value());
  EXPECT_EQ(r->event->encode(),
            R"({"version":43,"project":"proj","id":"0123456789abcdef:12","clock":12,)"
            R"("parents":["0123456789abcdef:11","fedcba9876543210:3"],)"
            R"("author":{"kind":"human","userId":"u"},"turnId":"0123456789abcdef/12",)"
            R"("body":{"kind":"part","part":0,"count":0,"ops":[]}})");
  // Before version 43 "part" is no kind: the event is kept without body, never replaced.
  auto old = read(event_text(bad_part, 42));
  ASSERT_TRUE(old.has_value());
  EXPECT_FALSE(old->event.has_value());
  // A later part must follow its own replica's previous event.
  const std::string part2 =
      R"({"kind":"part","part":2,"count":3,"ops":[{"kind":"remove","target":{"kind":"note","id":"0123456789abcdef.n"}}]})";
  auto later = read(event_text(part2, 43, "", R"(["0123456789abcdef:10"])"));
  ASSERT_TRUE(later.has_value() && later->event.has_value());
  EXPECT_EQ(std::get<schema::Body::Part>(later->event->body.v).count, 0u);
  auto linked = read(event_text(part2, 43));
  ASSERT_TRUE(linked.has_value() && linked->event.has_value());
  EXPECT_EQ(std::get<schema::Body::Part>(linked->event->body.v).count, 3u);
}

TEST(EventDecode, CopyIdsOfNotesMayComeFromAnotherReplica) {
  const std::string note =
      R"({"kind":"edit","ops":[{"kind":"add","entity":{"kind":"note","id":"fedcba9876543210.z0123456789","clipId":"0123456789abcdef.c","pitch":60,"velocity":100,"start":0,"length":1}}]})";
  auto r = read(event_text(note));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(r->event.has_value());
}

// Members, kinds and fields newer than the event's format: one row per gate,
// with the version just below (kept without body) and at the gate (read).
TEST(EventFormat, GatesFieldsAndKindsByVersion) {
  struct Case {
    std::string body, extra;
    std::uint32_t since;
  };
  const std::string o = kOrder;
  const Case cases[] = {
      {R"({"kind":"keep","targets":["0123456789abcdef:11"]})", R"(,"name":"n")", 2},
      {R"({"kind":"comment","op":{"kind":"edit","id":"0123456789abcdef.c","text":"t"}})", "", 3},
      {R"({"kind":"edit","ops":[{"kind":"midiClip.set","id":"0123456789abcdef.c","patch":{"offset":1}}]})",
       "", 4},
      {R"({"kind":"edit","ops":[{"kind":"remove","target":{"kind":"chain","id":"0123456789abcdef.c"}}]})",
       "", 5},
      {R"({"kind":"edit","ops":[{"kind":"add","entity":{"kind":"chord","id":"0123456789abcdef.h","spec":{"offset":0,"shape":[0]},"order":")" +
           o + R"("}}]})",
       "", 7},
      {R"({"kind":"edit","ops":[{"kind":"track.set","id":"master","patch":{"swing":0.6}}]})", "",
       10},
      {R"({"kind":"edit","ops":[{"kind":"add","entity":{"kind":"device","id":"0123456789abcdef.d","processor":{"kind":"builtin","type":"delay"},"trackId":"master","order":")" +
           o + R"("}}]})",
       "", 12},
      {R"({"kind":"edit","ops":[{"kind":"add","entity":{"kind":"envelopePoint","id":"0123456789abcdef.p","owner":"arrangement","target":"trackVolume","trackId":"master","beat":0,"value":0}}]})",
       "", 22},
      {R"({"kind":"edit","ops":[{"kind":"device.set","id":"0123456789abcdef.d","patch":{"state":{"hash":")" +
           std::string(64, 'a') + R"(","base":{}}}}]})",
       "", 25},
      {R"({"kind":"revert","targets":["0123456789abcdef:11"],"targetTurn":"0123456789abcdef/1"})",
       "", 28},
      {R"({"kind":"edit","ops":[{"kind":"add","entity":{"kind":"locator","id":"0123456789abcdef.k","beat":0,"name":"x"}}]})",
       "", 33},
      {R"({"kind":"edit","ops":[{"kind":"add","entity":{"kind":"envelopePoint","id":"0123456789abcdef.p","owner":"arrangement","target":"trackPan","trackId":"master","beat":0,"value":0}}]})",
       "", 35},
      {R"({"kind":"edit","ops":[{"kind":"audioClip.set","id":"0123456789abcdef.c","patch":{"audio":{"hash":")" +
           std::string(64, 'a') + R"(","offset":0,"frames":10,"rate":48000}}}]})",
       "", 36},
      {R"({"kind":"edit","ops":[{"kind":"cut","target":{"kind":"midiClip","id":"0123456789abcdef.c"},"from":["0123456789abcdef.d"]}]})",
       "", 41},
      {R"({"kind":"part","part":0,"count":2,"ops":[{"kind":"remove","target":{"kind":"note","id":"0123456789abcdef.n"}}]})",
       "", 43},
      {R"({"kind":"edit","ops":[{"kind":"audioClip.set","id":"0123456789abcdef.c","patch":{"loopOn":false}}]})",
       "", 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto below = read(event_text(c.body, c.since - 1, c.extra));
    ASSERT_TRUE(below.has_value()) << below.error().message();
    EXPECT_FALSE(below->event.has_value());
    auto at = read(event_text(c.body, c.since, c.extra));
    ASSERT_TRUE(at.has_value()) << at.error().message();
    EXPECT_TRUE(at->event.has_value());
  }
}

TEST(EventFormat, IssuesCarryTheMembersKey) {
  const std::string keep = R"({"kind":"keep","targets":["0123456789abcdef:11"]})";
  auto issues = [](const std::string& text, std::uint32_t version) {
    Dec d;
    (void)event_format(d, *json::parse(text), version, false);
    return d.issues;
  };
  // A name in a version-1 event is an unknown member: one soft issue, no key.
  EXPECT_EQ(issues(event_text(keep, 1, R"(,"name":"a\u202eb")"), 1),
            (std::vector<Issue>{Issue{std::nullopt, false, false}}));
  EXPECT_EQ(issues(event_text(keep, 2, R"(,"name":"a\u202eb")"), 2),
            (std::vector<Issue>{Issue{"name", true, false}}));
  EXPECT_EQ(
      issues(
          event_text(
              R"({"kind":"revert","targets":["0123456789abcdef:11"],"targetTurn":"0123456789abcdef/3"})"),
          46),
      (std::vector<Issue>{Issue{std::nullopt, true, false}}));
  EXPECT_EQ(
      issues(
          event_text(
              R"({"kind":"revert","targets":["0123456789abcdef:11"],"targetTurn":"0123456789abcdef/1"})",
              27),
          27),
      (std::vector<Issue>{Issue{"body", false, false}}));
  EXPECT_EQ(
      issues(
          event_text(
              R"({"kind":"part","part":3,"count":3,"ops":[{"kind":"remove","target":{"kind":"note","id":"0123456789abcdef.n"}}]})",
              43),
          43),
      (std::vector<Issue>{Issue{"body", true, false}}));
  EXPECT_EQ(
      issues(
          event_text(
              R"({"kind":"part","part":0,"count":1,"ops":[{"kind":"remove","target":{"kind":"note","id":"0123456789abcdef.n"}}]})",
              43),
          43),
      (std::vector<Issue>{Issue{"body", false, false}}));
  EXPECT_EQ(issues(event_text(keep, 46, "", "[]"), 46),
            (std::vector<Issue>{Issue{std::nullopt, true, false}}));
  EXPECT_EQ(issues(event_text(keep, 46, "", "5"), 46),
            (std::vector<Issue>{Issue{"parents", false, true}}));
  std::string other_turn = event_text(keep);
  other_turn.replace(other_turn.find("0123456789abcdef/3"), 16, "fedcba9876543210");
  EXPECT_EQ(issues(other_turn, 46), (std::vector<Issue>{Issue{std::nullopt, true, false}}));
  EXPECT_EQ(
      issues(
          R"({"version":5.0,"project":"p","id":"0123456789abcdef:1","clock":1,"parents":[],"author":{"kind":"human","userId":"u"},"turnId":"0123456789abcdef/1","body":{"kind":"edit","ops":[{"kind":"remove","target":{"kind":"note","id":"0123456789abcdef.n"}}]}})",
          5),
      std::vector<Issue>{});
}

TEST(UpdateDecode, ReadsTheEventTexts) {
  auto empty = decode_update(R"({"events":[]})");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  auto bom = decode_update("\xEF\xBB\xBF{\"events\":[\"a\",\"{}\"]}");
  ASSERT_TRUE(bom.has_value());
  EXPECT_EQ(*bom, (std::vector<std::string>{"a", "{}"}));
  struct Case {
    std::string_view text, sentence;
  };
  constexpr Case cases[] = {
      {"{", "The content is not an update."},
      {R"({"events":[],"x":1})", "The content is not an update."},
      {R"({"events":{}})", "The content is not an update."},
      {R"({"events":[1]})", "The content is not an update."},
      {R"({"events":["\ud800"]})", "An event text holds a lone surrogate outside an escape."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = decode_update(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.sentence);
  }
  auto bad = parse_json("[1,]");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "The text is not JSON: no value at byte 3.");
}

TEST(VectorDecode, ReadsStrictly) {
  auto rows = decode_vector(
      "\xEF\xBB\xBF"
      R"({"0123456789abcdef":{"clock":3,"hash":"00112233445566ff"},"fedcba9876543210":{"hash":"0000000000000000","clock":9007199254740991}})");
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], (VectorRow{Str::from(kR), 3, "00112233445566ff"}));
  EXPECT_EQ((*rows)[1].clock, 9007199254740991u);
  EXPECT_TRUE(decode_vector("{}")->empty());
  const std::string_view refused[] = {
      R"({"0123456789abcdef":{"clock":0,"hash":"0000000000000000"}})",
      R"({"0123456789abcdef":{"clock":1.5,"hash":"0000000000000000"}})",
      R"({"0123456789abcdef":{"clock":9007199254740992,"hash":"0000000000000000"}})",
      R"({"0123456789abcdef":{"clock":"1","hash":"0000000000000000"}})",
      R"({"0123456789ABCDEF":{"clock":1,"hash":"0000000000000000"}})",
      R"({"0123456789abcde":{"clock":1,"hash":"0000000000000000"}})",
      R"({"0123456789abcdef":{"clock":1,"hash":"00000000000000000"}})",
      R"({"0123456789abcdef":{"clock":1,"hash":"0000000000000000","x":1}})",
      R"([])",
  };
  for (std::string_view text : refused) {
    SCOPED_TRACE(text);
    auto r = decode_vector(text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "The state vector does not decode.");
  }
}

}  // namespace
}  // namespace velk::model::decode
