// Nested specs of entities: placements, audio, clip keys, warps, plug-in
// states, samples, harmony specs, trig conditions, repeats, key ranges, clip
// fills and track types.

#include <cmath>

#include "velk/base/sat_cast.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/harmony/chord_pitches.hpp"

namespace velk::model::decode {

namespace chord = harmony::chord;
namespace arpn = harmony::arp;

namespace {

// A whole number stored unsigned: negative a soft issue (stored as 0), above
// 2^32 - 1 a soft issue.
std::optional<std::uint64_t> frame_number(Dec& d, const Json& v) {
  auto x = d.int_(v);
  if (!x) return std::nullopt;
  if (*x < 0) d.soft();
  if (*x > 4294967295.0) d.soft();
  return sat_cast<std::uint64_t>(*x);
}

template <std::size_t N>
std::optional<std::size_t> word_of(const Json& v, const std::string_view (&ws)[N]) {
  if (const Text* t = v.as_text()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (t->is(ws[i])) return i;
    }
  }
  return std::nullopt;
}

}  // namespace

// ---- placements and audio ----

std::optional<double> clip_placement(Dec& d, const Json& v) { return signed_(d, v); }

std::optional<schema::Placement> placement_from(Dec& d, const Json& v, StartReader start) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKinds[] = {"arrangement", "session", "version"};
  const auto kind = d.kind(*e, words(kKinds));
  if (!kind) return std::nullopt;
  auto read_start = [&]() -> std::optional<double> {
    const Json* s = find(*e, "start");
    if (!s) return d.fail();
    return start(d, *s);
  };
  if (*kind == 0) {
    static constexpr std::string_view kKeys[] = {"kind", "start"};
    d.strict(*e, words(kKeys));
    auto s = read_start();
    if (!s) return std::nullopt;
    return schema::Placement{schema::Placement::Arrangement{*s}};
  }
  if (*kind == 1) {
    static constexpr std::string_view kKeys[] = {"kind", "sceneId"};
    d.strict(*e, words(kKeys));
    auto scene = d.field(*e, "sceneId", &allocated);
    if (!scene) return std::nullopt;
    return schema::Placement{schema::Placement::Session{id::SceneId(std::move(*scene))}};
  }
  static constexpr std::string_view kKeys[] = {"kind", "versionId", "start"};
  d.strict(*e, words(kKeys));
  auto ver = d.field(*e, "versionId", &allocated);
  auto s = read_start();
  if (!ver || !s) return std::nullopt;
  return schema::Placement{schema::Placement::Version{id::VersionId(std::move(*ver)), *s}};
}

std::optional<schema::Audio> audio(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"hash", "offset", "frames", "rate"};
  d.strict(*e, words(kKeys));
  auto hash = d.field(*e, "hash", &content_hash);
  auto whole = [](Dec& d, const Json& v) -> std::optional<std::uint64_t> {
    auto x = d.int_(v);
    if (!x) return std::nullopt;
    if (*x < 0) d.soft();
    return sat_cast<std::uint64_t>(*x);
  };
  auto offset = d.field(*e, "offset", whole);
  bool size_ok = true;
  std::optional<schema::AudioSize> size;
  if (find(*e, "frames") || find(*e, "rate")) {
    d.since(36);
    auto frames = d.field(*e, "frames", whole);
    auto rate = d.field(*e, "rate", [](Dec& d, const Json& v) {
      auto x = d.number(v);
      if (x && !(*x > 0)) d.soft();
      return x;
    });
    if (frames && rate) {
      size = schema::AudioSize{*frames, *rate};
    } else {
      size_ok = false;
    }
  }
  if (!hash || !offset || !size_ok) return std::nullopt;
  return schema::Audio{std::move(*hash), *offset, size};
}

// ---- clip keys ----

