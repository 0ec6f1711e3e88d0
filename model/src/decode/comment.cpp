// Comment operations: the body of comment events and the check of a comment
// before it is sent.

#include "velk/model/decode/comment.hpp"

#include "velk/base/sat_cast.hpp"

namespace velk::model::decode {

using schema::CommentOp;

namespace {

std::optional<Text> comment_text(Dec& d, const Json& v, std::size_t max) {
  const Text* t = v.as_text();
  if (!t) return d.fail();
  if (!is_comment_text(*t, max)) d.rule();
  return *t;
}

std::optional<std::uint64_t> at_stamp(Dec& d, const Json& v) {
  auto x = d.int_(v);
  if (!x) return std::nullopt;
  if (*x < 0) d.soft();
  return sat_cast<std::uint64_t>(*x);
}

std::optional<schema::Mention> mention(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"userId", "client", "name"};
  d.strict(*e, words(kKeys));
  auto user = d.field(*e, "userId", [](Dec& d, const Json& v) { return d.text(v, 200); });
  auto c = d.field(*e, "client", &client);
  auto n = agent_name_member(d, *e);
  if (!user || !c || !n) return std::nullopt;
  return schema::Mention{id::UserId(std::move(*user)), std::move(*n), *c};
}

std::optional<std::vector<schema::Mention>> mentions(Dec& d, const Json& v) {
  const Json::Array* a = v.as_array();
  if (!a) return d.fail();
  if (a->empty() || a->size() > 8) d.soft();
  return list(d, *a, &mention);
}

std::optional<schema::Anchor> anchor_of(Dec& d, const Entries& e) {
  using A = schema::Anchor;
  static constexpr std::string_view kKinds[] = {"song", "track", "slot", "clip"};
  const auto k = d.kind(e, words(kKinds));
  if (!k) return std::nullopt;
  std::optional<decltype(A::v)> which;
  switch (*k) {
    case 0: {
      static constexpr std::string_view kKeys[] = {"kind", "start", "length"};
      d.strict(e, words(kKeys));
      which = A::Song{};
      break;
    }
    case 1: {
      static constexpr std::string_view kKeys[] = {"kind", "trackId", "start", "length"};
      d.strict(e, words(kKeys));
      if (auto t = d.field(e, "trackId", &track_id)) which = A::Track{id::TrackId(*t)};
      break;
    }
    case 2: {
      static constexpr std::string_view kKeys[] = {"kind", "slotId", "trackId", "start", "length"};
      d.strict(e, words(kKeys));
      auto slot = d.field(e, "slotId", &allocated);
      auto track = d.field(e, "trackId", [](Dec& d, const Json& v) {
        return d.nullable(v, [](Dec& d, const Json& v) { return track_id(d, v); });
      });
      if (slot && track) {
        std::optional<id::TrackId> t;
        if (*track) t = id::TrackId(**track);
        which = A::Slot{id::SlotId(*slot), t};
      }
      break;
    }
    default: {
      static constexpr std::string_view kKeys[] = {"kind", "clipId", "start", "length"};
      d.strict(e, words(kKeys));
      if (auto c = d.field(e, "clipId", &allocated)) which = A::Clip{id::ClipId(*c)};
      break;
    }
  }
  auto start = d.field(e, "start", &beat);
  auto length = d.field(e, "length", [](Dec& d, const Json& v) {
    auto x = d.number(v);
    if (x && *x < 0) d.soft();
    return x;
  });
  if (!which || !start || !length) return std::nullopt;
  return A{*which, *start, *length};
}

std::optional<std::optional<Str>> turn_member(Dec& d, const Entries& e) {
  return d.optional(e, "turn", [](Dec& d, const Json& v) { return d.pattern(v, &is_turn_id); });
}

}  // namespace

bool at_last(const Entries& e) noexcept {
  std::optional<std::size_t> id, at;
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (!id && e[i].first.is("id")) id = i;
    if (!at && e[i].first.is("at")) at = i;
  }
  return id && at && *at > *id;
}

