// Operations of an edit: add, remove, restore, cut and the patch of one
// entity's fields.

#include "velk/model/decode/op.hpp"

#include "velk/model/decode/entity.hpp"

namespace velk::model::decode {

using schema::Field;
using schema::Kind;

namespace {

constexpr std::string_view kTargetWords[] = {"scene",         "track",   "audioClip", "midiClip",
                                             "note",          "device",  "take",      "midiOutput",
                                             "section",       "version", "slot",      "chain",
                                             "envelopePoint", "chord",   "locator"};
constexpr Kind kTargetKinds[] = {
    Kind::Scene,  Kind::Track, Kind::AudioClip,     Kind::MidiClip, Kind::Note,
    Kind::Device, Kind::Take,  Kind::MidiOutput,    Kind::Section,  Kind::Version,
    Kind::Slot,   Kind::Chain, Kind::EnvelopePoint, Kind::Chord,    Kind::Locator};

constexpr std::string_view kOpWords[] = {
    "add",       "remove",        "restore",           "cut",         "scene.set",
    "track.set", "audioClip.set", "midiClip.set",      "note.set",    "device.set",
    "take.set",  "song.set",      "midiOutput.set",    "section.set", "version.set",
    "slot.set",  "chain.set",     "envelopePoint.set", "chord.set",   "locator.set"};

ShapeTest id_test(Kind k) {
  if (k == Kind::Song) return &is_song_id;
  if (k == Kind::Track) return &is_track_id;
  return &is_allocated;
}

std::optional<schema::Op> patch_op(Dec& d, const Entries& e, Kind k) {
  static constexpr std::string_view kKeys[] = {"kind", "id", "patch"};
  d.strict(e, words(kKeys));
  std::optional<Str> id;
  if (const Json* iv = find(e, "id")) {
    id = d.pattern(*iv, id_test(k));
  } else {
    d.fail();
  }
  const Json* pv = find(e, "patch");
  const Entries* pe = pv ? pv->as_object() : nullptr;
  if (!pe) {
    d.fail();
    return std::nullopt;
  }
  const auto fields = schema::fields_of(k);
  std::vector<std::string_view> names;
  names.reserve(fields.size());
  for (Field f : fields) names.push_back(schema::name(f));
  d.strict(*pe, std::span<const std::string_view>(names));
  d.known_fields(k, *pe);
  const std::size_t start = d.issues.size();
  schema::Patch patch;
  bool ok = true;
  for (Field f : fields) {
    const Json* v = find(*pe, schema::name(f));
    if (!v) continue;
    if (schema::is_map_field(f)) {
      auto m = map_entries(d, k, f, *v, true);
      if (!m) {
        ok = false;
        continue;
      }
      patch.set(k, f, schema::PatchValue{std::move(*m)});
    } else {
      auto val = field_value(d, k, f, *v);
      if (!val) {
        ok = false;
        continue;
      }
      patch.set(k, f, schema::PatchValue{std::move(*val)});
    }
  }
  if (pe->empty() && !d.aborted_since(start)) d.rule();
  if (!ok || !id) return std::nullopt;
  return schema::Op{schema::Op::Patch{k, std::move(*id), std::move(patch)}};
}

}  // namespace

std::optional<schema::Target> target(Dec& d, const Entries& e) {
  const Json* t = find(e, "target");
  const Entries* te = t ? t->as_object() : nullptr;
  if (!te) return d.fail();
  const auto ki = d.kind(*te, words(kTargetWords));
  if (!ki) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"kind", "id"};
  d.strict(*te, words(kKeys));
  const Kind k = kTargetKinds[*ki];
  if (k == Kind::Chain || k == Kind::EnvelopePoint || k == Kind::Chord || k == Kind::Locator) {
    d.since(schema::kind_version(k));
  }
  const Json* iv = find(*te, "id");
  if (!iv) return d.fail();
  auto id = d.pattern(*iv, id_test(k));
  if (!id) return std::nullopt;
  return schema::Target{k, std::move(*id)};
}

std::optional<schema::Op> op(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  const auto k = d.kind(*e, words(kOpWords));
  if (!k) return std::nullopt;
  switch (*k) {
    case 0: {
      static constexpr std::string_view kKeys[] = {"kind", "entity"};
      d.strict(*e, words(kKeys));
      const Json* ev = find(*e, "entity");
      if (!ev) return d.fail();
      auto ent = entity(d, *ev);
      if (!ent) return std::nullopt;
      return schema::Op::add(std::move(*ent));
    }
    case 1:
    case 2: {
      static constexpr std::string_view kKeys[] = {"kind", "target"};
      d.strict(*e, words(kKeys));
      auto t = target(d, *e);
      if (!t) return std::nullopt;
      if (*k == 1) return schema::Op{schema::Op::Remove{std::move(*t)}};
      return schema::Op{schema::Op::Restore{std::move(*t)}};
    }
    case 3: {
      static constexpr std::string_view kKeys[] = {"kind", "target", "from"};
      d.strict(*e, words(kKeys));
      d.since(41);
      auto t = target(d, *e);
      const Json* fv = find(*e, "from");
      const Json::Array* fa = fv ? fv->as_array() : nullptr;
      if (!fa) {
        d.fail();
        return std::nullopt;
      }
      auto from = list(d, *fa, &allocated);
      if (!t || !from) return std::nullopt;
      if ((t->kind != Kind::AudioClip && t->kind != Kind::MidiClip) || from->empty()) d.rule();
      return schema::Op{schema::Op::Cut{std::move(*t), std::move(*from)}};
    }
    default:
      return patch_op(d, *e, static_cast<Kind>(*k - 4));
  }
}

std::optional<std::vector<schema::Op>> ops(Dec& d, const Json& v) { return nonempty(d, v, &op); }

}  // namespace velk::model::decode