std::optional<clip_keys::TimeKey> time_key_of(Dec& d, const Json& v) {
  if (const double* n = v.as_number()) {
    if (!std::isfinite(*n)) return d.fail();
    return clip_keys::TimeKey::plain(*n);
  }
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"beat", "over", "at"};
  d.strict(*e, words(kKeys));
  auto b = d.field(*e, "beat", [](Dec& d, const Json& v) { return d.number(v); });
  bool ok = b.has_value();
  Shared<std::vector<Text>> over;
  if (const Json* o = find(*e, "over")) {
    auto l = nonempty(d, *o, [](Dec& d, const Json& v) -> std::optional<Text> {
      auto s = d.pattern(v, &is_allocated);
      if (!s) return std::nullopt;
      return v.as_text() && !has_lone_surrogate(*v.as_text()) ? *v.as_text() : Text::from(*s);
    });
    if (l) {
      over = std::make_shared<const std::vector<Text>>(std::move(*l));
    } else {
      ok = false;
    }
  }
  std::optional<Str> at;
  if (const Json* a = find(*e, "at")) {
    at = change_id(d, *a);
    if (!at) ok = false;
  }
  if (!ok) return std::nullopt;
  return clip_keys::TimeKey{*b, std::move(over), std::move(at)};
}

std::optional<schema::Val> time_key(Dec& d, const Json& v) {
  if (const double* n = v.as_number()) {
    if (!std::isfinite(*n)) return d.fail();
    return schema::Val{*n};
  }
  auto k = time_key_of(d, v);
  if (!k) return std::nullopt;
  return schema::Val{Shared<clip_keys::TimeKey>(std::make_shared<clip_keys::TimeKey>(*k))};
}

std::optional<clip_keys::Trim> trim(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"edge", "delta", "advance", "at"};
  d.strict(*e, words(kKeys));
  static constexpr std::string_view kEdges[] = {"start", "end"};
  auto edge = d.field(*e, "edge", [](Dec& d, const Json& v) -> std::optional<bool> {
    auto w = word_of(v, kEdges);
    if (!w) return d.fail();
    return *w == 0;
  });
  auto delta = d.field(*e, "delta", [](Dec& d, const Json& v) { return d.number(v); });
  auto advance = d.optional(*e, "advance", [](Dec& d, const Json& v) { return d.number(v); });
  auto at = d.optional(*e, "at", &change_id);
  if (!edge || !delta || !advance || !at) return std::nullopt;
  return clip_keys::Trim{*edge, *delta, advance->value_or(0), std::move(*at)};
}

std::optional<clip_keys::ClipKeys> clip_keys(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {
      "start", "span", "end", "placement", "loopOn", "loopStart", "loopEnd", "grid", "trims"};
  d.strict(*e, words(kKeys));
  auto start = d.field(*e, "start", &time_key_of);
  auto span = d.field(*e, "span", &time_key_of);
  auto end = d.optional(*e, "end", &time_key_of);
  auto place = d.field(*e, "placement",
                       [](Dec& d, const Json& v) { return placement_from(d, v, &clip_placement); });
  auto loop_on = d.optional(*e, "loopOn", [](Dec& d, const Json& v) { return d.boolean(v); });
  auto loop_start = d.optional(*e, "loopStart", &time_key_of);
  auto loop_end = d.optional(*e, "loopEnd", &time_key_of);
  auto grid = d.optional(*e, "grid", [](Dec& d, const Json& v) { return d.number(v); });
  bool trims_ok = true;
  std::map<Text, clip_keys::Trim> trims;
  if (const Json* t = find(*e, "trims")) {
    const Entries* te = d.object(*t);
    if (!te) {
      trims_ok = false;
    } else {
      for (const auto& [k, tv] : *te) {
        const auto key = utf8_strict(k);
        if (!key || !is_allocated(*key)) {
          d.fail();
          trims_ok = false;
          continue;
        }
        auto tr = trim(d, tv);
        if (!tr) {
          trims_ok = false;
          continue;
        }
        trims.insert_or_assign(k, std::move(*tr));
      }
    }
  }
  if (!start || !span || !end || !place || !loop_on || !loop_start || !loop_end || !grid ||
      !trims_ok) {
    return std::nullopt;
  }
  clip_keys::ClipKeys keys;
  keys.placement = std::move(*place);
  keys.start = std::move(*start);
  keys.span = std::move(*span);
  keys.end = std::move(*end);
  keys.loop_on = *loop_on;
  keys.loop_start = std::move(*loop_start);
  keys.loop_end = std::move(*loop_end);
  keys.grid = grid->value_or(0);
  keys.trims = std::move(trims);
  return keys;
}

