// Whole entity objects: the kind word, the id, the allowed keys and their
// format versions, then each kind's fields with their defaults.

#include "velk/model/decode/entity.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

#include "velk/base/assert.hpp"
#include "velk/base/sat_cast.hpp"
#include "velk/model/schema/fields.hpp"
#include "velk/model/schema/keys.hpp"

namespace velk::model::decode {

using schema::Entity;
using schema::Field;
using schema::Kind;
using schema::Val;

namespace {

// Absent: required.
using Default = std::optional<Val>;

// A record of the kind with its id set and every other member at its default.
template <class T, class Id>
T with_id(Id id) {
  T t{};
  t.id = std::move(id);
  return t;
}

// The field step: present, the value reader; absent, the default or a failure.
std::optional<Val> field_step(Dec& d, const Entries& e, Kind k, Field f, const Default& def) {
  const Json* v = find(e, schema::name(f));
  if (v) return field_value(d, k, f, *v);
  if (!def) return d.fail();
  return *def;
}

struct Step {
  Field field;
  Default def;
};

// Reads every step (all of them, whatever fails).
std::vector<std::optional<Val>> read_steps(Dec& d, const Entries& e, Kind k,
                                           std::span<const Step> steps) {
  std::vector<std::optional<Val>> out;
  out.reserve(steps.size());
  for (const Step& s : steps) out.push_back(field_step(d, e, k, s.field, s.def));
  return out;
}

// Applies the values; false when any is missing.
bool apply(Entity& ent, std::span<const Step> steps, const std::vector<std::optional<Val>>& vals) {
  bool ok = true;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!vals[i]) {
      ok = false;
      continue;
    }
    ent.set(steps[i].field, *vals[i]);
  }
  return ok;
}

constexpr std::string_view kKindWords[] = {"scene",         "track",   "audioClip", "midiClip",
                                           "note",          "device",  "take",      "midiOutput",
                                           "section",       "version", "slot",      "chain",
                                           "envelopePoint", "chord",   "locator"};
constexpr Kind kKinds[] = {Kind::Scene,         Kind::Track,   Kind::AudioClip, Kind::MidiClip,
                           Kind::Note,          Kind::Device,  Kind::Take,      Kind::MidiOutput,
                           Kind::Section,       Kind::Version, Kind::Slot,      Kind::Chain,
                           Kind::EnvelopePoint, Kind::Chord,   Kind::Locator};

std::vector<std::string_view> allowed_keys(Kind k, const Entries& e) {
  std::vector<std::string_view> keys = {"kind", "id"};
  switch (k) {
    case Kind::AudioClip:
      keys.push_back("source");
      break;
    case Kind::MidiClip:
      keys.insert(keys.end(), {"loop", "keys"});
      break;
    case Kind::Device:
      keys.push_back("processor");
      break;
    case Kind::Chain:
      keys.insert(keys.end(), {"rack", "parallel"});
      break;
    case Kind::EnvelopePoint: {
      keys.insert(keys.end(), {"owner", "target"});
      const Json* t = find(e, "target");
      const Text* tt = t ? t->as_text() : nullptr;
      if (tt && tt->is("param")) {
        keys.push_back("param");
      } else if (tt && tt->is("send")) {
        keys.insert(keys.end(), {"trackId", "to"});
      } else {
        keys.push_back("trackId");
      }
      break;
    }
    default:
      break;
  }
  for (Field f : schema::fields_of(k)) {
    if (f == Field::Cut || f == Field::PluginRole) continue;
    keys.push_back(schema::name(f));
  }
  return keys;
}

ShapeTest id_test(Kind k) {
  if (k == Kind::Song) return &is_song_id;
  if (k == Kind::Track) return &is_track_id;
  return &is_allocated;
}

// ---- simple kinds: read every step, then build and apply ----

// A record of the kind holding the id, every other member at its default; a
// track starts from the master track's record.
Entity base_of(Kind k, const Str& id) {
  Entity e = k == Kind::Track ? schema::master_track() : [k] {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      Entity out;
      ((static_cast<std::size_t>(k) == I ? (out.v.emplace<I>(), 0) : 0), ...);
      return out;
    }
    (std::make_index_sequence<schema::kKindCount>{});
  }();
  std::visit([&id](auto& x) { x.id = decltype(x.id)(id); }, e.v);
  return e;
}

