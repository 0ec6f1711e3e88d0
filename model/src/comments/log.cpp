#include "velk/model/comments/log.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "velk/base/overloaded.hpp"

namespace velk::model::comments {
namespace {

using schema::CommentOp;

const id::UserId& user_of(const Author& a) {
  return std::visit([](const auto& x) -> const id::UserId& { return x.user; }, a.v);
}

std::string missing(const id::CommentId& id) {
  return fmt::format("The comment {} does not exist.", id.view());
}

bool not_after(const schema::Event& a, const schema::Event& b) {
  if (a.clock != b.clock) return a.clock < b.clock;
  return a.id.view() <= b.id.view();
}

void apply(Fold& fold, const schema::Event& ev, const CommentOp& op, std::uint64_t order) {
  std::visit(base::overloaded{
                 [&](const CommentOp::Add& a) {
                   Written w = write(ev.author, order, a.id, a.at, a.text, a.mentions);
                   if (a.anchor) {
                     w.anchor = *a.anchor;
                   } else {
                     w.anchor = NoPlace{};
                   }
                   fold.try_insert(a.id.str(), std::move(w));
                 },
                 [&](const CommentOp::Reply& r) {
                   Written w = write(ev.author, order, r.id, r.at, r.text, r.mentions);
                   w.parent = r.to;
                   w.turn = r.turn;
                   w.quote = r.quote;
                   fold.try_insert(r.id.str(), std::move(w));
                 },
                 [&](const CommentOp::Edit& e) {
                   Written& w = *fold.find(e.id.str());
                   w.text = e.text;
                   w.edited = true;
                 },
                 [&](const CommentOp::Remove& r) { fold.find(r.id.str())->removed = r.removed; },
                 [&](const CommentOp::Resolve& r) {
                   fold.find(r.id.str())->resolve = Resolve{ev.author, ev.id, r.turn, r.resolved};
                 },
                 [&](const CommentOp::React& r) {
                   Written& w = *fold.find(r.id.str());
                   const ReactKey key = ReactKey::of(ev.author, r.emoji);
                   auto it = std::find_if(w.reactions.begin(), w.reactions.end(),
                                          [&key](const auto& x) { return x.first == key; });
                   if (it != w.reactions.end()) {
                     it->second.on = r.on;
                   } else {
                     w.reactions.emplace_back(key, React{ev.author, r.on, r.emoji});
                   }
                 },
             },
             op.v);
}

}  // namespace

ReactKey ReactKey::of(const Author& author, Emoji emoji) {
  ReactKey k{user_of(author), std::nullopt, std::nullopt, emoji};
  if (const auto* agent = std::get_if<Author::Agent>(&author.v)) {
    k.client = agent->client;
    k.name = agent->name;
  }
  return k;
}

std::optional<std::string> breaks(const CommentOp& op, const Author& author, const Fold& fold) {
  const auto has = [&fold](const id::CommentId& id) { return fold.contains(id.view()); };
  // Editing and removing belong to the comment's author, whoever acts for them.
  const auto by_author = [&](const id::CommentId& id,
                             std::string_view verb) -> std::optional<std::string> {
    const Written* w = fold.find(id.view());
    if (!w) return missing(id);
    if (!(user_of(w->author) == user_of(author))) {
      return fmt::format("Only the author of a comment can {} it.", verb);
    }
    return std::nullopt;
  };
  const auto exists = [](const id::CommentId& id) {
    return fmt::format("The comment {} exists.", id.view());
  };
  return std::visit(base::overloaded{
                        [&](const CommentOp::Add& a) -> std::optional<std::string> {
                          if (has(a.id)) return exists(a.id);
                          return std::nullopt;
                        },
                        [&](const CommentOp::Reply& r) -> std::optional<std::string> {
                          if (has(r.id)) return exists(r.id);
                          const Written* to = fold.find(r.to.view());
                          if (!to) return missing(r.to);
                          if (to->parent) return "A reply goes to the first comment of its thread.";
                          return std::nullopt;
                        },
                        [&](const CommentOp::Resolve& r) -> std::optional<std::string> {
                          const Written* w = fold.find(r.id.view());
                          if (!w) return missing(r.id);
                          if (w->parent) return "Resolve the first comment of a thread.";
                          if (std::holds_alternative<NoPlace>(w->anchor)) {
                            return "A message with no place is chat, and it cannot be marked Done.";
                          }
                          return std::nullopt;
                        },
                        [&](const CommentOp::React& r) -> std::optional<std::string> {
                          if (!has(r.id)) return missing(r.id);
                          return std::nullopt;
                        },
                        [&](const CommentOp::Edit& e) { return by_author(e.id, "edit"); },
                        [&](const CommentOp::Remove& r) { return by_author(r.id, "remove"); },
                    },
                    op.v);
}

Written write(const Author& author, std::uint64_t order, const id::CommentId& id, std::uint64_t at,
              const json::Text& text, const std::optional<std::vector<schema::Mention>>& mentions) {
  Written w;
  w.mentions = mentions;
  w.author = author;
  w.id = id;
  w.text = text;
  w.at = at;
  w.order = order;
  return w;
}

void CommentLog::add(Shared<schema::Event> event) {
  auto at = events_.end();
  while (at != events_.begin() && !not_after(**std::prev(at), *event)) --at;
  ids_.insert(event->id.to_string());
  events_.insert(at, std::move(event));
  folded_.reset();
}

const Fold& CommentLog::fold() {
  if (folded_) return *folded_;
  Fold fold;
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const schema::Event& ev = *events_[i];
    const auto* body = std::get_if<schema::Body::Comment>(&ev.body.v);
    if (!body || breaks(body->op, ev.author, fold)) continue;
    apply(fold, ev, body->op, i);
  }
  folded_ = std::move(fold);
  return *folded_;
}

