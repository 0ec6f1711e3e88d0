// The value of one single-valued field, chosen by field and kind, and the
// order keys, swing amounts and timing entries that other readers share.

#include <cmath>

#include "velk/base/sat_cast.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/order.hpp"

namespace velk::model::decode {

using schema::Field;
using schema::Kind;
using schema::Val;

namespace {

template <class T>
Val shared_val(T x) {
  return Val{Shared<T>(std::make_shared<T>(std::move(x)))};
}

// Wraps a reader's optional result as a Val.
template <class R, class Wrap>
std::optional<Val> as_val(R&& r, Wrap&& wrap) {
  if (!r) return std::nullopt;
  return wrap(std::move(*r));
}

std::optional<Val> number_val(std::optional<double> x) {
  if (!x) return std::nullopt;
  return Val{*x};
}

std::optional<Val> str_val(std::optional<Str> s) {
  if (!s) return std::nullopt;
  return Val{std::move(*s)};
}

// Null gives the null value; anything else the reader.
template <class Reader>
std::optional<Val> or_null(Dec& d, const Json& v, Reader&& read) {
  if (v.is_null()) return Val{};
  return read(d, v);
}

std::optional<Val> bounded_number(Dec& d, const Json& v, double low, double high) {
  auto x = d.number(v);
  if (x) d.range(*x, low, high);
  return number_val(x);
}

// Length and offset of a MIDI clip: a plain non-negative offset or positive
// length passes; any other form needs the keyed format.
std::optional<Val> midi_time(Dec& d, const Json& v, bool length) {
  auto val = time_key(d, v);
  if (!val) return std::nullopt;
  const double* n = val->get<double>();
  const bool plain_ok = n && (length ? *n > 0 : *n >= 0);
  if (!plain_ok) d.since(40);
  return val;
}

}  // namespace

std::optional<Str> order_key(Dec& d, const Json& v) {
  const Text* t = v.as_text();
  if (!t) return d.fail();
  if (chars(*t) > 1024) d.soft();
  std::string s = t->to_string_lossy();
  if (has_lone_surrogate(*t)) {
    d.rule();
  } else if (!order::is_order_key(s)) {
    d.rule();
  }
  return Str::from(s);
}

std::optional<double> swing(Dec& d, const Json& v) {
  auto x = d.number(v);
  if (x) d.range(*x, 0.5, 0.8);
  return x;
}

std::optional<Val> field_value(Dec& d, Kind k, Field f, const Json& v) {
  switch (f) {
    case Field::Beat:
      return number_val(beat(d, v));
    case Field::Start:
      return number_val(beat(d, v));
    case Field::Value:
      return number_val(param_value(d, v));
    case Field::Type:
      return as_val(track_type(d, v), [](schema::TrackType t) { return Val{std::move(t)}; });
    case Field::Name:
      if (k == Kind::Chord && v.is_null()) return Val{};
      return as_val(name(d, v), [](Text t) { return Val{std::move(t)}; });
    case Field::Order:
      if (k == Kind::Section && v.is_null()) return Val{};
      return str_val(order_key(d, v));
    case Field::Group:
      return or_null(d, v, [](Dec& d, const Json& v) { return str_val(track_id(d, v)); });
    case Field::Gain:
      return number_val(gain(d, v));
    case Field::GainDb:
      return bounded_number(d, v, -70, 24);
    case Field::Pan:
    case Field::PanLeft:
    case Field::PanRight:
    case Field::FadeInSkew:
    case Field::FadeInSlope:
    case Field::FadeOutSkew:
    case Field::FadeOutSlope:
      return number_val(pan(d, v));
    case Field::SplitPan:
    case Field::Muted:
    case Field::WarpEnabled:
    case Field::AutoFadeIn:
    case Field::AutoFadeOut:
    case Field::Reversed:
    case Field::Clock:
    case Field::Enabled:
    case Field::LoopOn:
    case Field::LockTrig:
    case Field::HandNote: {
      auto b = d.boolean(v);
      if (!b) return std::nullopt;
      return Val{*b};
    }
    case Field::Print:
      return or_null(d, v, [](Dec& d, const Json& v) { return str_val(content_hash(d, v)); });
    case Field::TrackId:
      return str_val(track_id(d, v));
    case Field::ClipId:
    case Field::SectionId:
    case Field::VersionId:
      return str_val(allocated(d, v));
    case Field::Take:
    case Field::Chain:
      return or_null(d, v, [](Dec& d, const Json& v) { return str_val(allocated(d, v)); });
    case Field::EndKey:
    case Field::CrossfadeFrom:
      return or_null(d, v,
                     [](Dec& d, const Json& v) { return str_val(d.pattern(v, &is_edge_key)); });
    case Field::Placement: {
      auto p =
          k == Kind::MidiClip ? placement_from(d, v, &clip_placement) : placement_from(d, v, &beat);
      return as_val(std::move(p), [](schema::Placement p) { return Val{std::move(p)}; });
    }
    case Field::Length:
      if (k == Kind::MidiClip) return midi_time(d, v, true);
      return number_val(duration(d, v));
    case Field::Offset:
      if (k == Kind::MidiClip) return midi_time(d, v, false);
      return bounded_number(d, v, -100, 100);
    case Field::LoopStart:
    case Field::LoopEnd:
    case Field::End:
      return time_key(d, v);
    case Field::Audio:
      return as_val(audio(d, v), [](schema::Audio a) { return shared_val(std::move(a)); });
    case Field::Warp:
      return or_null(d, v, [](Dec& d, const Json& v) {
        return as_val(warp(d, v), [](warp::Warp w) { return shared_val(std::move(w)); });
      });
    case Field::FadeIn:
    case Field::FadeOut: {
      auto x = d.number(v);
      if (x && *x < 0) d.soft();
      return number_val(x);
    }
    case Field::Transpose:
      return number_val(int_in(d, v, -48, 48));
    case Field::Detune:
      return number_val(int_in(d, v, -50, 50));
    case Field::WarpMode: {
      if (const Text* t = v.as_text()) {
        for (std::size_t i = 0; i < warp::kWarpModeNames.size(); ++i) {
          if (t->is(warp::kWarpModeNames[i])) return Val{static_cast<warp::WarpMode>(i)};
        }
      }
      return d.fail();
    }
    case Field::Pitch:
      return number_val(int_in(d, v, 0, 127));
    case Field::Velocity:
      return number_val(int_in(d, v, 1, 127));
    case Field::ChordRoot:
      return or_null(d, v, [](Dec& d, const Json& v) { return number_val(int_in(d, v, 0, 11)); });
    case Field::Chance:
      return or_null(d, v, [](Dec& d, const Json& v) { return bounded_number(d, v, 0, 1); });
    case Field::Condition:
      return or_null(d, v, [](Dec& d, const Json& v) {
        return as_val(condition(d, v), [](trig::Condition c) { return Val{c}; });
      });
    case Field::Repeat:
      return or_null(d, v, [](Dec& d, const Json& v) {
        return as_val(repeat(d, v), [](trig::Repeat r) { return Val{r}; });
      });
    case Field::Cut: {
      auto ids = nonempty(d, v, &change_id);
      if (!ids) return std::nullopt;
      return shared_val(std::move(*ids));
    }
    case Field::Port:
      return as_val(d.text(v, 200), [](Text t) { return Val{std::move(t)}; });
    case Field::Grid:
    case Field::Origin:
      return number_val(signed_(d, v));
    case Field::Arp:
      return or_null(d, v, [](Dec& d, const Json& v) {
        return as_val(arp(d, v), [](harmony::arp::Arp a) { return shared_val(std::move(a)); });
      });
    case Field::Rhythm:
      return or_null(d, v, [](Dec& d, const Json& v) {
        return as_val(rhythm(d, v), [](harmony::melody::Rhythm r) { return Val{r}; });
      });
    case Field::Fill:
      return as_val(clip_fill(d, v), [](rows::ClipFill c) { return Val{c}; });
    case Field::State:
      return or_null(d, v, [](Dec& d, const Json& v) {
        return as_val(plugin_state(d, v),
                      [](schema::PluginState s) { return shared_val(std::move(s)); });
      });
    case Field::Sample:
      return or_null(d, v, [](Dec& d, const Json& v) {
        return as_val(sample(d, v), [](schema::Sample s) { return Val{std::move(s)}; });
      });
    case Field::PluginRole:
      return or_null(d, v, [](Dec& d, const Json& v) {
        return as_val(plugin_role(d, v), [](schema::PluginRole r) { return Val{r}; });
      });
    case Field::MacroCount:
      return number_val(int_in(d, v, 1, 16));
    case Field::Tempo:
      return bounded_number(d, v, 20, 999);
    case Field::Numerator:
      return number_val(int_in(d, v, 1, 99));
    case Field::Denominator: {
      const double* x = v.as_number();
      if (x && (*x == 1 || *x == 2 || *x == 4 || *x == 8 || *x == 16)) return Val{*x};
      return d.fail();
    }
    case Field::Key:
      if (k == Kind::Chain) {
        return or_null(d, v, [](Dec& d, const Json& v) {
          return as_val(key_range(d, v), [](schema::KeyRange r) { return Val{r}; });
        });
      }
      return or_null(d, v, [](Dec& d, const Json& v) {
        return as_val(song_key(d, v), [](harmony::Key key) { return Val{key}; });
      });
    case Field::Swing:
      return or_null(d, v, [](Dec& d, const Json& v) { return number_val(swing(d, v)); });
    case Field::Plays:
      return or_null(d, v, [](Dec& d, const Json& v) { return number_val(int_in(d, v, 0, 127)); });
    case Field::Choke:
      return or_null(d, v, [](Dec& d, const Json& v) { return number_val(int_in(d, v, 1, 16)); });
    case Field::Spec:
      return as_val(chord_spec(d, v),
                    [](harmony::chord::ChordSpec s) { return shared_val(std::move(s)); });
    case Field::Sends:
    case Field::Timing:
    case Field::Trims:
    case Field::Rows:
    case Field::Line:
    case Field::Locks:
    case Field::Overrides:
    case Field::Params:
    case Field::Maps:
    case Field::Labels:
    case Field::MacroKinds:
    case Field::Variations:
    case Field::VariationNames:
      return d.fail();
  }
  return d.fail();
}

std::optional<timing::TimingEntry> timing_entry(Dec& d, const Json& v) {
  using E = timing::TimingEntry;
  const Entries* e = v.as_object();
  const Json* opj = e ? find(*e, "op") : nullptr;
  if (!opj || !opj->as_text()) return d.fail();
  static constexpr std::string_view kOps[] = {"add",  "drag", "shift",   "delete", "scale",
                                              "span", "fit",  "warpOff", "warpOn"};
  const std::string op_name = opj->as_text()->to_string_lossy();
  std::size_t op = 0;
  while (op < std::size(kOps) && kOps[op] != op_name) ++op;
  if (op == std::size(kOps)) return d.fail();

  bool ok = true;
  auto pin = [&](std::string_view key) -> std::optional<Str> {
    auto s = d.field(*e, key, &allocated);
    if (!s) ok = false;
    return s;
  };
  auto opt_pin = [&](std::string_view key) -> std::optional<Str> {
    auto s = d.optional(*e, key, &allocated);
    if (!s) {
      ok = false;
      return std::nullopt;
    }
    return *s;
  };
  auto num = [&](std::string_view key, auto&& check) -> double {
    auto x = d.field(*e, key, [](Dec& d, const Json& v) { return d.number(v); });
    if (!x) {
      ok = false;
      return 0;
    }
    if (!check(*x)) {
      d.fail();
      ok = false;
    }
    return *x;
  };
  auto any = [](double) { return true; };
  auto positive = [](double x) { return x > 0; };
  auto bpm_range = [](double x) { return x >= 5 && x <= 999; };
  auto frame = [&](std::string_view key) -> std::uint64_t {
    auto x = d.field(*e, key, [](Dec& d, const Json& v) { return int_in(d, v, 0, 4294967295.0); });
    if (!x) {
      ok = false;
      return 0;
    }
    return sat_cast<std::uint64_t>(*x);
  };

  E::Op result = E::WarpOff{};
  std::vector<std::string_view> keys = {"op", "seen", "at"};
  switch (op) {
    case 0: {
      keys.insert(keys.end(), {"marker", "frame", "beat"});
      auto m = pin("marker");
      const auto fr = frame("frame");
      const double b = num("beat", any);
      result = E::Add{m.value_or(Str()), fr, b};
      break;
    }
    case 1: {
      keys.insert(keys.end(), {"marker", "beat"});
      auto m = pin("marker");
      const double b = num("beat", any);
      result = E::Drag{m.value_or(Str()), b};
      break;
    }
    case 2: {
      keys.insert(keys.end(), {"marker", "frame"});
      auto m = pin("marker");
      const auto fr = frame("frame");
      result = E::Shift{m.value_or(Str()), fr};
      break;
    }
    case 3: {
      keys.insert(keys.end(), {"marker"});
      auto m = pin("marker");
      result = E::Delete{m.value_or(Str())};
      break;
    }
    case 4: {
      keys.insert(keys.end(), {"factor"});
      result = E::Scale{num("factor", positive)};
      break;
    }
    case 5: {
      keys.insert(keys.end(), {"bpm", "lo", "hi", "marker"});
      const double bpm = num("bpm", bpm_range);
      auto lo = opt_pin("lo");
      auto hi = opt_pin("hi");
      auto m = opt_pin("marker");
      result = E::Span{std::move(m), bpm, std::move(lo), std::move(hi)};
      break;
    }
    case 6: {
      keys.insert(keys.end(), {"start", "end", "beats"});
      const auto s = frame("start");
      const auto en = frame("end");
      const double beats = num("beats", positive);
      if (ok && !(s < en)) {
        d.fail();
        ok = false;
      }
      result = E::Fit{s, en, beats};
      break;
    }
    case 7:
      result = E::WarpOff{};
      break;
    default: {
      keys.insert(keys.end(), {"bpm", "off"});
      const double bpm = num("bpm", bpm_range);
      auto off = opt_pin("off");
      result = E::WarpOn{bpm, std::move(off)};
      break;
    }
  }
  d.strict(*e, std::span<const std::string_view>(keys));
  std::optional<std::vector<Str>> seen;
  const Json* sj = find(*e, "seen");
  const Json::Array* sa = sj ? sj->as_array() : nullptr;
  if (!sa) {
    d.fail();
    ok = false;
  } else {
    seen = list(d, *sa, &change_id);
    if (!seen) ok = false;
  }
  auto at = d.optional(*e, "at", &change_id);
  if (!at) ok = false;
  if (!ok) return std::nullopt;
  Shared<std::vector<Str>> seen_list;
  if (!seen->empty()) seen_list = std::make_shared<const std::vector<Str>>(std::move(*seen));
  return E(std::move(result), std::move(seen_list), std::move(*at));
}

}  // namespace velk::model::decode