// The steps of a kind with a field table: its fields in the kind's field
// order, map-valued fields left to map_fields.
struct CollectSteps {
  std::vector<Step> steps;
  template <class M, class P, class D>
  void operator()(Field f, M&&, P, D def) {
    if (!schema::is_map_field(f)) steps.push_back(Step{f, schema::table::default_val(def)});
  }
  template <class Tag, class M, class P, class D>
  void operator()(Tag, M&&, P, D) {}
};

template <class T>
std::vector<Step> table_steps() {
  CollectSteps c;
  T x{};
  schema::table::fields(c, x);
  constexpr Kind k = schema::kind_of<T>();
  std::ranges::stable_sort(c.steps, {}, [](const Step& s) {
    return schema::position(k, s.field).value_or(schema::kFieldCount);
  });
  return std::move(c.steps);
}

std::span<const Step> simple_steps(Kind k) {
  static const auto kSteps = []<std::size_t... I>(std::index_sequence<I...>) {
    std::array<std::vector<Step>, schema::kKindCount> out;
    (
        [&out] {
          using T = std::variant_alternative_t<I, schema::EntityVariant>;
          if constexpr (schema::table::tabled<T>) out[I] = table_steps<T>();
        }(),
        ...);
    return out;
  }
  (std::make_index_sequence<schema::kKindCount>{});
  return kSteps[static_cast<std::size_t>(k)];
}

// The steps of the fields of a kind in the order given, each with the default
// of its kind's table; a kind whose decoder reads its fields in an order of
// its own lists them so.
std::vector<Step> steps_in(Kind k, std::initializer_list<Field> order) {
  const auto all = simple_steps(k);
  std::vector<Step> out;
  out.reserve(order.size());
  for (Field f : order) {
    const auto it = std::ranges::find(all, f, &Step::field);
    VELK_ASSERT(it != all.end(), "the field {} is not in the table of {}", schema::name(f),
                schema::name(k));
    out.push_back(*it);
  }
  return out;
}

// The default of one field of a kind's table.
const Default& default_of(Kind k, Field f) {
  const auto all = simple_steps(k);
  const auto it = std::ranges::find(all, f, &Step::field);
  VELK_ASSERT(it != all.end(), "the field {} is not in the table of {}", schema::name(f),
              schema::name(k));
  return it->def;
}

std::optional<Entity> simple(Dec& d, Kind k, const Entries& e, const std::optional<Str>& id) {
  const auto steps = simple_steps(k);
  const auto vals = read_steps(d, e, k, steps);
  if (!id) return std::nullopt;
  Entity ent = base_of(k, *id);
  const bool maps_ok = map_fields(d, k, e, ent);
  const bool ok = apply(ent, steps, vals);
  if (!ok || !maps_ok) return std::nullopt;
  return ent;
}

// ---- devices and chains ----

std::optional<schema::Processor> processor(Dec& d, const Entries& e) {
  const Json* p = find(e, "processor");
  const Entries* pe = p ? p->as_object() : nullptr;
  if (!pe) return d.fail();
  static constexpr std::string_view kProcKinds[] = {"plugin", "builtin", "rack"};
  const auto k = d.kind(*pe, words(kProcKinds));
  if (!k) return std::nullopt;
  using P = schema::Processor;
  if (*k == 2) {
    d.since(5);
    static constexpr std::string_view kKeys[] = {"kind"};
    d.strict(*pe, words(kKeys));
    return P{P::Rack{}};
  }
  if (*k == 1) {
    static constexpr std::string_view kKeys[] = {"kind", "type"};
    d.strict(*pe, words(kKeys));
    const Json* t = find(*pe, "type");
    const Text* tt = t ? t->as_text() : nullptr;
    auto u = tt ? utf8_strict(*tt) : std::nullopt;
    auto b = u ? schema::Builtin_from_uid(*u) : std::nullopt;
    if (!b) return d.fail();
    static constexpr std::uint32_t kGates[] = {0, 0, 0, 0, 12, 29, 12, 12, 6, 19, 26, 27};
    if (kGates[static_cast<std::size_t>(*b)] != 0) d.since(kGates[static_cast<std::size_t>(*b)]);
    return P{P::BuiltinKind{*b}};
  }
  static constexpr std::string_view kKeys[] = {"kind", "format", "uid", "role"};
  d.strict(*pe, words(kKeys));
  std::optional<schema::PluginFormat> format;
  if (const Json* f = find(*pe, "format"); f && f->as_text()) {
    if (f->as_text()->is("vst3")) format = schema::PluginFormat::Vst3;
    if (f->as_text()->is("au")) format = schema::PluginFormat::Au;
  }
  if (!format) d.fail();
  auto uid = d.field(*pe, "uid", [](Dec& d, const Json& v) { return d.text(v, 200); });
  bool role_ok = true;
  std::optional<schema::PluginRole> role;
  if (const Json* r = find(*pe, "role")) {
    d.since(23);
    role = plugin_role(d, *r);
    role_ok = role.has_value();
  }
  if (!format || !uid || !role_ok) return std::nullopt;
  return P{P::Plugin{*format, std::move(*uid), role}};
}

