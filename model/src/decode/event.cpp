// Update bodies and events: the envelope, the rules of each format version,
// and the judgement of a read (accept, keep by envelope, replace, refuse).

#include "velk/model/decode/event.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "velk/base/sat_cast.hpp"
#include "velk/base/utf8.hpp"
#include "velk/model/decode/comment.hpp"
#include "velk/model/decode/op.hpp"
#include "velk/model/decode/readers.hpp"

namespace velk::model::decode {

using schema::Body;
using schema::Event;

namespace {

constexpr std::string_view kNoEnvelope = "The event has no valid envelope.";
constexpr std::string_view kBreaks = "The event breaks the format or a rule of its version.";
constexpr std::string_view kParentClock = "A parent has a clock that is not lower.";
constexpr std::string_view kForeignEntity =
    "An event adds an entity with the ID prefix of another replica.";
constexpr std::string_view kForeignComment =
    "An event adds a comment with the ID prefix of another replica.";
constexpr std::string_view kNotUpdate = "The content is not an update.";

std::unexpected<Error> refuse(std::string_view s) { return std::unexpected(Error::make(s)); }

// True when the id ends with ":" and the clock in decimal. The digits are
// written into a local buffer: g++ 12 at -O3 reports a false -Wrestrict
// overlap inside `":" + std::to_string(clock)` (a known libstdc++ inlining
// false positive), which -Werror turns into a failed release build.
bool id_carries_clock(std::string_view id, std::uint64_t clock) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, clock).ptr;
  const std::string_view tail(digits, static_cast<std::size_t>(end - digits));
  return id.size() > tail.size() && id.ends_with(tail) && id[id.size() - tail.size() - 1] == ':';
}

std::optional<std::vector<Str>> targets(Dec& d, const Entries& e) {
  return d.field(e, "targets", [](Dec& d, const Json& v) { return nonempty(d, v, &change_id); });
}

std::optional<Body> body(Dec& d, const Json& v, std::uint32_t version) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kOld[] = {"edit", "revert", "keep"};
  static constexpr std::string_view kMid[] = {"edit", "revert", "keep", "comment"};
  static constexpr std::string_view kNew[] = {"edit", "part", "revert", "keep", "comment"};
  std::optional<std::size_t> k;
  std::string_view word;
  if (version < 3) {
    k = d.kind(*e, words(kOld));
    if (k) word = kOld[*k];
  } else if (version < 43) {
    k = d.kind(*e, words(kMid));
    if (k) word = kMid[*k];
  } else {
    k = d.kind(*e, words(kNew));
    if (k) word = kNew[*k];
  }
  if (!k) return std::nullopt;
  if (word == "edit") {
    static constexpr std::string_view kKeys[] = {"kind", "ops"};
    d.strict(*e, words(kKeys));
    auto o = d.field(*e, "ops", &ops);
    if (!o) return std::nullopt;
    return Body{Body::Edit{std::make_shared<const std::vector<schema::Op>>(std::move(*o))}};
  }
  if (word == "part") {
    static constexpr std::string_view kKeys[] = {"kind", "part", "count", "ops"};
    d.strict(*e, words(kKeys));
    auto part = d.field(*e, "part", [](Dec& d, const Json& v) { return int_in(d, v, 0, 255); });
    auto count = d.field(*e, "count", [](Dec& d, const Json& v) { return int_in(d, v, 2, 256); });
    auto o = d.field(*e, "ops", &ops);
    if (part && count && o && *count <= *part) d.rule();
    if (!part || !count || !o) return std::nullopt;
    return Body{Body::Part{sat_cast<std::uint32_t>(*part), sat_cast<std::uint32_t>(*count),
                           std::make_shared<const std::vector<schema::Op>>(std::move(*o))}};
  }
  if (word == "revert") {
    if (version >= 28) {
      static constexpr std::string_view kKeys[] = {"kind", "targets", "targetTurn"};
      d.strict(*e, words(kKeys));
    } else {
      static constexpr std::string_view kKeys[] = {"kind", "targets"};
      d.strict(*e, words(kKeys));
    }
    auto t = targets(d, *e);
    auto turn = d.optional(*e, "targetTurn",
                           [](Dec& d, const Json& v) { return d.pattern(v, &is_turn_id); });
    if (!t || !turn) return std::nullopt;
    return Body{Body::Revert{std::move(*t), std::move(*turn)}};
  }
  if (word == "keep") {
    static constexpr std::string_view kKeys[] = {"kind", "targets"};
    d.strict(*e, words(kKeys));
    auto t = targets(d, *e);
    if (!t) return std::nullopt;
    return Body{Body::Keep{std::move(*t)}};
  }
  static constexpr std::string_view kKeys[] = {"kind", "op"};
  d.strict(*e, words(kKeys));
  auto c = d.field(*e, "op", &comment_op);
  if (!c) return std::nullopt;
  return Body{Body::Comment{std::move(*c)}};
}

