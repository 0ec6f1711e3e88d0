// Map-valued fields read entry by entry, each map with its own key test and
// value reader; in a patch a null value removes its entry.

#include "velk/base/sat_cast.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/schema/keys.hpp"

namespace velk::model::decode {

using schema::Field;
using schema::Kind;
using schema::Val;

namespace {

using KeyTest = bool (*)(const Text&);
using ValueReader = std::optional<Val> (*)(Dec&, const Json&, const Text& key);

bool allocated_key(const Text& k) {
  auto s = utf8_strict(k);
  return s && is_allocated(*s);
}
bool track_key(const Text& k) {
  auto s = utf8_strict(k);
  return s && is_track_id(*s);
}
bool row_key(const Text& k) { return rows::RowFieldKey::of_key(k).has_value(); }
bool param_ref_key(const Text& k) { return schema::ParamRef::parse(k).has_value(); }
bool target_key(const Text& k) { return schema::EnvelopeTarget::parse(k).has_value(); }
bool macro_key(const Text& k) { return schema::MacroSlot::of_key(k).has_value(); }
bool param_name_key(const Text& k) {
  const std::size_t n = chars(k);
  return n >= 1 && n <= 200;
}
bool line_key(const Text& k) {
  const std::u16string_view u = k.units();
  if (u.empty() || u.size() > 10) return false;
  if (u.size() > 1 && u[0] == u'0') return false;
  std::uint64_t n = 0;
  for (char16_t c : u) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - u'0');
  }
  return n < 8192;
}

std::optional<Val> send_level(Dec& d, const Json& v, const Text&) {
  auto x = d.number(v);
  if (!x) return std::nullopt;
  d.range(*x, 0, 2);
  return Val{*x};
}
std::optional<Val> timing_value(Dec& d, const Json& v, const Text&) {
  auto e = timing_entry(d, v);
  if (!e) return std::nullopt;
  return Val{Shared<timing::TimingEntry>(std::make_shared<timing::TimingEntry>(std::move(*e)))};
}
std::optional<Val> trim_value(Dec& d, const Json& v, const Text&) {
  auto t = trim(d, v);
  if (!t) return std::nullopt;
  return Val{Shared<clip_keys::Trim>(std::make_shared<clip_keys::Trim>(std::move(*t)))};
}
std::optional<Val> row_value(Dec& d, const Json& v, const Text& key) {
  return row_field_value(d, rows::RowFieldKey::of_key(key)->field, v);
}
std::optional<Val> line_value(Dec& d, const Json& v, const Text&) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"pitch", "length"};
  d.strict(*e, words(kKeys));
  auto pitch = d.field(*e, "pitch", [](Dec& d, const Json& v) { return int_in(d, v, 0, 127); });
  auto length = d.optional(*e, "length", [](Dec& d, const Json& v) { return int_in(d, v, 1, 64); });
  if (!pitch || !length) return std::nullopt;
  harmony::melody::LineEntry entry{sat_cast<std::uint8_t>(*pitch), std::nullopt};
  if (*length) entry.length = sat_cast<std::uint8_t>(**length);
  return Val{entry};
}
std::optional<Val> param_number(Dec& d, const Json& v, const Text&) {
  auto x = param_value(d, v);
  if (!x) return std::nullopt;
  return Val{*x};
}
std::optional<Val> override_value(Dec& d, const Json& v, const Text&) {
  const bool* b = v.as_bool();
  if (!b || !*b) return d.fail();
  return Val{true};
}
std::optional<Val> mapping_value(Dec& d, const Json& v, const Text&) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"macro", "min", "max"};
  d.strict(*e, words(kKeys));
  auto macro = d.field(*e, "macro", [](Dec& d, const Json& v) { return int_in(d, v, 1, 16); });
  auto min = d.field(*e, "min", &param_value);
  auto max = d.field(*e, "max", &param_value);
  if (!macro || !min || !max || *macro < 1 || *macro > 16) return std::nullopt;
  return Val{schema::Mapping{static_cast<std::uint8_t>(*macro), *min, *max}};
}
std::optional<Val> label_value(Dec& d, const Json& v, const Text&) {
  auto n = name(d, v);
  if (!n) return std::nullopt;
  if (n->empty()) d.soft();
  return Val{std::move(*n)};
}
std::optional<Val> macro_kind_value(Dec& d, const Json& v, const Text&) {
  if (const Text* t = v.as_text()) {
    if (t->is("knob")) return Val{schema::MacroKind::Knob};
    if (t->is("button")) return Val{schema::MacroKind::Button};
  }
  return d.fail();
}
std::optional<Val> variation_value(Dec& d, const Json& v, const Text&) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"order", "values"};
  d.strict(*e, words(kKeys));
  auto order = d.field(*e, "order", &order_key);
  bool ok = true;
  json::JsMap<schema::MacroSlot, double> values;
  const Json* vj = find(*e, "values");
  const Entries* ve = vj ? vj->as_object() : nullptr;
  if (!ve) {
    d.fail();
    ok = false;
  } else {
    for (const auto& [k, x] : *ve) {
      auto slot = schema::MacroSlot::of_key(k);
      if (!slot) {
        d.fail();
        ok = false;
        continue;
      }
      auto n = param_value(d, x);
      if (!n) {
        ok = false;
        continue;
      }
      values.insert(*slot, *n);
    }
  }
  if (!order || !ok) return std::nullopt;
  return Val{Shared<schema::VariationData>(
      std::make_shared<schema::VariationData>(schema::VariationData{*order, std::move(values)}))};
}