std::optional<std::optional<clip_keys::ClipKeys>> clip_keys_member(Dec& d, const Entries& e) {
  return d.optional(e, "keys", &clip_keys);
}

// ---- warps ----

std::optional<warp::Warp> warp(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"mode", "rate", "markers", "loop", "onsets"};
  d.strict(*e, words(kKeys));
  const Json* mode = find(*e, "mode");
  if (!mode || !mode->as_text() || !mode->as_text()->is("beats")) return d.fail();
  auto rate = d.field(*e, "rate", [](Dec& d, const Json& v) { return d.number(v); });
  if (!rate) return std::nullopt;
  const Json* marks = find(*e, "markers");
  const Json::Array* ma = marks ? marks->as_array() : nullptr;
  if (!ma || ma->empty()) return d.fail();
  auto markers = list(d, *ma, [](Dec& d, const Json& v) -> std::optional<warp::WarpMarker> {
    const Entries* me = d.object(v);
    if (!me) return std::nullopt;
    static constexpr std::string_view kMarkerKeys[] = {"id", "frame", "beat"};
    d.strict(*me, words(kMarkerKeys));
    auto id = d.field(*me, "id", &frame_number);
    if (!id) return std::nullopt;
    auto frame = d.field(*me, "frame", &frame_number);
    if (!frame) return std::nullopt;
    auto b = d.field(*me, "beat", [](Dec& d, const Json& v) { return d.number(v); });
    if (!b) return std::nullopt;
    return warp::WarpMarker{static_cast<std::uint32_t>(*id & 0xFFFFFFFFu), *frame, *b};
  });
  if (!markers) return std::nullopt;
  if (markers->size() != 2) return d.fail();
  const Json* on = find(*e, "onsets");
  const Json::Array* oa = on ? on->as_array() : nullptr;
  if (!oa) return d.fail();
  auto onsets = list(d, *oa, &frame_number);
  if (!onsets) return std::nullopt;
  const Json* lp = find(*e, "loop");
  if (!lp) return d.fail();
  std::optional<std::pair<std::uint64_t, std::uint64_t>> loop;
  if (!lp->is_null()) {
    const Json::Array* la = lp->as_array();
    if (!la || la->size() != 2) return d.fail();
    auto a = frame_number(d, (*la)[0]);
    auto b = frame_number(d, (*la)[1]);
    if (!a || !b) return std::nullopt;
    loop = std::pair{*a, *b};
  }
  const warp::WarpMarker& m0 = (*markers)[0];
  const warp::WarpMarker& m1 = (*markers)[1];
  bool ok =
      *rate >= 1 && m0.id != m1.id && m0.frame == 0 && m0.beat == 0 && m1.frame != 0 && m1.beat > 0;
  for (std::size_t i = 1; ok && i < onsets->size(); ++i) {
    if (!((*onsets)[i - 1] < (*onsets)[i])) ok = false;
  }
  if (ok && !onsets->empty() && !(onsets->back() < m1.frame)) ok = false;
  if (ok && loop && !(loop->first < loop->second && loop->second <= m1.frame)) ok = false;
  if (ok) {
    const double tempo = (m1.beat - m0.beat) * *rate * 60.0 /
                         (static_cast<double>(m1.frame) - static_cast<double>(m0.frame));
    if (!(std::isfinite(tempo) && tempo > 0)) ok = false;
  }
  if (!ok) return d.fail();
  warp::Warp w;
  w.sample_rate = *rate;
  w.markers = {m0, m1};
  w.loop_frames = loop;
  if (!onsets->empty()) w.onsets = std::make_shared<const std::vector<std::uint64_t>>(*onsets);
  return w;
}

// ---- plug-in state and sample ----

