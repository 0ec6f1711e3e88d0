// Reading and writing one field of an entity by tag, with the fixed coercions
// of each kind. Writing never fails: refusing bad values is the readers' work.

#include <memory>

#include "schema/utf16.hpp"
#include "velk/base/sat_cast.hpp"
#include "velk/model/schema/entity.hpp"
#include "velk/model/schema/fields.hpp"

namespace velk::model::schema {
namespace {

using F = Field;
using clip_keys::TimeKey;

// Value classes.
double number(const Val& v) {
  if (const double* d = v.get<double>()) return *d;
  if (const auto* k = v.get<Shared<TimeKey>>()) return (*k)->value;
  return 0;
}
std::uint8_t byte(const Val& v) { return sat_cast<std::uint8_t>(number(v)); }
bool flag(const Val& v) {
  const bool* b = v.get<bool>();
  return b && *b;
}
Text text(const Val& v) {
  const Text* t = v.get<Text>();
  return t ? *t : Text();
}
template <class Id>
Id id_of(const Val& v) {
  return Id(v.str());
}
template <class Id>
std::optional<Id> opt_id(const Val& v) {
  if (const Str* s = v.get<Str>()) return Id(*s);
  return std::nullopt;
}
std::optional<double> opt_number(const Val& v) {
  if (const double* d = v.get<double>()) return *d;
  return std::nullopt;
}
std::optional<std::uint8_t> opt_byte(const Val& v) {
  if (v.get<double>()) return byte(v);
  return std::nullopt;
}
template <class T>
void spec(T& field, const Val& v) {
  if (const T* x = v.get<T>()) field = *x;
}
template <class T>
void opt_spec(std::optional<T>& field, const Val& v) {
  if (const T* x = v.get<T>()) {
    field = *x;
  } else {
    field.reset();
  }
}
template <class T>
Shared<T> share(const T& x) {
  return std::make_shared<T>(x);
}

template <class Id>
Val id_val(const Id& i) {
  return Val{i.str()};
}
template <class Id>
Val opt_id_val(const std::optional<Id>& i) {
  if (!i) return Val{};
  if constexpr (std::is_same_v<Id, Str>) {
    return Val{*i};
  } else {
    return Val{i->str()};
  }
}
template <class T>
Val opt_val(const std::optional<T>& x) {
  return x ? Val{*x} : Val{};
}
Val opt_num_val(const std::optional<std::uint8_t>& x) {
  return x ? Val{static_cast<double>(*x)} : Val{};
}

// --- one field's value by its member type (the kinds' tables) ---

Val get_val(double d) { return d; }
Val get_val(bool b) { return b; }
Val get_val(std::uint8_t x) { return static_cast<double>(x); }
Val get_val(const Text& t) { return t; }
Val get_val(const Str& s) { return s; }
template <class Tag>
Val get_val(const id::Id<Tag>& i) {
  return id_val(i);
}
template <class Tag>
Val get_val(const std::optional<id::Id<Tag>>& i) {
  return opt_id_val(i);
}
Val get_val(const std::optional<std::uint8_t>& x) { return opt_num_val(x); }
Val get_val(const table::ConstChordRoot& c) { return opt_num_val(c.root); }
Val get_val(const table::ConstLoopOn& l) { return !l.off; }
Val get_val(const table::ConstMacroCount& m) { return static_cast<double>(m.device.macro_count()); }
Val get_val(const table::ConstPluginRoleRef& r) {
  const auto* p = std::get_if<Processor::Plugin>(&r.processor.v);
  return p && p->role ? Val{*p->role} : Val{};
}
template <class T>
Val get_val(const std::optional<T>& x) {
  if constexpr (std::is_constructible_v<Val::Variant, const T&>) {
    return opt_val(x);
  } else {
    return x ? Val{share(*x)} : Val{};
  }
}
template <class T>
Val get_val(const table::Kept<T>& x) {
  return opt_val(x.value);
}
// A MIDI clip's keyed values.
Val keyed_val(const Placement& p) { return p; }
Val keyed_val(double d) { return d; }
Val keyed_val(const TimeKey& k) { return time_val(k); }
Val keyed_val(const std::optional<TimeKey>& k) { return time_val(k); }
Val keyed_val(const std::optional<bool>& b) { return opt_val(b); }
template <class P, class K>
Val get_val(const table::ClipKey<P, K>& k) {
  return keyed_val(k.clip.keys_or_plain().*k.key);
}
template <class T>
requires std::is_constructible_v<Val::Variant, Shared<T>>
Val get_val(const Shared<T>& x) {
  return x ? Val{x} : Val{};
}
template <class K, class V>
Val get_val(const json::JsMap<K, V>&) {
  return {};  // map-valued: read entry by entry
}
// A value held as itself, or (when large) shared.
template <class T>
requires std::is_constructible_v<Val::Variant, const T&> ||
    std::is_constructible_v<Val::Variant, Shared<T>>
Val get_val(const T& x) {
  if constexpr (std::is_constructible_v<Val::Variant, const T&>) {
    return x;
  } else {
    return share(x);
  }
}

void set_val(double& d, const Val& v) { d = number(v); }
void set_val(bool& b, const Val& v) { b = flag(v); }
void set_val(std::uint8_t& x, const Val& v) { x = byte(v); }
void set_val(Text& t, const Val& v) { t = text(v); }
void set_val(Str& s, const Val& v) { s = v.str(); }
template <class Tag>
void set_val(id::Id<Tag>& i, const Val& v) {
  i = id_of<id::Id<Tag>>(v);
}
template <class Tag>
void set_val(std::optional<id::Id<Tag>>& i, const Val& v) {
  i = opt_id<id::Id<Tag>>(v);
}
void set_val(std::optional<std::uint8_t>& x, const Val& v) { x = opt_byte(v); }
void set_val(table::ChordRoot c, const Val& v) {
  const auto b = opt_byte(v);
  c.root = b && *b < 12 ? b : std::nullopt;
}
void set_val(table::LoopOn l, const Val& v) {
  const bool* b = v.get<bool>();
  l.off = b ? !*b : false;
}
void set_val(table::PluginStateRef s, const Val& v) {
  if (const Str* text = v.get<Str>()) {
    s.state = std::make_shared<PluginState>(PluginState{*text, {}, {}});
  } else if (const auto* st = v.get<Shared<PluginState>>()) {
    s.state = *st;
  } else {
    s.state = nullptr;
  }
}
void set_val(table::MacroCount m, const Val& v) {
  const std::uint8_t count = byte(v);
  if (count == 8 && !m.device.rack) return;
  m.device.rack_mut().macro_count = count;
  m.device.prune_rack();
}
void set_val(table::PluginRoleRef r, const Val& v) {
  if (auto* p = std::get_if<Processor::Plugin>(&r.processor.v)) {
    const PluginRole* role = v.get<PluginRole>();
    p->role = role ? std::optional(*role) : std::nullopt;
  }
}
void set_val(warp::WarpMode& m, const Val& v) {
  const auto* x = v.get<warp::WarpMode>();
  m = x ? *x : warp::WarpMode::Beats;
}
template <class T>
void set_val(std::optional<T>& x, const Val& v) {
  if constexpr (std::is_constructible_v<Val::Variant, const T&>) {
    opt_spec(x, v);
  } else {
    const auto* s = v.get<Shared<T>>();
    x = s ? std::optional(**s) : std::nullopt;
  }
}
template <class T>
void set_val(table::Kept<T> x, const Val& v) {
  if (const T* value = v.get<T>()) x.value = *value;
}
// A MIDI clip's keyed values: written to its keys, then derived. A placement
// of another variant changes nothing and derives nothing.
void set_keyed(Placement& p, const Val& v) { p = *v.get<Placement>(); }
void set_keyed(double& d, const Val& v) { d = number(v); }
void set_keyed(TimeKey& k, const Val& v) { k = time_key(v).value_or(TimeKey::plain(0)); }
void set_keyed(std::optional<TimeKey>& k, const Val& v) { k = time_key(v); }
void set_keyed(std::optional<bool>& b, const Val& v) {
  const bool* x = v.get<bool>();
  b = x ? std::optional(*x) : std::nullopt;
}
template <class K>
void set_val(table::ClipKeyRef<K> k, const Val& v) {
  if constexpr (std::is_same_v<K, Placement>) {
    if (!v.get<Placement>()) return;
  }
  set_keyed(k.clip.keys_mut().*k.key, v);
  k.clip.derive();
}
template <class T>
requires std::is_constructible_v<Val::Variant, Shared<T>>
void set_val(Shared<T>& x, const Val& v) {
  const auto* s = v.get<Shared<T>>();
  x = s ? *s : nullptr;
}
template <class K, class V>
void set_val(json::JsMap<K, V>&, const Val&) {}  // map-valued: written entry by entry
template <class T>
requires std::is_constructible_v<Val::Variant, const T&> ||
    std::is_constructible_v<Val::Variant, Shared<T>>
void set_val(T& x, const Val& v) {
  if constexpr (std::is_constructible_v<Val::Variant, const T&>) {
    spec(x, v);
  } else if (const auto* s = v.get<Shared<T>>()) {
    x = **s;
  }
}

// Reads or writes the one field of a table that has the tag. Map-valued
// fields have no value of their own: their entries are read and written one
// by one (below).
struct Getter {
  F field;
  Val out;
  template <class M, class P, class D>
  void operator()(F tag, M&& member, P, D) {
    if constexpr (requires { get_val(member); }) {
      if (tag == field) out = get_val(member);
    }
  }
  template <class Tag, class M, class P, class D>
  void operator()(Tag, M&&, P, D) {}
};
struct Setter {
  F field;
  const Val& value;
  template <class M, class P, class D>
  void operator()(F tag, M&& member, P, D) {
    if constexpr (requires { set_val(member, value); }) {
      if (tag == field) set_val(member, value);
    }
  }
  template <class Tag, class M, class P, class D>
  void operator()(Tag, M&&, P, D) {}
};

template <table::tabled T>
Val get_of(const T& e, F f) {
  Getter g{f, {}};
  table::fields(g, e);
  return g.out;
}
template <table::tabled T>
void set_of(T& e, F f, const Val& v) {
  Setter s{f, v};
  table::fields(s, e);
}

// --- map-valued fields ---

std::optional<std::uint16_t> line_index(const Text& key) {
  const auto i = json::array_index(key.units());
  if (!i || *i >= 8192) return std::nullopt;
  return static_cast<std::uint16_t>(*i);
}

template <class Map, class K>
void put_or_remove(Map& map, K key, std::optional<typename Map::Entry::second_type> value) {
  if (value) {
    map.insert(std::move(key), std::move(*value));
  } else {
    map.remove(key);
  }
}

std::optional<double> number_entry(const std::optional<Val>& v) {
  if (!v) return std::nullopt;
  return opt_number(*v);
}

void set_row(MidiClip& c, const Text& key, const std::optional<Val>& value) {
  const auto k = rows::RowFieldKey::of_key(key);
  if (!k) return;
  const rows::Row* current = c.rows.get(k->pitch);
  rows::Row row = current ? *current : rows::Row{k->pitch, {}, {}, {}, {}};
  const Val none;
  const Val& v = value ? *value : none;
  const Str* s = v.get<Str>();
  switch (k->field) {
    case rows::RowField::Steps:
      row.steps = opt_byte(v);
      break;
    case rows::RowField::Rate:
      row.rate = s ? rows::RowRate_from_name(s->view()) : std::nullopt;
      break;
    case rows::RowField::Dir:
      row.dir = s ? rows::RowDir_from_name(s->view()) : std::nullopt;
      break;
    case rows::RowField::Swing:
      row.swing = opt_number(v);
      break;
  }
  if (row.any_set()) {
    c.rows.insert(k->pitch, row);
  } else {
    c.rows.remove(k->pitch);
  }
}

void set_map_of(Entity& entity, F f, const Text& key, const std::optional<Val>& value) {
  const auto as = [&value]<class T>(std::type_identity<T>) -> std::optional<T> {
    if (!value) return std::nullopt;
    if (const T* x = value->get<T>()) return *x;
    return std::nullopt;
  };
  if (auto* t = entity.as_mut<Track>(); t && f == F::Sends) {
    put_or_remove(t->sends, id::TrackId(send_key(key)), number_entry(value));
  } else if (warp::AudioTiming* timing = entity.as_mut<AudioClip>()
                                             ? &entity.as_mut<AudioClip>()->timing
                                         : entity.as_mut<Take>() ? &entity.as_mut<Take>()->timing
                                                                 : nullptr;
             timing && f == F::Timing) {
    const auto entry_id = utf8_of(key.units());
    if (!entry_id) return;
    const auto e = as(std::type_identity<Shared<timing::TimingEntry>>{});
    timing->write_op(Str::from(*entry_id), e ? std::optional(**e) : std::nullopt);
  } else if (auto* c = entity.as_mut<MidiClip>()) {
    if (f == F::Trims) {
      const auto trim = as(std::type_identity<Shared<clip_keys::Trim>>{});
      auto& trims = c->keys_mut().trims;
      if (trim) {
        trims[key] = **trim;
      } else {
        trims.erase(key);
      }
      c->derive();
    } else if (f == F::Rows) {
      set_row(*c, key, value);
    } else if (f == F::Line) {
      const auto step = line_index(key);
      if (!step) return;
      put_or_remove(c->line, harmony::melody::LineStep{*step},
                    as(std::type_identity<harmony::melody::LineEntry>{}));
    }
  } else if (auto* n = entity.as_mut<Note>(); n && f == F::Locks) {
    if (auto ref = ParamRef::parse(key))
      put_or_remove(n->locks, std::move(*ref), number_entry(value));
  } else if (auto* s = entity.as_mut<Song>(); s && f == F::Overrides) {
    auto target = EnvelopeTarget::parse(key);
    if (!target) return;
    if (value) {
      const bool* b = value->get<bool>();
      s->overrides.insert(std::move(*target), b && *b);
    } else {
      s->overrides.remove(*target);
    }
  } else if (auto* d = entity.as_mut<Device>()) {
    switch (f) {
      case F::Params:
        put_or_remove(d->params, key, number_entry(value));
        break;
      case F::Maps:
        if (auto ref = ParamRef::parse(key)) {
          put_or_remove(d->maps, std::move(*ref), as(std::type_identity<Mapping>{}));
        }
        break;
      case F::Labels:
        if (auto slot = MacroSlot::of_key(key)) {
          put_or_remove(d->labels, *slot, as(std::type_identity<Text>{}));
        }
        break;
      case F::MacroKinds:
      case F::Variations:
      case F::VariationNames: {
        std::optional<MacroSlot> slot;
        std::optional<id::VariationId> variation;
        if (f == F::MacroKinds) {
          slot = MacroSlot::of_key(key);
          if (!slot) return;
        } else {
          const auto text_id = utf8_of(key.units());
          if (!text_id) return;
          variation = id::VariationId::make(*text_id);
        }
        std::optional<Val> kept;
        bool sets = false;
        if (f == F::MacroKinds) sets = as(std::type_identity<MacroKind>{}).has_value();
        if (f == F::Variations) sets = as(std::type_identity<Shared<VariationData>>{}).has_value();
        if (f == F::VariationNames) sets = as(std::type_identity<Text>{}).has_value();
        if (!sets && !d->rack) return;  // removing from defaults changes nothing
        RackExtras& r = d->rack_mut();
        if (f == F::MacroKinds) {
          put_or_remove(r.macro_kinds, *slot, as(std::type_identity<MacroKind>{}));
        } else if (f == F::Variations) {
          const auto data = as(std::type_identity<Shared<VariationData>>{});
          put_or_remove(r.variations, *variation, data ? std::optional(**data) : std::nullopt);
        } else {
          put_or_remove(r.variation_names, *variation, as(std::type_identity<Text>{}));
        }
        d->prune_rack();
        break;
      }
      default:
        break;
    }
  }
}

std::optional<Val> map_of(const Entity& entity, F f, const Text& key) {
  const auto num = [](const double* d) { return d ? std::optional<Val>(*d) : std::nullopt; };
  if (const auto* t = entity.as<Track>(); t && f == F::Sends) {
    return num(t->sends.get(id::TrackId(send_key(key))));
  }
  const warp::AudioTiming* timing = entity.as<AudioClip>() ? &entity.as<AudioClip>()->timing
                                    : entity.as<Take>()    ? &entity.as<Take>()->timing
                                                           : nullptr;
  if (timing && f == F::Timing) {
    const auto entry_id = utf8_of(key.units());
    if (!entry_id) return std::nullopt;
    const timing::TimingEntry* e = timing->entry(*entry_id);
    if (!e) return std::nullopt;
    return Val{share(*e)};
  }
  if (const auto* c = entity.as<MidiClip>()) {
    if (f == F::Trims) {
      if (!c->keys) return std::nullopt;
      auto it = c->keys->trims.find(key);
      if (it == c->keys->trims.end()) return std::nullopt;
      return Val{share(it->second)};
    }
    if (f == F::Rows) {
      const auto k = rows::RowFieldKey::of_key(key);
      const rows::Row* row = k ? c->rows.get(k->pitch) : nullptr;
      if (!row) return std::nullopt;
      switch (k->field) {
        case rows::RowField::Steps:
          return row->steps ? std::optional<Val>(static_cast<double>(*row->steps)) : std::nullopt;
        case rows::RowField::Rate:
          return row->rate ? std::optional<Val>(Str::from(rows::name(*row->rate))) : std::nullopt;
        case rows::RowField::Dir:
          return row->dir ? std::optional<Val>(Str::from(rows::name(*row->dir))) : std::nullopt;
        case rows::RowField::Swing:
          return row->swing ? std::optional<Val>(*row->swing) : std::nullopt;
      }
    }
    if (f == F::Line) {
      const auto step = line_index(key);
      const auto* e = step ? c->line.get(harmony::melody::LineStep{*step}) : nullptr;
      return e ? std::optional<Val>(*e) : std::nullopt;
    }
    return std::nullopt;
  }
  if (const auto* n = entity.as<Note>(); n && f == F::Locks) {
    const auto ref = ParamRef::parse(key);
    return ref ? num(n->locks.get(*ref)) : std::nullopt;
  }
  if (const auto* s = entity.as<Song>(); s && f == F::Overrides) {
    const auto target = EnvelopeTarget::parse(key);
    const bool* b = target ? s->overrides.get(*target) : nullptr;
    return b ? std::optional<Val>(*b) : std::nullopt;
  }
  if (const auto* d = entity.as<Device>()) {
    switch (f) {
      case F::Params:
        return num(d->params.get(key));
      case F::Maps: {
        const auto ref = ParamRef::parse(key);
        const Mapping* m = ref ? d->maps.get(*ref) : nullptr;
        return m ? std::optional<Val>(*m) : std::nullopt;
      }
      case F::Labels: {
        const auto slot = MacroSlot::of_key(key);
        const Text* t = slot ? d->labels.get(*slot) : nullptr;
        return t ? std::optional<Val>(*t) : std::nullopt;
      }
      case F::MacroKinds: {
        const auto slot = MacroSlot::of_key(key);
        const MacroKind* k = slot && d->rack ? d->rack->macro_kinds.get(*slot) : nullptr;
        return k ? std::optional<Val>(*k) : std::nullopt;
      }
      case F::Variations:
      case F::VariationNames: {
        const auto text_id = utf8_of(key.units());
        if (!text_id || !d->rack) return std::nullopt;
        const auto vid = id::VariationId::make(*text_id);
        if (f == F::Variations) {
          const VariationData* v = d->rack->variations.get(vid);
          return v ? std::optional<Val>(share(*v)) : std::nullopt;
        }
        const Text* t = d->rack->variation_names.get(vid);
        return t ? std::optional<Val>(*t) : std::nullopt;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<TimeKey> time_key(const Val& value) {
  if (const double* d = value.get<double>()) return TimeKey::plain(*d);
  if (const auto* k = value.get<Shared<TimeKey>>()) return **k;
  return std::nullopt;
}

Val time_val(const TimeKey& key) {
  if (key.is_plain()) return key.value;
  return Val{std::make_shared<TimeKey>(key)};
}

Val time_val(const std::optional<TimeKey>& key) { return key ? time_val(*key) : Val{}; }

Str send_key(const Text& key) { return Str::from(key.to_string_lossy()); }

Val Entity::get(Field field) const {
  return std::visit([field](const auto& e) { return get_of(e, field); }, v);
}

void Entity::set(Field field, const Val& value) {
  std::visit([&](auto& e) { set_of(e, field, value); }, v);
}

void Entity::set_map_entry(Field field, const Text& key, const std::optional<Val>& value) {
  set_map_of(*this, field, key, value);
}

std::optional<Val> Entity::map_entry(Field field, const Text& key) const {
  return map_of(*this, field, key);
}

}  // namespace velk::model::schema