std::optional<Entity> device(Dec& d, const Entries& e, const std::optional<Str>& id) {
  auto proc = processor(d, e);
  static const auto kSteps =
      steps_in(Kind::Device, {Field::TrackId, Field::Chain, Field::Order, Field::Name,
                              Field::Enabled, Field::State, Field::Sample, Field::MacroCount});
  const auto vals = read_steps(d, e, Kind::Device, kSteps);
  if (!id || !proc) return std::nullopt;
  Entity ent{with_id<schema::Device>(id::DeviceId(*id))};
  ent.as_mut<schema::Device>()->processor = *proc;
  const bool maps_ok = map_fields(d, Kind::Device, e, ent);
  const bool ok = apply(ent, kSteps, vals);
  if (!ok || !maps_ok) return std::nullopt;
  if (proc->builtin()) {
    for (const auto& [param, x] : ent.as<schema::Device>()->params) {
      if (proc->later_param(param)) {
        d.since(12);
        break;
      }
    }
  }
  return ent;
}

std::optional<Entity> chain(Dec& d, const Entries& e, const std::optional<Str>& id) {
  auto rack = d.field(e, "rack", &allocated);
  bool parallel = false;
  if (const Json* p = find(e, "parallel")) {
    d.since(21);
    auto b = d.boolean(*p);
    if (!b) return std::nullopt;
    parallel = *b;
  }
  const auto kSteps = simple_steps(Kind::Chain);
  const auto vals = read_steps(d, e, Kind::Chain, kSteps);
  if (!id || !rack) return std::nullopt;
  Entity ent{with_id<schema::Chain>(id::ChainId(*id))};
  ent.as_mut<schema::Chain>()->rack = id::DeviceId(*rack);
  ent.as_mut<schema::Chain>()->parallel = parallel;
  if (!apply(ent, kSteps, vals)) return std::nullopt;
  return ent;
}

// ---- clips ----

std::optional<schema::ImportedSource> source(Dec& d, const Json& v) {
  d.since(20);
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"hash", "name", "sampleRate", "bits", "channels"};
  d.strict(*e, words(kKeys));
  auto hash = d.field(*e, "hash", &content_hash);
  if (!hash) return std::nullopt;
  auto n = d.field(*e, "name", [](Dec& d, const Json& v) { return d.text(v, 255); });
  if (!n) return std::nullopt;
  auto rate = d.field(*e, "sampleRate", &duration);
  if (!rate) return std::nullopt;
  auto bits = d.field(*e, "bits", [](Dec& d, const Json& v) { return int_in(d, v, 1, 64); });
  if (!bits) return std::nullopt;
  auto ch = d.field(*e, "channels", [](Dec& d, const Json& v) { return int_in(d, v, 1, 256); });
  if (!ch) return std::nullopt;
  return schema::ImportedSource{std::move(*hash), std::move(*n), *rate,
                                sat_cast<std::uint16_t>(*bits), sat_cast<std::uint16_t>(*ch)};
}