std::optional<schema::PluginState> plugin_state(Dec& d, const Json& v) {
  if (v.as_text()) {
    auto h = content_hash(d, v);
    if (!h) return std::nullopt;
    return schema::PluginState{std::move(*h), {}, {}};
  }
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  d.since(25);
  static constexpr std::string_view kKeys[] = {"hash", "base", "cleared"};
  d.strict(*e, words(kKeys));
  auto hash = d.field(*e, "hash", &content_hash);
  bool ok = true;
  json::JsMap<Text, double> base;
  const Json* b = find(*e, "base");
  const Entries* be = b ? b->as_object() : nullptr;
  if (!be) {
    d.fail();
    ok = false;
  } else {
    for (const auto& [k, pv] : *be) {
      const std::size_t n = chars(k);
      if (n < 1 || n > 200) {
        d.fail();
        ok = false;
        continue;
      }
      auto x = param_value(d, pv);
      if (!x) {
        ok = false;
        continue;
      }
      base.insert(k, *x);
    }
  }
  std::map<Text, Shared<std::vector<Str>>> cleared;
  if (const Json* c = find(*e, "cleared")) {
    const Json::Array* ca = c->as_array();
    if (!ca) {
      d.fail();
      ok = false;
    } else {
      for (const Json& el : *ca) {
        const Entries* ee = d.object(el);
        if (!ee) {
          ok = false;
          break;
        }
        static constexpr std::string_view kElKeys[] = {"params", "seen"};
        d.strict(*ee, words(kElKeys));
        auto seen =
            d.field(*ee, "seen", [](Dec& d, const Json& v) { return nonempty(d, v, &change_id); });
        auto params = d.field(*ee, "params", [](Dec& d, const Json& v) {
          return nonempty(d, v, [](Dec& d, const Json& v) { return d.text(v, 200); });
        });
        if (!seen || !params) {
          ok = false;
          break;
        }
        auto ids = std::make_shared<const std::vector<Str>>(std::move(*seen));
        bool dup = false;
        for (const Text& p : *params) {
          if (!cleared.emplace(p, ids).second) dup = true;
        }
        if (dup) {
          d.fail();
          ok = false;
          break;
        }
      }
    }
  }
  if (!hash || !ok) return std::nullopt;
  return schema::PluginState{std::move(*hash), std::move(cleared), std::move(base)};
}

std::optional<schema::Sample> sample(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"hash", "name"};
  d.strict(*e, words(kKeys));
  auto hash = d.field(*e, "hash", &content_hash);
  auto n = d.field(*e, "name", [](Dec& d, const Json& v) { return d.text(v, 200); });
  if (!hash || !n) return std::nullopt;
  return schema::Sample{std::move(*hash), std::move(*n)};
}

// ---- harmony ----

std::optional<harmony::Key> song_key(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"root", "scale"};
  d.strict(*e, words(kKeys));
  auto root = d.field(*e, "root", [](Dec& d, const Json& v) { return int_in(d, v, 0, 11); });
  auto scale = d.field(*e, "scale", [](Dec& d, const Json& v) { return int_in(d, v, 1, 4095); });
  if (!root || !scale) return std::nullopt;
  if (*root < 0 || *root > 11 || *scale < 0 || *scale > 4095) return std::nullopt;
  if (std::fmod(*scale, 2.0) == 0) {
    d.soft();
    return std::nullopt;
  }
  return harmony::Key{static_cast<std::uint8_t>(*root), static_cast<std::uint16_t>(*scale)};
}

bool chord_spec_valid(const chord::ChordSpec& s) {
  // The edits build specs through the same checks, so a stored spec that
  // passes here is one an edit could have made.
  return chord::make_chord_spec(s.root_is_offset, s.root, s.tones, s.alter, s.voicing, s.bass,
                                s.moves)
      .has_value();
}

