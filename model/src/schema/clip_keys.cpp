#include "velk/model/schema/clip_keys.hpp"

#include <algorithm>
#include <cmath>

#include "schema/json_out.hpp"
#include "velk/base/utf8.hpp"
#include "velk/model/schema/entity.hpp"

namespace velk::model {
namespace clip_keys {

bool TimeKey::counts(const json::Text& trim_key) const noexcept {
  return over && std::find(over->begin(), over->end(), trim_key) != over->end();
}

json::Json TimeKey::to_json() const {
  if (is_plain()) return json::Json(value);
  out::Obj o;
  o.put("beat", value);
  if (over && !over->empty()) {
    json::Json::Array a;
    for (const auto& t : *over) a.emplace_back(t);
    o.put("over", json::Json(std::move(a)));
  }
  if (at) o.put("at", out::str(*at));
  return o.done();
}

bool operator==(const TimeKey& a, const TimeKey& b) {
  const auto list = [](const TimeKey& k) { return k.over ? *k.over : std::vector<json::Text>{}; };
  return a.value == b.value && a.at == b.at && list(a) == list(b);
}

json::Json Trim::to_json() const {
  out::Obj o;
  o.put("edge", out::str(left ? "start" : "end")).put("delta", delta);
  if (advance != 0) o.put("advance", advance);
  if (at) o.put("at", out::str(*at));
  return o.done();
}

const TimeKey* ClipKeys::end_key(bool loop_on_flag) const noexcept {
  if (!end || loop_on_flag) return nullptr;
  if (ChangeOrder::of(span.at) > ChangeOrder::of(end->at)) return nullptr;
  return &*end;
}

json::Json ClipKeys::to_json() const {
  out::Obj o;
  o.put("start", start.to_json()).put("span", span.to_json());
  if (end) o.put("end", end->to_json());
  o.put("placement", placement.to_json());
  if (loop_on) o.put("loopOn", *loop_on);
  if (loop_start) o.put("loopStart", loop_start->to_json());
  if (loop_end) o.put("loopEnd", loop_end->to_json());
  if (grid != 0) o.put("grid", grid);
  if (!trims.empty()) {
    out::Obj t;
    for (const auto& [key, trim] : trims) t.put_text_key(key, trim.to_json());
    o.put("trims", t.done());
  }
  return o.done();
}

std::uint64_t change_number(std::string_view change) noexcept {
  if (change.size() < 18 || !base::utf8::is_char_boundary(change, 17)) return 0;
  std::string_view rest = change.substr(17);
  if (rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return 0;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return 0;
    n = n * 10 + d;
  }
  return n;
}

ChangeOrder ChangeOrder::of(const std::optional<Str>& change) noexcept {
  if (!change) return ChangeOrder{};
  return ChangeOrder{change_number(change->view()), change->view()};
}

ChangeOrder latest(const ClipKeys& keys, const TimeKey& key, bool left) {
  ChangeOrder best = ChangeOrder::of(key.at);
  for (const auto& [trim_key, trim] : keys.trims) {
    if (trim.left != left || key.counts(trim_key)) continue;
    const ChangeOrder c = ChangeOrder::of(trim.at);
    if (c.number > best.number || (c.number == best.number && c.text >= best.text)) best = c;
  }
  return best;
}

ClipKeys of(const schema::MidiClip& c) {
  ClipKeys k;
  k.placement = c.placement;
  k.start = TimeKey::plain(c.offset);
  k.span = TimeKey::plain(c.length);
  if (c.looping) {
    k.loop_on = c.looping->on;
    k.loop_start = TimeKey::plain(c.looping->start);
    k.loop_end = TimeKey::plain(c.looping->end);
  }
  k.grid = c.grid;
  return k;
}

}  // namespace clip_keys

namespace schema {
namespace {

using clip_keys::ClipKeys;
using clip_keys::TimeKey;

double round_nano(double x) { return std::round(x * 1e9) / 1e9; }

constexpr double kShortest = 1.0 / 64;

}  // namespace

ClipKeys MidiClip::keys_or_plain() const { return keys ? *keys : clip_keys::of(*this); }

ClipKeys& MidiClip::keys_mut() {
  if (!keys) {
    keys = std::make_shared<ClipKeys>(clip_keys::of(*this));
  }
  return make_mut(keys);
}

void MidiClip::set_keys(ClipKeys k) {
  keys = std::make_shared<ClipKeys>(std::move(k));
  derive();
}

void MidiClip::derive() {
  if (!keys) return;
  const ClipKeys& k = *keys;

  double shift = -0.0;
  for (const auto& [key, trim] : k.trims) {
    if (trim.left) shift += trim.delta;
  }
  Placement place = k.placement;
  place.shift(shift);
  const double new_grid = k.grid + shift;

  std::optional<clip_loop::ClipLoop> loop;
  if (k.loop_on || k.loop_start || k.loop_end) {
    double ls = k.loop_start ? k.loop_start->value : k.start.value;
    double le = k.loop_end ? k.loop_end->value : ls + std::max(k.span.value, 0.25);
    if (le - ls < 0.249999999) {
      const auto at_of = [](const std::optional<TimeKey>& t) {
        return t ? clip_keys::ChangeOrder::of(t->at) : clip_keys::ChangeOrder{};
      };
      if (at_of(k.loop_end) > at_of(k.loop_start)) {
        ls = le - 0.25;
      } else {
        le = ls + 0.25;
      }
    }
    loop = clip_loop::ClipLoop{k.loop_on.value_or(false), ls, le};
  }

  double new_offset = k.start.value;
  for (const auto& [key, trim] : k.trims) {
    if (trim.left && !k.start.counts(key)) new_offset += trim.advance;
  }
  if (std::abs(new_offset) <= 1e-9) new_offset = 0;

  double new_length;
  if (const TimeKey* e = k.end_key(loop && loop->on)) {
    double end_beat = e->value;
    for (const auto& [key, trim] : k.trims) {
      if (!trim.left && !e->counts(key)) end_beat += trim.delta;
    }
    new_length = end_beat - new_offset;
    if (new_length <= 1e-9) {
      new_length = kShortest;
      if (clip_keys::latest(k, *e, false) > clip_keys::latest(k, k.start, true)) {
        new_offset = end_beat - kShortest;
      }
    }
  } else {
    new_length = k.span.value;
    for (const auto& [key, trim] : k.trims) {
      if (!trim.left && !k.span.counts(key)) new_length += trim.delta;
    }
    new_length -= shift;
    if (new_length <= 1e-9) new_length = kShortest;
  }

  if (!k.trims.empty()) {
    if (auto s = place.start()) place.set_start(round_nano(*s));
    placement = place;
    grid = round_nano(new_grid);
    length = round_nano(new_length);
    offset = round_nano(new_offset);
  } else {
    placement = place;
    grid = new_grid;
    length = new_length;
    offset = new_offset;
  }
  // Without a loop the loop bounds carry no meaning; the clip has no loop.
  looping = loop;

  if (*keys == clip_keys::of(*this)) keys.reset();
}

bool MidiClip::loops() const noexcept {
  return looping && looping->on && looping->end - looping->start >= 0.249999999 &&
         offset < looping->end - 1e-9;
}

MidiClip MidiClip::from_beat(double x) const {
  MidiClip c = *this;
  c.placement.shift(x);
  c.length = length - x;
  if (loops() && x >= looping->end - offset) {
    const double span = looping->end - looping->start;
    double r = std::fmod(x - (looping->end - offset), span);
    if (r < 0) r += span;
    c.offset = looping->start + r;
  } else {
    c.offset = offset + x;
  }
  c.grid = grid + x;
  c.keys.reset();
  return c;
}

RackExtras& Device::rack_mut() {
  if (!rack) rack.emplace();
  return *rack;
}

void Device::prune_rack() {
  if (rack && rack->is_default()) rack.reset();
}

std::optional<Variation> Device::variation(const id::VariationId& vid) const {
  if (!rack) return std::nullopt;
  const VariationData* data = rack->variations.get(vid);
  if (!data) return std::nullopt;
  const Text* name = rack->variation_names.get(vid);
  return Variation{*data, name ? *name : Text::from("Variation")};
}

}  // namespace schema
}  // namespace velk::model
