// The JSON form of every entity kind: fixed key order, omission rules per field.

#include "schema/json_out.hpp"
#include "velk/base/overloaded.hpp"
#include "velk/model/schema/entity.hpp"
#include "velk/model/schema/fields.hpp"

namespace velk::model::schema {
namespace {

using json::Json;
using out::Obj;

// --- the JSON form of a field by its member type (the kinds' tables) ---

Json json_of(double d) { return Json(d); }
Json json_of(bool b) { return Json(b); }
Json json_of(std::uint8_t x) { return Json(x); }
Json json_of(const Text& t) { return Json(t); }
Json json_of(const Str& s) { return out::str(s); }
template <class Tag>
Json json_of(const id::Id<Tag>& i) {
  return out::id(i);
}
Json json_of(const harmony::Key& k) {
  return Obj().put("root", k.root).put("scale", k.scale).done();
}
Json json_of(const table::ConstLoopOn& l) { return Json(!l.off); }
Json json_of(warp::WarpMode m) { return out::str(warp::name(m)); }
Json json_of(MacroKind k) { return out::str(name(k)); }
Json json_of(const table::ConstMacroCount& m) { return Json(m.device.macro_count()); }
template <class T>
requires requires(const T& x) { x.to_json(); }
Json json_of(const T& x) { return x.to_json(); }
template <class T>
Json json_of(const Shared<T>& x) {
  return x ? x->to_json() : Json();
}
Json json_of(const rows::Rows& r) { return rows::rows_json(r); }
template <class P, class K>
Json json_of(const table::ClipKey<P, K>& k) {
  return json_of(k.plain);
}
template <class T>
Json json_of(const std::optional<T>& x) {
  return x ? json_of(*x) : Json();
}
template <class K, class V>
Json json_of(const json::JsMap<K, V>& m) {
  return json::json_map(m, [](const V& x) { return json_of(x); });
}
template <class M>
Json json_of(const table::RackMap<M>& m) {
  return json_of(m.map());
}

// "owner", "target" and the ids of the target of an envelope's address.
void put_members(Obj& o, const EnvelopeAddress& address) {
  o.put("owner", out::str("arrangement"));
  std::visit(base::overloaded{
                 [&](const EnvelopeTarget::TrackVolume& t) {
                   o.put("target", out::str("trackVolume")).put("trackId", out::id(t.track));
                 },
                 [&](const EnvelopeTarget::TrackPan& t) {
                   o.put("target", out::str("trackPan")).put("trackId", out::id(t.track));
                 },
                 [&](const EnvelopeTarget::TrackPanLeft& t) {
                   o.put("target", out::str("trackPanLeft")).put("trackId", out::id(t.track));
                 },
                 [&](const EnvelopeTarget::TrackPanRight& t) {
                   o.put("target", out::str("trackPanRight")).put("trackId", out::id(t.track));
                 },
                 [&](const EnvelopeTarget::Send& s) {
                   o.put("target", out::str("send"))
                       .put("trackId", out::id(s.track))
                       .put("to", out::id(s.to));
                 },
                 [&](const EnvelopeTarget::Param& pr) {
                   o.put("target", out::str("param")).put("param", pr.param.text());
                 },
             },
             address.target().v);
}

// Whether a member differs from a default.
template <class M, class D>
bool changed(const M& m, const table::Is<D>& d) {
  return m != d.value;
}
template <class P, class K, class D>
bool changed(const table::ClipKey<P, K>& m, const table::Is<D>& d) {
  return m.plain != d.value;
}
template <class D>
bool changed(const table::ConstMacroCount& m, const table::Is<D>& d) {
  return m.device.macro_count() != d.value;
}
template <class D>
bool changed(const table::ConstLoopOn& m, const table::Is<D>& d) {
  return !m.off != d.value;
}
template <class M, class D>
bool changed(const M&, const D&) {
  return true;
}

// Writes the fields of a table in order; a run of Together fields is written
// whole when any of them differs from its default.
class Writer {
 public:
  explicit Writer(Obj& o) : o_(o) {}
  ~Writer() { flush(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  template <class M, class P, class D>
  void operator()(Field tag, const M& m, P put, const D& d) {
    write(name(tag), m, put, d);
  }
  template <class M, class P, class D>
  void operator()(table::Key key, const M& m, P put, const D& d) {
    write(key.name, m, put, d);
  }
  template <class M, class P, class D>
  void operator()(table::Members, const M& m, P, const D&) {
    flush();
    put_members(o_, m);
  }

 private:
  template <class M, class P, class D>
  void write(std::string_view key, const M& m, P, const D& d) {
    namespace put = table::put;
    if constexpr (std::is_same_v<P, put::Together>) {
      run_.emplace_back(key, json_of(m));
      run_changed_ = run_changed_ || changed(m, d);
      return;
    } else {
      flush();
      if constexpr (std::is_same_v<P, put::Always>) {
        o_.put(key, json_of(m));
      } else if constexpr (std::is_same_v<P, put::IfSet>) {
        if (m) o_.put(key, json_of(*m));
      } else if constexpr (std::is_same_v<P, put::IfChanged>) {
        if (changed(m, d)) o_.put(key, json_of(m));
      } else if constexpr (std::is_same_v<P, put::IfNotEmpty>) {
        if (!m.empty()) o_.put(key, json_of(m));
      } else {
        static_assert(std::is_same_v<P, put::Elsewhere>);
      }
    }
  }
  void flush() {
    if (run_changed_) {
      for (auto& [key, value] : run_) o_.put(key, std::move(value));
    }
    run_.clear();
    run_changed_ = false;
  }

  Obj& o_;
  std::vector<std::pair<std::string_view, Json>> run_;
  bool run_changed_ = false;
};

template <table::tabled T>
void write(Obj& o, const T& x) {
  Writer w(o);
  table::fields(w, x);
}

}  // namespace

std::string_view Entity::id() const noexcept {
  return std::visit(
      [](const auto& e) -> std::string_view {
        if constexpr (requires { e.id.view(); }) {
          return e.id.view();
        } else {
          return e.id.view();
        }
      },
      v);
}

json::Json Entity::to_json() const {
  Obj o;
  o.put("kind", out::str(name(kind())));
  o.put("id", out::str(id()));
  std::visit([&o](const auto& e) { write(o, e); }, v);
  return o.done();
}

Entity master_track() {
  Track t;
  t.id = id::TrackId::make(id::kMasterTrackId);
  t.type = TrackType{TrackType::Master{}};
  t.name = Text::from("Master");
  t.order = Str::from("a0V.0000000000000000000000");
  return Entity{std::move(t)};
}

}  // namespace velk::model::schema