std::optional<chord::Move> chord_move(Dec& d, const Json& v) {
  if (const Text* t = v.as_text()) {
    if (t->is("spread_both")) return chord::Move{chord::MoveKind::SpreadBoth, 0};
    if (t->is("widest_down")) return chord::Move{chord::MoveKind::WidestDown, 0};
    return d.fail();
  }
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  if (e->size() != 1) return d.fail();
  const auto& [k, mv] = e->front();
  if (k.is("drop")) {
    static constexpr std::string_view kTones[] = {"root", "third", "fifth", "seventh"};
    auto w = word_of(mv, kTones);
    if (!w) return d.fail();
    return chord::Move{chord::MoveKind::Drop, static_cast<std::int8_t>(*w)};
  }
  struct Rule {
    std::string_view key;
    chord::MoveKind kind;
    double low, high;
    bool nonzero;
  };
  static constexpr Rule kRules[] = {
      {"octave", chord::MoveKind::Octave, -2, 2, true},
      {"spread_up", chord::MoveKind::SpreadUp, 1, 2, false},
      {"spread_down", chord::MoveKind::SpreadDown, 1, 2, false},
      {"rotate", chord::MoveKind::Rotate, -4, 4, true},
      {"transpose", chord::MoveKind::Transpose, -11, 11, true},
  };
  for (const Rule& r : kRules) {
    if (!k.is(r.key)) continue;
    auto x = int_in(d, mv, r.low, r.high);
    if (!x) return std::nullopt;
    if (r.nonzero && *x == 0) d.soft();
    return chord::Move{r.kind, sat_cast<std::int8_t>(*x)};
  }
  return d.fail();
}

std::optional<chord::ChordSpec> chord_spec(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"step",  "offset",  "shape", "intervals",
                                               "alter", "voicing", "bass",  "moves"};
  d.strict(*e, words(kKeys));
  chord::ChordSpec s;
  const Json* off = find(*e, "offset");
  const Json* step = find(*e, "step");
  if ((off != nullptr) == (step != nullptr)) return d.fail();
  auto root = off ? int_in(d, *off, 0, 11) : int_in(d, *step, 0, 255);
  if (!root) return std::nullopt;
  s.root_is_offset = off != nullptr;
  s.root = sat_cast<std::uint8_t>(*root);
  const Json* shape = find(*e, "shape");
  const Json* intervals = find(*e, "intervals");
  if ((shape != nullptr) == (intervals != nullptr)) return d.fail();
  const Json::Array* ta = (shape ? shape : intervals)->as_array();
  if (!ta) return d.fail();
  const double max = shape ? 13 : 60;
  auto tones = list(d, *ta, [max](Dec& d, const Json& v) -> std::optional<std::uint8_t> {
    auto x = int_in(d, v, 0, max);
    if (!x) return std::nullopt;
    return sat_cast<std::uint8_t>(*x);
  });
  if (!tones) return std::nullopt;
  s.tones = chord::Tones{shape != nullptr, std::move(*tones)};
  if (const Json* al = find(*e, "alter")) {
    const Json::Array* aa = al->as_array();
    if (!aa) return d.fail();
    if (aa->size() > 4) d.soft();
    static constexpr std::string_view kAlters[] = {"power", "sus2",   "sus4",   "add6",
                                                   "add69", "add911", "quartal"};
    auto alters = list(d, *aa, [](Dec& d, const Json& v) -> std::optional<chord::Alter> {
      auto w = word_of(v, kAlters);
      if (!w) return d.fail();
      return static_cast<chord::Alter>(*w);
    });
    if (!alters) return std::nullopt;
    s.alter = std::move(*alters);
  }
  if (const Json* vo = find(*e, "voicing")) {
    const Text* t = vo->as_text();
    std::optional<chord::Voicing> voicing;
    if (t) {
      if (auto u = utf8_strict(*t)) voicing = chord::Voicing_from_name(*u);
    }
    if (!voicing) return d.fail();
    s.voicing = *voicing;
  }
  if (const Json* ba = find(*e, "bass")) {
    auto x = int_in(d, *ba, 0, 3);
    if (!x) return std::nullopt;
    s.bass = sat_cast<std::uint8_t>(*x);
  }
  if (const Json* mo = find(*e, "moves")) {
    const Json::Array* ma = mo->as_array();
    if (!ma) return d.fail();
    if (ma->size() > 8) d.soft();
    auto moves = list(d, *ma, &chord_move);
    if (!moves) return std::nullopt;
    s.moves = std::move(*moves);
  }
  if (!chord_spec_valid(s)) {
    d.soft();
    return std::nullopt;
  }
  return s;
}