struct Codec {
  KeyTest key;
  ValueReader value;
};

std::optional<Codec> map_codec(Kind k, Field f) {
  switch (f) {
    case Field::Sends:
      if (k == Kind::Track) return Codec{&track_key, &send_level};
      break;
    case Field::Timing:
      if (k == Kind::AudioClip || k == Kind::Take) return Codec{&allocated_key, &timing_value};
      break;
    case Field::Trims:
      if (k == Kind::MidiClip) return Codec{&allocated_key, &trim_value};
      break;
    case Field::Rows:
      if (k == Kind::MidiClip) return Codec{&row_key, &row_value};
      break;
    case Field::Line:
      if (k == Kind::MidiClip) return Codec{&line_key, &line_value};
      break;
    case Field::Locks:
      if (k == Kind::Note) return Codec{&param_ref_key, &param_number};
      break;
    case Field::Overrides:
      if (k == Kind::Song) return Codec{&target_key, &override_value};
      break;
    case Field::Params:
      if (k == Kind::Device) return Codec{&param_name_key, &param_number};
      break;
    case Field::Maps:
      if (k == Kind::Device) return Codec{&param_ref_key, &mapping_value};
      break;
    case Field::Labels:
      if (k == Kind::Device) return Codec{&macro_key, &label_value};
      break;
    case Field::MacroKinds:
      if (k == Kind::Device) return Codec{&macro_key, &macro_kind_value};
      break;
    case Field::Variations:
      if (k == Kind::Device) return Codec{&allocated_key, &variation_value};
      break;
    case Field::VariationNames:
      if (k == Kind::Device) return Codec{&allocated_key, &label_value};
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Val> row_field_value(Dec& d, rows::RowField f, const Json& v) {
  switch (f) {
    case rows::RowField::Steps: {
      auto x = int_in(d, v, 1, 128);
      if (!x) return std::nullopt;
      return Val{*x};
    }
    case rows::RowField::Rate: {
      const Text* t = v.as_text();
      auto s = t ? utf8_strict(*t) : std::nullopt;
      auto r = s ? rows::RowRate_from_name(*s) : std::nullopt;
      if (!r) return d.fail();
      return Val{Str::from(rows::name(*r))};
    }
    case rows::RowField::Dir: {
      const Text* t = v.as_text();
      if (t) {
        for (std::string_view w : rows::kRowDirNames) {
          if (t->is(w)) return Val{Str::from(w)};
        }
      }
      return d.fail();
    }
    case rows::RowField::Swing: {
      auto x = swing(d, v);
      if (!x) return std::nullopt;
      return Val{*x};
    }
  }
  return d.fail();
}

std::optional<schema::PatchMap> map_entries(Dec& d, Kind k, Field f, const Json& v,
                                            bool patch_mode) {
  const auto codec = map_codec(k, f);
  if (!codec) return d.fail();
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  schema::PatchMap out;
  bool ok = true;
  for (const auto& [key, value] : *e) {
    if (!codec->key(key)) {
      d.fail();
      ok = false;
      continue;
    }
    if (patch_mode && value.is_null()) {
      out.insert(key, std::nullopt);
      continue;
    }
    auto val = codec->value(d, value, key);
    if (!val) {
      ok = false;
      continue;
    }
    out.insert(key, std::move(*val));
  }
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace velk::model::decode