std::optional<CommentOp> comment_op(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKinds[] = {"add",    "reply",   "edit",
                                                "remove", "resolve", "react"};
  const auto k = d.kind(*e, words(kKinds));
  if (!k) return std::nullopt;
  auto id = [&]() { return d.field(*e, "id", &allocated); };
  auto text = [&](std::size_t max) {
    return d.field(*e, "text", [max](Dec& d, const Json& v) { return comment_text(d, v, max); });
  };
  auto flag = [&](std::string_view key) {
    return d.field(*e, key, [](Dec& d, const Json& v) { return d.boolean(v); });
  };
  switch (*k) {
    case 0: {
      static constexpr std::string_view kKeys[] = {"kind", "id", "anchor",
                                                   "text", "at", "mentions"};
      d.strict(*e, words(kKeys));
      auto i = id();
      std::optional<std::optional<schema::Anchor>> anchor;
      if (const Json* av = find(*e, "anchor")) {
        if (av->is_null()) {
          anchor.emplace();
        } else if (const Entries* ae = av->as_object()) {
          if (auto a = anchor_of(d, *ae)) anchor.emplace(std::move(*a));
        } else {
          d.fail();
        }
      } else {
        d.fail();
      }
      auto t = text(4000);
      auto at = d.field(*e, "at", &at_stamp);
      auto m = d.optional(*e, "mentions", &mentions);
      if (!i || !anchor || !t || !at || !m) return std::nullopt;
      return CommentOp{CommentOp::Add{std::move(*anchor), std::move(*t), *at, at_last(*e),
                                      std::move(*m), id::CommentId(*i)}};
    }
    case 1: {
      static constexpr std::string_view kKeys[] = {"kind", "id",   "to",    "text",
                                                   "at",   "turn", "quote", "mentions"};
      d.strict(*e, words(kKeys));
      auto i = id();
      auto to = d.field(*e, "to", &allocated);
      auto t = text(4000);
      auto at = d.field(*e, "at", &at_stamp);
      auto turn = turn_member(d, *e);
      auto quote =
          d.optional(*e, "quote", [](Dec& d, const Json& v) { return comment_text(d, v, 200); });
      auto m = d.optional(*e, "mentions", &mentions);
      if (!i || !to || !t || !at || !turn || !quote || !m) return std::nullopt;
      std::optional<id::TurnId> turn_id;
      if (*turn) turn_id = id::TurnId(**turn);
      return CommentOp{CommentOp::Reply{id::CommentId(*to), std::move(*t), *at, at_last(*e),
                                        turn_id, std::move(*quote), std::move(*m),
                                        id::CommentId(*i)}};
    }
    case 2: {
      static constexpr std::string_view kKeys[] = {"kind", "id", "text"};
      d.strict(*e, words(kKeys));
      auto i = id();
      auto t = text(4000);
      if (!i || !t) return std::nullopt;
      return CommentOp{CommentOp::Edit{id::CommentId(*i), std::move(*t)}};
    }
    case 3: {
      static constexpr std::string_view kKeys[] = {"kind", "id", "removed"};
      d.strict(*e, words(kKeys));
      auto i = id();
      auto r = flag("removed");
      if (!i || !r) return std::nullopt;
      return CommentOp{CommentOp::Remove{id::CommentId(*i), *r}};
    }
    case 4: {
      static constexpr std::string_view kKeys[] = {"kind", "id", "resolved", "turn"};
      d.strict(*e, words(kKeys));
      auto i = id();
      auto r = flag("resolved");
      auto turn = turn_member(d, *e);
      if (!i || !r || !turn) return std::nullopt;
      std::optional<id::TurnId> turn_id;
      if (*turn) turn_id = id::TurnId(**turn);
      return CommentOp{CommentOp::Resolve{id::CommentId(*i), *r, turn_id}};
    }
    default: {
      static constexpr std::string_view kKeys[] = {"kind", "id", "emoji", "on"};
      d.strict(*e, words(kKeys));
      auto i = id();
      std::optional<schema::Emoji> emoji;
      if (const Json* ev = find(*e, "emoji"); ev && ev->as_text()) {
        for (std::uint8_t n = 0; n < 6; ++n) {
          const auto em = static_cast<schema::Emoji>(n);
          if (ev->as_text()->is(schema::text(em))) emoji = em;
        }
      }
      if (!emoji) d.fail();
      auto on = flag("on");
      if (!i || !emoji || !on) return std::nullopt;
      return CommentOp{CommentOp::React{id::CommentId(*i), *emoji, *on}};
    }
  }
}

}  // namespace velk::model::decode