std::optional<arpn::Arp> arp(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"mode", "rate", "octaves", "gate", "steps"};
  d.strict(*e, words(kKeys));
  arpn::Arp a;
  static constexpr std::string_view kModes[] = {"off", "up", "down", "cycle"};
  const Json* mode = find(*e, "mode");
  auto m = mode ? word_of(*mode, kModes) : std::nullopt;
  if (!m) return d.fail();
  a.mode = static_cast<arpn::ArpMode>(*m);
  const Json* rate = find(*e, "rate");
  std::optional<arpn::ArpRate> r;
  if (rate && rate->as_text()) {
    if (auto u = utf8_strict(*rate->as_text())) r = arpn::ArpRate_from_name(*u);
  }
  if (!r) return d.fail();
  a.rate = *r;
  auto oct = d.field(*e, "octaves", [](Dec& d, const Json& v) { return int_in(d, v, 1, 4); });
  if (!oct) return std::nullopt;
  a.octaves = sat_cast<std::uint8_t>(*oct);
  static constexpr std::string_view kGates[] = {"short", "full", "long"};
  const Json* gate = find(*e, "gate");
  auto g = gate ? word_of(*gate, kGates) : std::nullopt;
  if (!g) return d.fail();
  a.gate = static_cast<arpn::ArpGate>(*g);
  const Json* steps = find(*e, "steps");
  const Json::Array* sa = steps ? steps->as_array() : nullptr;
  if (!sa) return d.fail();
  if (sa->empty() || sa->size() > 16) d.soft();
  bool offsets_ok = true;
  auto st = list(d, *sa, [&offsets_ok](Dec& d, const Json& v) -> std::optional<arpn::ArpStep> {
    const Entries* se = d.object(v);
    if (!se) return std::nullopt;
    static constexpr std::string_view kStepKeys[] = {"silent", "offset"};
    d.strict(*se, words(kStepKeys));
    auto silent = d.field(*se, "silent", [](Dec& d, const Json& v) { return d.boolean(v); });
    auto off = d.field(*se, "offset", [](Dec& d, const Json& v) { return int_in(d, v, -12, 12); });
    if (!silent || !off) return std::nullopt;
    if (*off < -12 || *off > 12) offsets_ok = false;
    return arpn::ArpStep{*silent, sat_cast<std::int8_t>(*off)};
  });
  if (!st) return std::nullopt;
  if (*oct < 1 || *oct > 4 || st->empty() || st->size() > 16 || !offsets_ok) {
    d.soft();
    return std::nullopt;
  }
  a.steps = std::move(*st);
  return a;
}

std::optional<harmony::melody::Rhythm> rhythm(Dec& d, const Json& v) {
  const Json::Array* a = v.as_array();
  if (!a) return d.fail();
  if (a->size() != 16) {
    d.soft();
    return std::nullopt;
  }
  static constexpr std::string_view kSteps[] = {"note", "hold", "rest"};
  auto steps = list(d, *a, [](Dec& d, const Json& v) -> std::optional<harmony::melody::RhythmStep> {
    auto w = word_of(v, kSteps);
    if (!w) return d.fail();
    return static_cast<harmony::melody::RhythmStep>(*w);
  });
  if (!steps) return std::nullopt;
  harmony::melody::Rhythm r;
  for (std::size_t i = 0; i < 16; ++i) r.steps[i] = (*steps)[i];
  return r;
}

// ---- trig conditions, repeats, key ranges, fills, track types ----

std::optional<trig::Condition> condition(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKinds[] = {"ratio", "fill", "pre", "nei", "first"};
  const auto k = d.kind(*e, words(kKinds));
  if (!k) return std::nullopt;
  trig::Condition c;
  c.when.kind = static_cast<trig::When::Kind>(*k);
  bool ok = true;
  if (*k == 0) {
    static constexpr std::string_view kKeys[] = {"kind", "a", "b", "not"};
    d.strict(*e, words(kKeys));
    auto a = d.field(*e, "a", [](Dec& d, const Json& v) { return int_in(d, v, 1, 8); });
    auto b = d.field(*e, "b", [](Dec& d, const Json& v) { return int_in(d, v, 1, 8); });
    if (a && b) {
      c.when.a = sat_cast<std::uint8_t>(*a);
      c.when.b = sat_cast<std::uint8_t>(*b);
      if (*b < *a) d.soft();
    } else {
      ok = false;
    }
  } else {
    static constexpr std::string_view kKeys[] = {"kind", "not"};
    d.strict(*e, words(kKeys));
  }
  auto n = d.field(*e, "not", [](Dec& d, const Json& v) { return d.boolean(v); });
  if (!n || !ok) return std::nullopt;
  c.not_ = *n;
  return c;
}