std::optional<Entity> audio_clip(Dec& d, const Entries& e, const std::optional<Str>& id) {
  const Kind k = Kind::AudioClip;
  static const auto kFirst = steps_in(
      k, {Field::TrackId, Field::Placement, Field::Name, Field::Length, Field::Audio, Field::Take});
  const auto first = read_steps(d, e, k, kFirst);
  for (const auto& v : first) {
    if (!v) return std::nullopt;
  }
  // From here the read stops at the first member that gives nothing.
  std::optional<schema::ImportedSource> src;
  if (const Json* s = find(e, "source")) {
    src = source(d, *s);
    if (!src) return std::nullopt;
  }
  static const auto kRest = steps_in(
      k, {Field::GainDb, Field::WarpEnabled, Field::Warp, Field::LoopOn, Field::WarpMode,
          Field::FadeIn, Field::FadeOut, Field::FadeInSkew, Field::FadeInSlope, Field::FadeOutSkew,
          Field::FadeOutSlope, Field::AutoFadeIn, Field::AutoFadeOut, Field::EndKey,
          Field::CrossfadeFrom, Field::Transpose, Field::Detune, Field::Reversed});
  std::vector<Val> rest;
  for (std::size_t i = 0; i < kRest.size(); ++i) {
    if (i == 1 && !id) return std::nullopt;  // the id is checked after the gain
    auto v = field_step(d, e, k, kRest[i].field, kRest[i].def);
    if (!v) return std::nullopt;
    // The fades must be numbers.
    if (i >= 5 && i <= 10 && !v->get<double>()) return std::nullopt;
    rest.push_back(std::move(*v));
  }
  Entity ent{with_id<schema::AudioClip>(id::ClipId(*id))};
  auto* c = ent.as_mut<schema::AudioClip>();
  c->source = std::move(src);
  const Shared<warp::Warp>* w = rest[2].get<Shared<warp::Warp>>();
  const bool* on = rest[1].get<bool>();
  c->timing = warp::AudioTiming::make(on && *on, w ? *w : nullptr);
  for (std::size_t i = 0; i < kRest.size(); ++i) ent.set(kRest[i].field, rest[i]);
  ent.set(Field::Placement, *first[1]);
  ent.set(Field::Audio, *first[4]);
  const bool maps_ok = map_fields(d, k, e, ent);
  ent.set(Field::TrackId, *first[0]);
  ent.set(Field::Name, *first[2]);
  ent.set(Field::Length, *first[3]);
  auto enabled = field_step(d, e, k, Field::Enabled, default_of(k, Field::Enabled));
  if (!enabled) return std::nullopt;
  ent.set(Field::Enabled, *enabled);
  ent.set(Field::Take, *first[5]);
  if (!maps_ok) return std::nullopt;
  return ent;
}

// The loop of a MIDI clip: absent, null, a loop or a failure.
struct LoopRead {
  bool failed = false;
  std::optional<clip_loop::ClipLoop> loop;
};

LoopRead midi_loop(Dec& d, const Entries& e) {
  const Json* v = find(e, "loop");
  if (!v || v->is_null()) return {};
  const Entries* le = d.object(*v);
  if (!le) return {true, std::nullopt};
  static constexpr std::string_view kKeys[] = {"on", "start", "end"};
  d.strict(*le, words(kKeys));
  const Json* on = find(*le, "on");
  if (!on || !on->as_bool()) {
    d.fail();
    return {true, std::nullopt};
  }
  auto start = d.field(*le, "start", &signed_);
  if (!start) return {true, std::nullopt};
  auto end = d.field(*le, "end", &signed_);
  if (!end) return {true, std::nullopt};
  if (*end - *start < 0.249999999) {
    d.soft();
    return {true, std::nullopt};
  }
  return {false, clip_loop::ClipLoop{*on->as_bool(), *start, *end}};
}