// The id of an entity added by an edit or part body that another replica
// allocated; copy ids of notes are exempt.
bool adds_foreign_entity(const Body& b, std::string_view prefix) {
  const std::vector<schema::Op>* list = b.ops();
  if (!list) return false;
  for (const schema::Op& o : *list) {
    const auto* add = std::get_if<schema::Op::Add>(&o.v);
    if (!add || !add->entity) continue;
    const std::string_view id = add->entity->id();
    if (id.substr(0, prefix.size()) == prefix) continue;
    const bool copy_note = add->entity->kind() == schema::Kind::Note && id.size() == 28 &&
                           id[17] == 'z' && is_allocated(id);
    if (!copy_note) return true;
  }
  return false;
}

}  // namespace

std::string text_of(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return base::utf8::decode_lossy(bytes);
}

std::expected<Json, Error> parse_json(std::string_view text) {
  auto r = json::parse(text);
  // The parser's phrase has no closing period; the sentence gets one.
  if (!r) return std::unexpected(Error::make("The text is not JSON: " + r.error() + "."));
  return std::move(*r);
}

std::expected<std::vector<std::string>, Error> decode_update(std::string_view bytes) {
  auto v = json::parse(text_of(bytes));
  if (!v) return refuse(kNotUpdate);
  const Entries* e = v->as_object();
  if (!e || e->size() != 1 || !e->front().first.is("events")) return refuse(kNotUpdate);
  const Json::Array* a = e->front().second.as_array();
  if (!a) return refuse(kNotUpdate);
  std::vector<std::string> out;
  out.reserve(a->size());
  for (const Json& el : *a) {
    const Text* t = el.as_text();
    if (!t) return refuse(kNotUpdate);
    auto s = utf8_strict(*t);
    if (!s) return refuse("An event text holds a lone surrogate outside an escape.");
    out.push_back(std::move(*s));
  }
  return out;
}

bool is_part_body(const Entries& e) noexcept {
  const Json* b = find(e, "body");
  const Entries* be = b ? b->as_object() : nullptr;
  const Json* k = be ? find(*be, "kind") : nullptr;
  return k && k->as_text() && k->as_text()->is("part");
}

DecodedEvent recover_invalid_part(const Entries& e, const Text& project, const Str& id,
                                  std::uint64_t clock) {
  Event ev;
  ev.version = 43;
  ev.project = Text::from(project.to_string_lossy());
  ev.id = id;
  ev.clock = clock;
  if (const Json* p = find(e, "parents")) {
    if (const Json::Array* pa = p->as_array()) {
      for (const Json& el : *pa) {
        const Text* t = el.as_text();
        if (!t) continue;
        auto s = utf8_strict(*t);
        if (!s || !is_change_id(*s) || clock_of(*s) >= clock) continue;
        ev.parents.push_back(Str::from(*s));
      }
    }
  }
  Text user = Text::from("unknown");
  if (const Json* a = find(e, "author")) {
    if (const Entries* ae = a->as_object()) {
      if (const Json* u = find(*ae, "userId"); u && u->as_text()) user = *u->as_text();
    }
  }
  ev.author = schema::Author{schema::Author::Human{id::UserId(std::move(user))}};
  ev.turn_id = Str::from(std::string(replica_of(id.view())) + "/" + std::to_string(clock));
  ev.body = Body{Body::Part{0, 0, std::make_shared<const std::vector<schema::Op>>()}};
  return DecodedEvent{std::move(ev), id, project, clock};
}

