#include "velk/model/schema/val.hpp"

#include "schema/json_out.hpp"
#include "velk/base/overloaded.hpp"

namespace velk::model::schema {

json::Json Val::to_json() const {
  using json::Json;
  return std::visit(base::overloaded{
                        [](std::monostate) { return Json(); },
                        [](bool b) { return Json(b); },
                        [](double d) { return Json(d); },
                        [](const Str& s) { return out::str(s); },
                        [](const json::Text& t) { return Json(t); },
                        [](const TrackType& t) { return t.to_json(); },
                        [](const Placement& p) { return p.to_json(); },
                        [](const Shared<Audio>& a) { return a->to_json(); },
                        [](const Shared<warp::Warp>& w) { return w->to_json(); },
                        [](warp::WarpMode m) { return out::str(warp::name(m)); },
                        [](const Shared<timing::TimingEntry>& e) { return e->to_json(); },
                        [](const Mapping& m) { return m.to_json(); },
                        [](const harmony::Key& k) {
                          return out::Obj().put("root", k.root).put("scale", k.scale).done();
                        },
                        [](const Shared<harmony::chord::ChordSpec>& c) { return c->to_json(); },
                        [](const trig::Condition& c) { return c.to_json(); },
                        [](const trig::Repeat& r) { return r.to_json(); },
                        [](const Shared<harmony::arp::Arp>& a) { return a->to_json(); },
                        [](const harmony::melody::Rhythm& r) { return r.to_json(); },
                        [](const Shared<clip_keys::TimeKey>& k) { return k->to_json(); },
                        [](const Shared<clip_keys::Trim>& t) { return t->to_json(); },
                        [](const Shared<std::vector<Str>>& l) {
                          return l ? out::str_array(*l) : Json(Json::Array{});
                        },
                        [](const harmony::melody::LineEntry& e) { return e.to_json(); },
                        [](MacroKind k) { return out::str(name(k)); },
                        [](const Shared<VariationData>& d) { return d->to_json(); },
                        [](const rows::ClipFill& f) { return f.to_json(); },
                        [](const KeyRange& k) { return k.to_json(); },
                        [](const Sample& s) { return s.to_json(); },
                        [](const Shared<PluginState>& s) { return s->to_json(); },
                        [](PluginRole r) { return out::str(name(r)); },
                    },
                    v);
}

Str Val::str() const {
  if (const Str* s = std::get_if<Str>(&v)) return *s;
  return Str();
}

json::Json PatchValue::to_json() const {
  if (const Val* val = value()) return val->to_json();
  out::Obj o;
  for (const auto& [key, entry] : *map()) {
    o.put_text_key(key, entry ? entry->to_json() : json::Json());
  }
  return o.done();
}

void Patch::set(Kind kind, Field field, PatchValue value) {
  for (auto& [f, v] : pairs_) {
    if (f == field) {
      v = std::move(value);
      return;
    }
  }
  const auto pos = position(kind, field);
  auto at = pairs_.end();
  if (pos) {
    at = std::find_if(pairs_.begin(), pairs_.end(), [&](const Pair& p) {
      const auto other = position(kind, p.first);
      return !other || *other > *pos;
    });
  }
  pairs_.emplace(at, field, std::move(value));
}

const PatchValue* Patch::get(Field field) const noexcept {
  for (const auto& [f, v] : pairs_) {
    if (f == field) return &v;
  }
  return nullptr;
}

json::Json Patch::to_json() const {
  out::Obj o;
  for (const auto& [f, v] : pairs_) o.put(name(f), v.to_json());
  return o.done();
}

}  // namespace velk::model::schema
