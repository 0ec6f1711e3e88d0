// The JSON form of every entity kind: fixed key order, omission rules per field.

#include "schema/json_out.hpp"
#include "velk/base/overloaded.hpp"
#include "velk/model/schema/entity.hpp"

namespace velk::model::schema {
namespace {

using json::Json;
using out::Obj;

Json number_map(const auto& map) {
  return json::json_map(map, [](double d) { return Json(d); });
}

// "warpEnabled" (true only), "warp" (set), "timing" (not empty).
void put_timing(Obj& o, const warp::AudioTiming& t) {
  if (t.base_on) o.put("warpEnabled", true);
  if (t.base) o.put("warp", t.base->to_json());
  if (!t.ops.empty()) {
    o.put("timing",
          json::json_map(t.ops, [](const Shared<timing::TimingEntry>& e) { return e->to_json(); }));
  }
}

void write(Obj& o, const Scene& s) { o.put("name", s.name).put("order", out::str(s.order)); }

void write(Obj& o, const Track& t) {
  o.put("type", t.type.to_json())
      .put("name", t.name)
      .put("order", out::str(t.order))
      .put("group", t.group ? out::id(*t.group) : Json())
      .put("gain", t.gain)
      .put("pan", t.pan)
      .put("muted", t.muted)
      .put("print", opt(t.print))
      .put("sends", number_map(t.sends));
  if (t.split_pan || t.pan_left != -1 || t.pan_right != 1) {
    o.put("splitPan", t.split_pan).put("panLeft", t.pan_left).put("panRight", t.pan_right);
  }
  if (t.swing) o.put("swing", *t.swing);
}

void write(Obj& o, const AudioClip& c) {
  o.put("trackId", out::id(c.track_id))
      .put("placement", c.placement.to_json())
      .put("name", c.name)
      .put("length", c.length)
      .put("audio", c.audio.to_json())
      .put("take", c.take ? out::id(*c.take) : Json());
  if (!c.enabled) o.put("enabled", false);
  if (c.gain_db != 0) o.put("gainDb", c.gain_db);
  if (c.source) o.put("source", c.source->to_json());
  if (c.timing.base_on) o.put("warpEnabled", true);
  if (c.timing.base) o.put("warp", c.timing.base->to_json());
  const auto nonzero = [&o](std::string_view key, double v) {
    if (v != 0) o.put(key, v);
  };
  nonzero("fadeIn", c.fade_in);
  nonzero("fadeOut", c.fade_out);
  nonzero("fadeInSkew", c.fade_in_skew);
  nonzero("fadeInSlope", c.fade_in_slope);
  nonzero("fadeOutSkew", c.fade_out_skew);
  nonzero("fadeOutSlope", c.fade_out_slope);
  if (c.auto_fade_in) o.put("autoFadeIn", true);
  if (c.auto_fade_out) o.put("autoFadeOut", true);
  if (c.end_key) o.put("endKey", out::str(*c.end_key));
  if (c.crossfade_from) o.put("crossfadeFrom", out::str(*c.crossfade_from));
  nonzero("transpose", c.transpose);
  nonzero("detune", c.detune);
  if (c.reversed) o.put("reversed", true);
  if (c.timing.loop_off) o.put("loopOn", false);
  if (c.warp_mode != warp::WarpMode::Beats) o.put("warpMode", out::str(warp::name(c.warp_mode)));
  if (!c.timing.ops.empty()) {
    o.put("timing", json::json_map(c.timing.ops, [](const Shared<timing::TimingEntry>& e) {
            return e->to_json();
          }));
  }
}

void write(Obj& o, const MidiClip& c) {
  o.put("trackId", out::id(c.track_id))
      .put("placement", c.placement.to_json())
      .put("name", c.name)
      .put("length", c.length);
  if (!c.enabled) o.put("enabled", false);
  if (c.offset != 0) o.put("offset", c.offset);
  if (c.arp) o.put("arp", c.arp->to_json());
  if (!c.rows.empty()) o.put("rows", rows::rows_json(c.rows));
  if (c.fill) o.put("fill", c.fill->to_json());
  if (c.rhythm) o.put("rhythm", c.rhythm->to_json());
  if (!c.line.empty()) {
    o.put("line",
          json::json_map(c.line, [](const harmony::melody::LineEntry& e) { return e.to_json(); }));
  }
  if (c.looping) o.put("loop", c.looping->to_json());
  if (c.grid != 0) o.put("grid", c.grid);
  if (c.origin != 0) o.put("origin", c.origin);
  if (c.keys) o.put("keys", c.keys->to_json());
}

void write(Obj& o, const Note& n) {
  o.put("clipId", out::id(n.clip_id))
      .put("pitch", n.pitch)
      .put("velocity", n.velocity)
      .put("start", n.start)
      .put("length", n.length);
  if (n.hand_note) o.put("handNote", true);
  if (n.chord_root) o.put("chordRoot", *n.chord_root);
  if (n.trig.chance) o.put("chance", *n.trig.chance);
  if (n.trig.condition) o.put("condition", n.trig.condition->to_json());
  if (n.trig.repeat) o.put("repeat", n.trig.repeat->to_json());
  if (n.trig.lock_trig) o.put("lockTrig", true);
  if (!n.locks.empty()) o.put("locks", number_map(n.locks));
}

void write(Obj& o, const Device& d) {
  o.put("processor", d.processor.to_json()).put("trackId", out::id(d.track_id));
  if (d.chain) o.put("chain", out::id(*d.chain));
  o.put("order", out::str(d.order))
      .put("name", d.name)
      .put("enabled", d.enabled)
      .put("state", d.state ? d.state->to_json() : Json())
      .put("params", number_map(d.params));
  if (!d.maps.empty()) {
    o.put("maps", json::json_map(d.maps, [](const Mapping& m) { return m.to_json(); }));
  }
  if (!d.labels.empty()) {
    o.put("labels", json::json_map(d.labels, [](const Text& t) { return Json(t); }));
  }
  if (d.rack) {
    const RackExtras& r = *d.rack;
    if (r.macro_count != 8) o.put("macroCount", r.macro_count);
    if (!r.macro_kinds.empty()) {
      o.put("macroKinds",
            json::json_map(r.macro_kinds, [](MacroKind k) { return out::str(name(k)); }));
    }
    if (!r.variations.empty()) {
      o.put("variations",
            json::json_map(r.variations, [](const VariationData& v) { return v.to_json(); }));
    }
    if (!r.variation_names.empty()) {
      o.put("variationNames",
            json::json_map(r.variation_names, [](const Text& t) { return Json(t); }));
    }
  }
  if (d.sample) o.put("sample", d.sample->to_json());
}

void write(Obj& o, const Take& t) {
  o.put("clipId", out::id(t.clip_id))
      .put("order", out::str(t.order))
      .put("name", t.name)
      .put("start", t.start)
      .put("audio", t.audio.to_json());
  put_timing(o, t.timing);
}

void write(Obj& o, const Song& s) {
  o.put("tempo", s.tempo).put("numerator", s.numerator).put("denominator", s.denominator);
  if (s.key) o.put("key", Obj().put("root", s.key->root).put("scale", s.key->scale).done());
  if (s.swing) o.put("swing", *s.swing);
  if (!s.overrides.empty()) {
    o.put("overrides", json::json_map(s.overrides, [](bool b) { return Json(b); }));
  }
}

void write(Obj& o, const MidiOutput& m) {
  o.put("port", m.port).put("clock", m.clock).put("offset", m.offset);
}

void write(Obj& o, const Section& s) {
  o.put("name", s.name).put("length", s.length);
  if (s.order) o.put("order", out::str(*s.order));
}

void write(Obj& o, const Version& v) {
  o.put("sectionId", out::id(v.section_id)).put("name", v.name).put("order", out::str(v.order));
}

void write(Obj& o, const Slot& s) {
  o.put("versionId", out::id(s.version_id)).put("order", out::str(s.order)).put("start", s.start);
}

void write(Obj& o, const Chain& c) {
  o.put("rack", out::id(c.rack)).put("order", out::str(c.order)).put("name", c.name);
  if (c.parallel) o.put("parallel", true);
  if (c.key) o.put("key", c.key->to_json());
  if (c.plays) o.put("plays", *c.plays);
  if (c.choke) o.put("choke", *c.choke);
}

void write(Obj& o, const EnvelopePoint& p) {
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
             p.address.target().v);
  o.put("beat", p.beat).put("value", p.value);
}

void write(Obj& o, const Chord& c) {
  o.put("spec", c.spec.to_json())
      .put("name", c.name ? Json(*c.name) : Json())
      .put("order", out::str(c.order));
}

void write(Obj& o, const Locator& l) { o.put("beat", l.beat).put("name", l.name); }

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