std::optional<Event> event_format(Dec& d, const Json& v, std::uint32_t version, bool drop_name) {
  d.version = version;
  const std::size_t start = d.issues.size();
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKnown[] = {"version", "project", "id",   "clock", "parents",
                                                "author",  "turnId",  "body", "name"};
  const std::size_t known = version >= 2 ? std::size(kKnown) : std::size(kKnown) - 1;
  for (const auto& [k, val] : *e) {
    if (drop_name && k.is("name")) continue;
    bool ok = false;
    for (std::size_t i = 0; i < known; ++i) ok = ok || k.is(kKnown[i]);
    if (!ok) {
      d.soft();
      break;
    }
  }
  bool ok = true;
  d.key = "version";
  const Json* vv = find(*e, "version");
  if (!vv || !vv->as_number() || *vv->as_number() != static_cast<double>(version)) {
    d.fail();
    ok = false;
  }
  d.key = "project";
  auto project = d.field(*e, "project", [](Dec& d, const Json& v) { return d.text(v, 200); });
  d.key = "id";
  auto id = d.field(*e, "id", &change_id);
  d.key = "clock";
  auto clock = d.field(*e, "clock", [](Dec& d, const Json& v) {
    auto x = d.int_(v);
    if (x && *x <= 0) d.soft();
    if (x && *x > kMaxSafe) d.soft();
    return x;
  });
  d.key = "parents";
  auto parents =
      d.field(*e, "parents", [](Dec& d, const Json& v) -> std::optional<std::vector<Str>> {
        const Json::Array* a = v.as_array();
        if (!a) return d.fail();
        return list(d, *a, &change_id);
      });
  d.key = "author";
  auto auth = d.field(*e, "author", &author);
  d.key = "turnId";
  auto turn =
      d.field(*e, "turnId", [](Dec& d, const Json& v) { return d.pattern(v, &is_turn_id); });
  std::optional<std::optional<Text>> name;
  d.key = "name";
  // Before version 2 a "name" is an unknown member, reported above.
  if (drop_name || version < 2) {
    name.emplace();
  } else {
    name = d.optional(*e, "name", [](Dec& d, const Json& v) -> std::optional<Text> {
      const Text* t = v.as_text();
      if (!t) return d.fail();
      if (!is_turn_name(*t)) d.rule();
      return *t;
    });
  }
  d.key = "body";
  auto b = d.field(*e, "body", [version](Dec& d, const Json& v) { return body(d, v, version); });
  d.key.reset();
  if (!ok || !project || !id || !clock || !parents || !auth || !turn || !name || !b) {
    return std::nullopt;
  }
  const std::uint64_t clk = sat_cast<std::uint64_t>(*clock);
  if (!d.aborted_since(start)) {
    if (!id_carries_clock(id->view(), clk)) d.rule();
    if (replica_of(turn->view()) != replica_of(id->view())) d.rule();
    if (const auto* r = std::get_if<Body::Revert>(&b->v)) {
      if (r->target_turn && *r->target_turn == *turn) d.rule();
    }
    if (const auto* p = std::get_if<Body::Part>(&b->v)) {
      if (p->part != 0) {
        const bool linked = parents->size() == 1 &&
                            replica_of((*parents)[0].view()) == replica_of(id->view()) &&
                            clock_of((*parents)[0].view()) + 1 == clk;
        if (!linked) d.rule();
      }
    }
    const std::vector<Str>* ts = nullptr;
    if (const auto* r = std::get_if<Body::Revert>(&b->v)) ts = &r->targets;
    if (const auto* kp = std::get_if<Body::Keep>(&b->v)) ts = &kp->targets;
    if (ts) {
      for (const Str& t : *ts) {
        bool found = false;
        for (const Str& p : *parents) found = found || p == t;
        if (!found) {
          d.rule();
          break;
        }
      }
    }
  }
  Event ev;
  ev.version = std::max<std::uint32_t>(version, 3);
  ev.project = std::move(*project);
  ev.id = std::move(*id);
  ev.clock = clk;
  ev.parents = std::move(*parents);
  ev.author = std::move(*auth);
  ev.turn_id = std::move(*turn);
  ev.name = std::move(*name);
  ev.body = std::move(*b);
  return ev;
}