std::optional<Entity> midi_clip(Dec& d, const Entries& e, const std::optional<Str>& id) {
  const Kind k = Kind::MidiClip;
  static const auto kFirst =
      steps_in(k, {Field::TrackId, Field::Placement, Field::Name, Field::Length, Field::Offset,
                   Field::Arp, Field::Fill, Field::Rhythm});
  const auto first = read_steps(d, e, k, kFirst);
  for (const auto& v : first) {
    if (!v) return std::nullopt;
  }
  if (!id) return std::nullopt;
  Entity ent{with_id<schema::MidiClip>(id::ClipId(*id))};
  ent.set(Field::Placement, *first[1]);
  const bool maps_ok = map_fields(d, k, e, ent);
  for (std::size_t i : {0u, 2u, 3u}) ent.set(kFirst[i].field, *first[i]);
  auto enabled = field_step(d, e, k, Field::Enabled, default_of(k, Field::Enabled));
  if (!enabled) return std::nullopt;
  ent.set(Field::Enabled, *enabled);
  // An absent fill leaves the clip without one, which plays as fill off.
  for (std::size_t i : {4u, 5u, 6u, 7u}) {
    if (!first[i]->is_null() || kFirst[i].field != Field::Fill) ent.set(kFirst[i].field, *first[i]);
  }
  for (Field f : {Field::Grid, Field::Origin}) {
    auto v = field_step(d, e, k, f, default_of(k, f));
    if (!v) return std::nullopt;
    ent.set(f, *v);
  }
  const LoopRead loop = midi_loop(d, e);
  if (loop.failed) return std::nullopt;
  if (loop.loop) {
    ent.set(Field::LoopOn, Val{loop.loop->on});
    ent.set(Field::LoopStart, Val{loop.loop->start});
    ent.set(Field::LoopEnd, Val{loop.loop->end});
  }
  auto keys = clip_keys_member(d, e);
  if (!keys) return std::nullopt;
  auto* c = ent.as_mut<schema::MidiClip>();
  if (*keys) c->set_keys(std::move(**keys));
  if (c->length <= 0) d.fail();
  if (!maps_ok) return std::nullopt;
  return ent;
}

// ---- arrangement entities ----

std::optional<Entity> envelope_point(Dec& d, const Entries& e, const std::optional<Str>& id) {
  const Json* owner = find(e, "owner");
  if (!owner || !owner->as_text() || !owner->as_text()->is("arrangement")) return d.fail();
  const Json* target = find(e, "target");
  const Text* tt = target ? target->as_text() : nullptr;
  if (!tt) return d.fail();
  using T = schema::EnvelopeTarget;
  std::optional<T> t;
  auto track = [&](std::string_view key) { return d.field(e, key, &track_id); };
  if (tt->is("trackVolume")) {
    if (auto tr = track("trackId")) t = T{T::TrackVolume{id::TrackId(*tr)}};
  } else if (tt->is("trackPan")) {
    d.since(35);
    if (auto tr = track("trackId")) t = T{T::TrackPan{id::TrackId(*tr)}};
  } else if (tt->is("trackPanLeft")) {
    d.since(35);
    if (auto tr = track("trackId")) t = T{T::TrackPanLeft{id::TrackId(*tr)}};
  } else if (tt->is("trackPanRight")) {
    d.since(35);
    if (auto tr = track("trackId")) t = T{T::TrackPanRight{id::TrackId(*tr)}};
  } else if (tt->is("send")) {
    d.since(35);
    auto from = track("trackId");
    if (!from) return std::nullopt;
    if (auto to = track("to")) t = T{T::Send{id::TrackId(*from), id::TrackId(*to)}};
  } else if (tt->is("param")) {
    d.since(35);
    const Json* p = find(e, "param");
    const Text* pt = p ? p->as_text() : nullptr;
    if (!pt) return d.fail();
    auto ref = schema::ParamRef::parse(*pt);
    if (!ref) return d.fail();
    t = T{T::Param{std::move(*ref)}};
  } else {
    return d.fail();
  }
  if (!t) return std::nullopt;
  if (!id) return std::nullopt;
  auto b = d.field(e, "beat", &beat);
  if (!b) return std::nullopt;
  auto v = d.field(e, "value", &param_value);
  if (!v) return std::nullopt;
  return Entity{schema::EnvelopePoint{
      id::PointId(*id), schema::EnvelopeAddress{schema::EnvelopeAddress::Arrangement{*t}}, *b, *v}};
}

std::optional<Entity> chord_entity(Dec& d, const Entries& e, const std::optional<Str>& id) {
  const auto kSteps = simple_steps(Kind::Chord);
  const auto vals = read_steps(d, e, Kind::Chord, kSteps);
  const auto* spec = vals[0] ? vals[0]->get<Shared<harmony::chord::ChordSpec>>() : nullptr;
  if (!spec || !id) return std::nullopt;
  Entity ent{with_id<schema::Chord>(*id)};
  ent.as_mut<schema::Chord>()->spec = **spec;
  if (!apply(ent, kSteps.subspan(1), {vals[1], vals[2]})) return std::nullopt;
  return ent;
}