std::optional<id::CommentId> CommentLog::thread_of(const id::CommentId& comment) {
  const Written* w = fold().find(comment.view());
  if (!w) return std::nullopt;
  return w->parent ? *w->parent : w->id;
}

Comment view_of(const Written& w) {
  Comment c{.reactions = {},
            .mentions = w.mentions,
            .author = w.author,
            .id = w.id,
            .text = w.text,
            .at = w.at,
            .order = w.order,
            .turn = w.turn,
            .quote = w.quote,
            .edited = w.edited,
            .removed = w.removed};
  for (int e = 0; e < 6; ++e) {
    Reaction r{{}, static_cast<Emoji>(e)};
    for (const auto& [key, react] : w.reactions) {
      if (react.on && react.emoji == r.emoji) r.authors.push_back(react.author);
    }
    if (!r.authors.empty()) c.reactions.push_back(std::move(r));
  }
  return c;
}

json::Json::Object Comment::entries() const {
  using json::Json;
  using json::Text;
  Json::Object o;
  const auto put = [&o](std::string_view key, Json v) {
    o.emplace_back(Text::from(key), std::move(v));
  };
  put("id", Json(Text::from(id.view())));
  put("author", author.to_json());
  put("text", Json(text));
  put("at", Json(static_cast<double>(at)));
  put("order", Json(static_cast<double>(order)));
  put("edited", Json(edited));
  put("removed", Json(removed));
  if (turn) put("turn", Json(Text::from(turn->view())));
  if (quote) put("quote", Json(*quote));
  if (mentions) {
    Json::Array list;
    for (const schema::Mention& m : *mentions) list.push_back(m.to_json());
    put("mentions", Json(std::move(list)));
  }
  Json::Array list;
  for (const Reaction& r : reactions) {
    Json::Array authors;
    for (const Author& a : r.authors) authors.push_back(a.to_json());
    list.push_back(Json::obj({{"emoji", Json(Text::from(schema::text(r.emoji)))},
                              {"authors", Json(std::move(authors))}}));
  }
  put("reactions", Json(std::move(list)));
  return o;
}

json::Json Thread::to_json() const {
  using json::Json;
  using json::Text;
  Json::Object o = first.entries();
  const auto put = [&o](std::string_view key, Json v) {
    o.emplace_back(Text::from(key), std::move(v));
  };
  put("anchor", anchor ? anchor->to_json() : Json());
  Json::Array ms;
  for (const Mark& m : marks) {
    ms.push_back(Json::obj({{"start", Json(m.start)},
                            {"end", Json(m.end)},
                            {"trackId", m.track_id ? Json(Text::from(m.track_id->view())) : Json()},
                            {"slotId", m.slot_id ? Json(Text::from(m.slot_id->view())) : Json()}}));
  }
  put("marks", Json(std::move(ms)));
  if (resolved) {
    put("resolved",
        Json::obj({{"author", resolved->author.to_json()},
                   {"turn", resolved->turn ? Json(Text::from(resolved->turn->view())) : Json()}}));
  } else {
    put("resolved", Json());
  }
  Json::Array rs;
  for (const Comment& r : replies) rs.push_back(Json(r.entries()));
  put("replies", Json(std::move(rs)));
  return Json(std::move(o));
}

}  // namespace velk::model::comments
