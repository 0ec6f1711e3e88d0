#include "velk/model/schema/author.hpp"

#include "schema/json_out.hpp"
#include "velk/base/overloaded.hpp"

namespace velk::model::schema {
namespace {

json::Json mentions_json(const std::vector<Mention>& list) {
  json::Json::Array a;
  for (const Mention& m : list) a.push_back(m.to_json());
  return json::Json(std::move(a));
}

}  // namespace

std::optional<Client> Client_from_name(std::string_view n) noexcept {
  for (std::uint8_t i = 0; i < 4; ++i) {
    if (name(static_cast<Client>(i)) == n) return static_cast<Client>(i);
  }
  return std::nullopt;
}

json::Json Author::to_json() const {
  return std::visit(
      base::overloaded{
          [](const Human& h) {
            return out::Obj().put("kind", out::str("human")).put("userId", h.user.text()).done();
          },
          [](const Agent& a) {
            out::Obj o;
            o.put("kind", out::str("agent"))
                .put("userId", a.user.text())
                .put("client", out::str(name(a.client)));
            if (a.name) o.put("name", *a.name);
            return o.done();
          },
      },
      v);
}

json::Json Mention::to_json() const {
  out::Obj o;
  o.put("userId", user.text()).put("client", out::str(schema::name(client)));
  if (name) o.put("name", *name);
  return o.done();
}

json::Json Anchor::to_json() const {
  out::Obj o;
  std::visit(
      base::overloaded{
          [&](const Song&) { o.put("kind", out::str("song")); },
          [&](const Track& t) {
            o.put("kind", out::str("track")).put("trackId", out::id(t.track));
          },
          [&](const Slot& s) {
            o.put("kind", out::str("slot"))
                .put("slotId", out::id(s.slot))
                .put("trackId", s.track ? out::id(*s.track) : json::Json());
          },
          [&](const Clip& c) { o.put("kind", out::str("clip")).put("clipId", out::id(c.clip)); },
      },
      v);
  return o.put("start", start).put("length", length).done();
}

std::string_view text(Emoji e) noexcept {
  constexpr std::string_view kEmoji[] = {
      "\xF0\x9F\x91\x8D",          // U+1F44D
      "\xE2\x9D\xA4\xEF\xB8\x8F",  // U+2764 U+FE0F
      "\xF0\x9F\x94\xA5",          // U+1F525
      "\xF0\x9F\x98\x82",          // U+1F602
      "\xF0\x9F\x91\x80",          // U+1F440
      "\xF0\x9F\x8E\xAF",          // U+1F3AF
  };
  return kEmoji[static_cast<std::size_t>(e)];
}

CommentOp::CommentOp() : v(Edit{}) {}

json::Json CommentOp::to_json() const {
  out::Obj o;
  std::visit(
      base::overloaded{
          [&](const Add& a) {
            o.put("kind", out::str("add"))
                .put("anchor", a.anchor ? a.anchor->to_json() : json::Json())
                .put("text", a.text);
            if (!a.at_after_id) o.put("at", a.at);
            if (a.mentions) o.put("mentions", mentions_json(*a.mentions));
            o.put("id", out::id(a.id));
            if (a.at_after_id) o.put("at", a.at);
          },
          [&](const Reply& r) {
            o.put("kind", out::str("reply")).put("to", out::id(r.to)).put("text", r.text);
            if (!r.at_after_id) o.put("at", r.at);
            if (r.turn) o.put("turn", out::id(*r.turn));
            if (r.quote) o.put("quote", *r.quote);
            if (r.mentions) o.put("mentions", mentions_json(*r.mentions));
            o.put("id", out::id(r.id));
            if (r.at_after_id) o.put("at", r.at);
          },
          [&](const Edit& e) {
            o.put("kind", out::str("edit")).put("id", out::id(e.id)).put("text", e.text);
          },
          [&](const Remove& r) {
            o.put("kind", out::str("remove")).put("id", out::id(r.id)).put("removed", r.removed);
          },
          [&](const Resolve& r) {
            o.put("kind", out::str("resolve")).put("id", out::id(r.id)).put("resolved", r.resolved);
            if (r.turn) o.put("turn", out::id(*r.turn));
          },
          [&](const React& r) {
            o.put("kind", out::str("react"))
                .put("id", out::id(r.id))
                .put("emoji", out::str(text(r.emoji)))
                .put("on", r.on);
          },
      },
      v);
  return o.done();
}

}  // namespace velk::model::schema