std::optional<trig::Repeat> repeat(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"rate", "fade"};
  d.strict(*e, words(kKeys));
  static constexpr std::string_view kRates[] = {"1/16", "1/32", "1/64", "1/16T", "1/32T"};
  const Json* rate = find(*e, "rate");
  auto r = rate ? word_of(*rate, kRates) : std::nullopt;
  if (!r) d.fail();
  auto fade = d.field(*e, "fade", [](Dec& d, const Json& v) {
    auto x = d.number(v);
    if (x) d.range(*x, -1, 1);
    return x;
  });
  if (!r || !fade) return std::nullopt;
  return trig::Repeat{static_cast<trig::RepeatRate>(*r), *fade};
}

std::optional<schema::KeyRange> key_range(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKeys[] = {"low", "high"};
  d.strict(*e, words(kKeys));
  auto low = d.field(*e, "low", [](Dec& d, const Json& v) { return int_in(d, v, 0, 127); });
  auto high = d.field(*e, "high", [](Dec& d, const Json& v) { return int_in(d, v, 0, 127); });
  if (!low || !high) return std::nullopt;
  const auto lo = sat_cast<std::uint8_t>(*low);
  const auto hi = sat_cast<std::uint8_t>(*high);
  if (lo > hi || hi > 127) return d.fail();
  return schema::KeyRange{lo, hi};
}

std::optional<rows::ClipFill> clip_fill(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKinds[] = {"off", "last", "every"};
  const auto k = d.kind(*e, words(kKinds));
  if (!k) return std::nullopt;
  if (*k < 2) {
    static constexpr std::string_view kKeys[] = {"kind"};
    d.strict(*e, words(kKeys));
    return rows::ClipFill{static_cast<rows::ClipFill::Mode>(*k), 2};
  }
  static constexpr std::string_view kKeys[] = {"kind", "n"};
  d.strict(*e, words(kKeys));
  auto n = d.field(*e, "n", [](Dec& d, const Json& v) { return int_in(d, v, 2, 8); });
  if (!n) return std::nullopt;
  return rows::ClipFill{rows::ClipFill::Mode::Every, sat_cast<std::uint8_t>(*n)};
}

std::optional<schema::TrackType> track_type(Dec& d, const Json& v) {
  const Entries* e = d.object(v);
  if (!e) return std::nullopt;
  static constexpr std::string_view kKinds[] = {"audio", "midi",   "hardware",
                                                "group", "return", "master"};
  const auto k = d.kind(*e, words(kKinds));
  if (!k) return std::nullopt;
  using TT = schema::TrackType;
  if (*k != 2) {
    static constexpr std::string_view kKeys[] = {"kind"};
    d.strict(*e, words(kKeys));
    switch (*k) {
      case 0:
        return TT{TT::Audio{}};
      case 1:
        return TT{TT::Midi{}};
      case 3:
        return TT{TT::Group{}};
      case 4:
        return TT{TT::Return{}};
      default:
        return TT{TT::Master{}};
    }
  }
  static constexpr std::string_view kKeys[] = {"kind", "port", "channel"};
  d.strict(*e, words(kKeys));
  auto port = d.field(*e, "port", [](Dec& d, const Json& v) { return d.text(v, 200); });
  auto ch = d.field(*e, "channel", [](Dec& d, const Json& v) { return int_in(d, v, 1, 16); });
  if (!port || !ch) return std::nullopt;
  return TT{TT::Hardware{std::move(*port), sat_cast<std::uint8_t>(*ch)}};
}

}  // namespace velk::model::decode
