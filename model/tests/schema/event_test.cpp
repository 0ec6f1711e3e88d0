#include "velk/model/schema/event.hpp"

#include <gtest/gtest.h>

namespace velk::model::schema {
namespace {

using json::Text;

Event event(Body body) {
  Event e;
  e.version = 46;
  e.project = Text::from("proj");
  e.id = Str::from("0123456789abcdef:12");
  e.clock = 12;
  e.parents = {Str::from("0123456789abcdef:11")};
  e.author = Author{Author::Human{id::UserId::make("u")}};
  e.turn_id = Str::from("0123456789abcdef/3");
  e.body = std::move(body);
  return e;
}

Shared<std::vector<Op>> ops(std::vector<Op> list) {
  return std::make_shared<std::vector<Op>>(std::move(list));
}

constexpr std::string_view kHead =
    R"({"version":46,"project":"proj","id":"0123456789abcdef:12","clock":12,)"
    R"("parents":["0123456789abcdef:11"],"author":{"kind":"human","userId":"u"},)"
    R"("turnId":"0123456789abcdef/3",)";

TEST(EventJson, EveryBodyKindAsTheStoredText) {
  struct Case {
    Body body;
    std::string_view body_json;
  };
  const Case cases[] = {
      {Body{Body::Edit{ops({Op{Op::Remove{Target{Kind::Slot, Str::from("s")}}}})}},
       R"({"kind":"edit","ops":[{"kind":"remove","target":{"kind":"slot","id":"s"}}]})"},
      {Body{Body::Part{2, 3, ops({})}}, R"({"kind":"part","part":2,"count":3,"ops":[]})"},
      {Body{Body::Revert{{Str::from("a:1")}, {}}}, R"({"kind":"revert","targets":["a:1"]})"},
      {Body{Body::Revert{{Str::from("a:1")}, Str::from("a/1")}},
       R"({"kind":"revert","targets":["a:1"],"targetTurn":"a/1"})"},
      {Body{Body::Keep{{}}}, R"({"kind":"keep","targets":[]})"},
      {Body{Body::Comment{CommentOp{CommentOp::Edit{id::CommentId::make("c"), Text::from("x")}}}},
       R"({"kind":"comment","op":{"kind":"edit","id":"c","text":"x"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body_json);
    const Event e = event(c.body);
    const std::string want = std::string(kHead) + R"("body":)" + std::string(c.body_json) + "}";
    EXPECT_EQ(e.encode(), want);
    EXPECT_EQ(e.encode_with_body(e.body.to_json().write()), e.encode());
    EXPECT_EQ(json::parse(e.encode())->write(), e.encode());
    EXPECT_EQ(e.header().size(), 7u);
  }
}

TEST(EventJson, NameComesBeforeTheBody) {
  Event e = event(Body{Body::Keep{{}}});
  e.name = Text::from("Tidy up");
  e.parents.clear();
  const std::string text = e.encode();
  EXPECT_EQ(e.header().size(), 8u);
  EXPECT_NE(text.find(R"("parents":[],)"), std::string::npos);
  EXPECT_NE(text.find(R"("turnId":"0123456789abcdef/3","name":"Tidy up","body":{)"),
            std::string::npos);
  EXPECT_EQ(e.encode_with_body(R"({"kind":"keep","targets":[]})"), text);
}

TEST(EventParams, DevicesAddedByTheEventCountByTheirOwnProcessor) {
  Device synth;
  synth.id = id::DeviceId::make("0123456789abcdef.s");
  synth.processor = Processor{Processor::BuiltinKind{Builtin::Synth}};
  Note n;
  n.id = id::NoteId::make("n");
  n.locks.insert(*ParamRef::parse(Text::from("0123456789abcdef.s/cutoff")), 1);
  const Event e = event(Body{Body::Edit{ops({Op::add(Entity{n}), Op::add(Entity{synth})})}});
  const auto none = [](std::string_view) -> std::optional<Processor> { return std::nullopt; };
  const auto rack = [](const ParamRef&) -> std::uint32_t { return 0; };
  EXPECT_EQ(e.params_version(none, rack), 26u);
  EXPECT_EQ(event(Body{Body::Edit{ops({Op::add(Entity{n})})}}).params_version(none, rack), 29u);
}

}  // namespace
}  // namespace velk::model::schema