std::optional<Entity> locator(Dec& d, const Entries& e, const std::optional<Str>& id) {
  if (!id) return std::nullopt;
  auto b = d.field(e, "beat", &beat);
  if (!b) return std::nullopt;
  auto n = d.field(e, "name", &name);
  if (!n) return std::nullopt;
  return Entity{schema::Locator{id::LocatorId(*id), *b, std::move(*n)}};
}

}  // namespace

bool map_fields(Dec& d, Kind k, const Entries& e, Entity& ent) {
  bool ok = true;
  for (Field f : schema::fields_of(k)) {
    if (!schema::is_map_field(f)) continue;
    const Json* v = find(e, schema::name(f));
    if (!v) continue;
    auto m = map_entries(d, k, f, *v, false);
    if (!m) {
      ok = false;
      continue;
    }
    for (const auto& [key, val] : *m) ent.set_map_entry(f, key, val);
  }
  return ok;
}

std::optional<Entity> entity(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  const auto ki = d.kind(*e, words(kKindWords));
  if (!ki) return std::nullopt;
  const Kind k = kKinds[*ki];
  if (k == Kind::MidiClip && d.version && *d.version < 40 &&
      (find(*e, "loop") || find(*e, "keys"))) {
    d.soft();
  }
  const auto keys = allowed_keys(k, *e);
  d.strict(*e, std::span<const std::string_view>(keys));
  d.known_fields(k, *e);
  std::optional<Str> id;
  if (const Json* iv = find(*e, "id")) {
    id = d.pattern(*iv, id_test(k));
  } else {
    d.fail();
  }
  switch (k) {
    case Kind::AudioClip:
      return audio_clip(d, *e, id);
    case Kind::MidiClip:
      return midi_clip(d, *e, id);
    case Kind::Device:
      return device(d, *e, id);
    case Kind::Chain:
      return chain(d, *e, id);
    case Kind::EnvelopePoint:
      return envelope_point(d, *e, id);
    case Kind::Chord:
      return chord_entity(d, *e, id);
    case Kind::Locator:
      return locator(d, *e, id);
    default:
      return simple(d, k, *e, id);
  }
}

std::optional<Entity> project_entity(const Json& v) {
  Dec d;
  std::optional<Entity> out;
  const Entries* e = v.as_object();
  const Json* kind = e ? find(*e, "kind") : nullptr;
  if (kind && kind->as_text() && kind->as_text()->is("song")) {
    const auto keys = allowed_keys(Kind::Song, *e);
    d.strict(*e, std::span<const std::string_view>(keys));
    const Json* id = find(*e, "id");
    if (!id || !id->as_text() || !id->as_text()->is("song")) return std::nullopt;
    Entity song{schema::Song{}};
    bool ok = true;
    // The required fields, then the others; a null value of those is refused.
    const auto steps = simple_steps(Kind::Song);
    for (const Step& step : steps) {
      if (step.def) continue;
      const Field f = step.field;
      const Json* fv = find(*e, schema::name(f));
      if (!fv) {
        d.fail();
        ok = false;
        continue;
      }
      auto val = field_value(d, Kind::Song, f, *fv);
      if (!val) {
        ok = false;
        continue;
      }
      song.set(f, *val);
    }
    for (const Step& step : steps) {
      if (!step.def) continue;
      const Field f = step.field;
      const Json* fv = find(*e, schema::name(f));
      if (!fv) continue;
      if (fv->is_null()) {
        d.soft();
        ok = false;
        continue;
      }
      auto val = field_value(d, Kind::Song, f, *fv);
      if (!val) {
        ok = false;
        continue;
      }
      song.set(f, *val);
    }
    if (find(*e, "overrides")) d.since(38);
    if (!map_fields(d, Kind::Song, *e, song)) ok = false;
    if (ok) out = std::move(song);
  } else {
    out = entity(d, v);
  }
  if (d.any_issue()) return std::nullopt;
  return out;
}

}  // namespace velk::model::decode