std::expected<DecodedEvent, Error> decode(const Json& v) {
  Dec env;
  const Entries* e = env.object(v);
  if (!e) return refuse(kNoEnvelope);
  auto version = env.field(*e, "version", [](Dec& d, const Json& v) {
    auto x = d.int_(v);
    if (x && *x <= 0) d.soft();
    return x;
  });
  auto project = env.field(*e, "project", [](Dec& d, const Json& v) { return d.text(v, 200); });
  auto id = env.field(*e, "id", &change_id);
  auto clock = env.field(*e, "clock", [](Dec& d, const Json& v) {
    auto x = d.int_(v);
    if (x && *x <= 0) d.soft();
    if (x && *x > kMaxSafe) d.soft();
    return x;
  });
  if (env.any_issue() || !version || !project || !id || !clock) return refuse(kNoEnvelope);
  const std::uint64_t clk = sat_cast<std::uint64_t>(*clock);
  if (!id_carries_clock(id->view(), clk)) return refuse(kNoEnvelope);
  if (*version > kNewestFormat) return DecodedEvent{std::nullopt, *id, *project, clk};
  // The envelope holds a whole version from 1 to 46 here.
  const auto ver = static_cast<std::uint32_t>(*version);
  const bool part = ver >= 43 && is_part_body(*e);

  Dec d;
  auto ev = event_format(d, v, ver, false);
  if (d.any_issue() && find(*e, "name")) {
    bool all_name = true;
    for (const Issue& i : d.issues) all_name = all_name && i.key == std::string_view("name");
    if (all_name) {
      Dec again;
      ev = event_format(again, v, ver, true);
      d = std::move(again);
    }
  }
  if (d.any_issue()) {
    if (part) return recover_invalid_part(*e, *project, *id, clk);
    if (d.any_rule()) return refuse(kBreaks);
    return DecodedEvent{std::nullopt, *id, *project, clk};
  }
  if (!ev) {
    if (part) return recover_invalid_part(*e, *project, *id, clk);
    return refuse(kNoEnvelope);
  }
  for (const Str& p : ev->parents) {
    if (clock_of(p.view()) >= clk) {
      if (part) return recover_invalid_part(*e, *project, *id, clk);
      return refuse(kParentClock);
    }
  }
  const std::string prefix = std::string(replica_of(id->view())) + ".";
  if (adds_foreign_entity(ev->body, prefix)) {
    if (part) return recover_invalid_part(*e, *project, *id, clk);
    return refuse(kForeignEntity);
  }
  if (const auto* c = std::get_if<Body::Comment>(&ev->body.v)) {
    const id::CommentId* added = nullptr;
    if (const auto* a = std::get_if<schema::CommentOp::Add>(&c->op.v)) added = &a->id;
    if (const auto* r = std::get_if<schema::CommentOp::Reply>(&c->op.v)) added = &r->id;
    if (added && added->view().substr(0, prefix.size()) != prefix) return refuse(kForeignComment);
  }
  return DecodedEvent{std::move(ev), *id, *project, clk};
}

std::expected<std::vector<VectorRow>, Error> decode_vector(std::string_view bytes) {
  const auto no = [] { return refuse("The state vector does not decode."); };
  auto v = json::parse(text_of(bytes));
  if (!v) return no();
  const Entries* e = v->as_object();
  if (!e) return no();
  const auto hex16 = [](std::string_view s) {
    if (s.size() != 16) return false;
    for (char c : s) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
  };
  std::vector<VectorRow> rows;
  rows.reserve(e->size());
  for (const auto& [key, val] : *e) {
    auto replica = utf8_strict(key);
    if (!replica || !hex16(*replica)) return no();
    const Entries* m = val.as_object();
    if (!m || m->size() != 2) return no();
    const Json* clock = find(*m, "clock");
    const Json* hash = find(*m, "hash");
    if (!clock || !hash) return no();
    const double* c = clock->as_number();
    if (!c || !std::isfinite(*c) || std::trunc(*c) != *c || *c < 1 || *c > kMaxSafe) return no();
    const Text* h = hash->as_text();
    auto hs = h ? utf8_strict(*h) : std::nullopt;
    if (!hs || !hex16(*hs)) return no();
    rows.push_back(VectorRow{Str::from(*replica), static_cast<std::uint64_t>(*c), std::move(*hs)});
  }
  return rows;
}

}  // namespace velk::model::decode
