// Reading and writing one field of an entity by tag, with the fixed coercions
// of each kind. Writing never fails: refusing bad values is the readers' work.

#include <memory>

#include "schema/utf16.hpp"
#include "velk/base/sat_cast.hpp"
#include "velk/model/schema/entity.hpp"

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
std::optional<Str> opt_str(const Val& v) {
  if (const Str* s = v.get<Str>()) return *s;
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

// --- single-valued fields, kind by kind ---

Val get_of(const Scene& e, F f) {
  if (f == F::Name) return e.name;
  if (f == F::Order) return e.order;
  return {};
}
void set_of(Scene& e, F f, const Val& v) {
  if (f == F::Name) e.name = text(v);
  if (f == F::Order) e.order = v.str();
}

Val get_of(const Track& e, F f) {
  switch (f) {
    case F::Type:
      return e.type;
    case F::Name:
      return e.name;
    case F::Order:
      return e.order;
    case F::Group:
      return opt_id_val(e.group);
    case F::Gain:
      return e.gain;
    case F::Pan:
      return e.pan;
    case F::PanLeft:
      return e.pan_left;
    case F::PanRight:
      return e.pan_right;
    case F::SplitPan:
      return e.split_pan;
    case F::Muted:
      return e.muted;
    case F::Print:
      return opt_id_val(e.print);
    case F::Swing:
      return opt_val(e.swing);
    default:
      return {};
  }
}
void set_of(Track& e, F f, const Val& v) {
  switch (f) {
    case F::Type:
      spec(e.type, v);
      break;
    case F::Name:
      e.name = text(v);
      break;
    case F::Order:
      e.order = v.str();
      break;
    case F::Group:
      e.group = opt_id<id::TrackId>(v);
      break;
    case F::Gain:
      e.gain = number(v);
      break;
    case F::Pan:
      e.pan = number(v);
      break;
    case F::PanLeft:
      e.pan_left = number(v);
      break;
    case F::PanRight:
      e.pan_right = number(v);
      break;
    case F::SplitPan:
      e.split_pan = flag(v);
      break;
    case F::Muted:
      e.muted = flag(v);
      break;
    case F::Print:
      e.print = opt_str(v);
      break;
    case F::Swing:
      e.swing = opt_number(v);
      break;
    default:
      break;
  }
}

// The clip's numbers, flags and optional ids by tag (const or not).
template <class C>
auto audio_number(C& e, F f) -> decltype(&e.length) {
  switch (f) {
    case F::Length:
      return &e.length;
    case F::GainDb:
      return &e.gain_db;
    case F::FadeIn:
      return &e.fade_in;
    case F::FadeOut:
      return &e.fade_out;
    case F::FadeInSkew:
      return &e.fade_in_skew;
    case F::FadeInSlope:
      return &e.fade_in_slope;
    case F::FadeOutSkew:
      return &e.fade_out_skew;
    case F::FadeOutSlope:
      return &e.fade_out_slope;
    case F::Transpose:
      return &e.transpose;
    case F::Detune:
      return &e.detune;
    default:
      return nullptr;
  }
}
template <class C>
auto audio_flag(C& e, F f) -> decltype(&e.enabled) {
  switch (f) {
    case F::Enabled:
      return &e.enabled;
    case F::WarpEnabled:
      return &e.timing.base_on;
    case F::AutoFadeIn:
      return &e.auto_fade_in;
    case F::AutoFadeOut:
      return &e.auto_fade_out;
    case F::Reversed:
      return &e.reversed;
    default:
      return nullptr;
  }
}
template <class C>
auto audio_opt_str(C& e, F f) -> decltype(&e.end_key) {
  if (f == F::EndKey) return &e.end_key;
  if (f == F::CrossfadeFrom) return &e.crossfade_from;
  return nullptr;
}

Val get_of(const AudioClip& e, F f) {
  if (const double* d = audio_number(e, f)) return *d;
  if (const bool* b = audio_flag(e, f)) return *b;
  if (const auto* s = audio_opt_str(e, f)) return opt_id_val(*s);
  switch (f) {
    case F::TrackId:
      return id_val(e.track_id);
    case F::Placement:
      return e.placement;
    case F::Name:
      return e.name;
    case F::Audio:
      return share(e.audio);
    case F::Take:
      return opt_id_val(e.take);
    case F::Warp:
      return e.timing.base ? Val{e.timing.base} : Val{};
    case F::WarpMode:
      return e.warp_mode;
    case F::LoopOn:
      return !e.timing.loop_off;
    default:
      return {};
  }
}
void set_of(AudioClip& e, F f, const Val& v) {
  if (double* d = audio_number(e, f)) {
    *d = number(v);
    return;
  }
  if (bool* b = audio_flag(e, f)) {
    *b = flag(v);
    return;
  }
  if (auto* s = audio_opt_str(e, f)) {
    *s = opt_str(v);
    return;
  }
  switch (f) {
    case F::TrackId:
      e.track_id = id_of<id::TrackId>(v);
      break;
    case F::Placement:
      spec(e.placement, v);
      break;
    case F::Name:
      e.name = text(v);
      break;
    case F::Audio:
      if (const auto* a = v.get<Shared<Audio>>()) e.audio = **a;
      break;
    case F::Take:
      e.take = opt_id<id::TakeId>(v);
      break;
    case F::Warp: {
      const auto* w = v.get<Shared<warp::Warp>>();
      e.timing.base = w ? *w : nullptr;
      break;
    }
    case F::WarpMode: {
      const auto* m = v.get<warp::WarpMode>();
      e.warp_mode = m ? *m : warp::WarpMode::Beats;
      break;
    }
    case F::LoopOn: {
      // Stored inverted; anything but a Bool leaves the loop on.
      const bool* b = v.get<bool>();
      e.timing.loop_off = b ? !*b : false;
      break;
    }
    default:
      break;
  }
}

Val get_of(const MidiClip& e, F f) {
  switch (f) {
    case F::TrackId:
      return id_val(e.track_id);
    case F::Name:
      return e.name;
    case F::Origin:
      return e.origin;
    case F::Enabled:
      return e.enabled;
    case F::Arp:
      return e.arp ? Val{share(*e.arp)} : Val{};
    case F::Rhythm:
      return opt_val(e.rhythm);
    case F::Fill:
      return opt_val(e.fill);
    default:
      break;
  }
  const clip_keys::ClipKeys k = e.keys_or_plain();
  switch (f) {
    case F::Placement:
      return k.placement;
    case F::Length:
      return time_val(k.span);
    case F::Offset:
      return time_val(k.start);
    case F::LoopOn:
      return opt_val(k.loop_on);
    case F::LoopStart:
      return time_val(k.loop_start);
    case F::LoopEnd:
      return time_val(k.loop_end);
    case F::End:
      return time_val(k.end);
    case F::Grid:
      return k.grid;
    default:
      return {};
  }
}
void set_of(MidiClip& e, F f, const Val& v) {
  switch (f) {
    case F::TrackId:
      e.track_id = id_of<id::TrackId>(v);
      return;
    case F::Name:
      e.name = text(v);
      return;
    case F::Origin:
      e.origin = number(v);
      return;
    case F::Enabled:
      e.enabled = flag(v);
      return;
    case F::Arp: {
      const auto* a = v.get<Shared<harmony::arp::Arp>>();
      e.arp = a ? std::optional(**a) : std::nullopt;
      return;
    }
    case F::Rhythm:
      opt_spec(e.rhythm, v);
      return;
    case F::Fill:
      if (const auto* fill = v.get<rows::ClipFill>()) e.fill = *fill;
      return;
    case F::Placement: {
      const Placement* p = v.get<Placement>();
      if (!p) return;  // changes nothing and derives nothing
      e.keys_mut().placement = *p;
      break;
    }
    case F::Length:
      e.keys_mut().span = time_key(v).value_or(TimeKey::plain(0));
      break;
    case F::Offset:
      e.keys_mut().start = time_key(v).value_or(TimeKey::plain(0));
      break;
    case F::LoopOn: {
      const bool* b = v.get<bool>();
      e.keys_mut().loop_on = b ? std::optional(*b) : std::nullopt;
      break;
    }
    case F::LoopStart:
      e.keys_mut().loop_start = time_key(v);
      break;
    case F::LoopEnd:
      e.keys_mut().loop_end = time_key(v);
      break;
    case F::End:
      e.keys_mut().end = time_key(v);
      break;
    case F::Grid:
      e.keys_mut().grid = number(v);
      break;
    default:
      return;
  }
  e.derive();
}

Val get_of(const Note& e, F f) {
  switch (f) {
    case F::ClipId:
      return id_val(e.clip_id);
    case F::Pitch:
      return static_cast<double>(e.pitch);
    case F::Velocity:
      return static_cast<double>(e.velocity);
    case F::Start:
      return e.start;
    case F::Length:
      return e.length;
    case F::ChordRoot:
      return opt_num_val(e.chord_root);
    case F::Chance:
      return opt_val(e.trig.chance);
    case F::Condition:
      return opt_val(e.trig.condition);
    case F::Repeat:
      return opt_val(e.trig.repeat);
    case F::LockTrig:
      return e.trig.lock_trig;
    case F::HandNote:
      return e.hand_note;
    default:
      return {};  // the cut is kept by the replicated state
  }
}
void set_of(Note& e, F f, const Val& v) {
  switch (f) {
    case F::ClipId:
      e.clip_id = id_of<id::ClipId>(v);
      break;
    case F::Pitch:
      e.pitch = byte(v);
      break;
    case F::Velocity:
      e.velocity = byte(v);
      break;
    case F::Start:
      e.start = number(v);
      break;
    case F::Length:
      e.length = number(v);
      break;
    case F::ChordRoot: {
      const auto b = opt_byte(v);
      e.chord_root = b && *b < 12 ? b : std::nullopt;
      break;
    }
    case F::Chance:
      e.trig.chance = opt_number(v);
      break;
    case F::Condition:
      opt_spec(e.trig.condition, v);
      break;
    case F::Repeat:
      opt_spec(e.trig.repeat, v);
      break;
    case F::LockTrig:
      e.trig.lock_trig = flag(v);
      break;
    case F::HandNote:
      e.hand_note = flag(v);
      break;
    default:
      break;
  }
}

Val get_of(const Device& e, F f) {
  switch (f) {
    case F::TrackId:
      return id_val(e.track_id);
    case F::Chain:
      return opt_id_val(e.chain);
    case F::Order:
      return e.order;
    case F::Name:
      return e.name;
    case F::Enabled:
      return e.enabled;
    case F::State:
      return e.state ? Val{e.state} : Val{};
    case F::MacroCount:
      return static_cast<double>(e.macro_count());
    case F::PluginRole: {
      const auto* p = std::get_if<Processor::Plugin>(&e.processor.v);
      return p && p->role ? Val{*p->role} : Val{};
    }
    case F::Sample:
      return opt_val(e.sample);
    default:
      return {};
  }
}
void set_of(Device& e, F f, const Val& v) {
  switch (f) {
    case F::TrackId:
      e.track_id = id_of<id::TrackId>(v);
      break;
    case F::Chain:
      e.chain = opt_id<id::ChainId>(v);
      break;
    case F::Order:
      e.order = v.str();
      break;
    case F::Name:
      e.name = text(v);
      break;
    case F::Enabled:
      e.enabled = flag(v);
      break;
    case F::State:
      if (const Str* s = v.get<Str>()) {
        e.state = std::make_shared<PluginState>(PluginState{*s, {}, {}});
      } else if (const auto* st = v.get<Shared<PluginState>>()) {
        e.state = *st;
      } else {
        e.state = nullptr;
      }
      break;
    case F::MacroCount: {
      const std::uint8_t count = byte(v);
      if (count == 8 && !e.rack) break;
      e.rack_mut().macro_count = count;
      e.prune_rack();
      break;
    }
    case F::PluginRole:
      if (auto* p = std::get_if<Processor::Plugin>(&e.processor.v)) {
        const PluginRole* r = v.get<PluginRole>();
        p->role = r ? std::optional(*r) : std::nullopt;
      }
      break;
    case F::Sample:
      opt_spec(e.sample, v);
      break;
    default:
      break;
  }
}

Val get_of(const Take& e, F f) {
  switch (f) {
    case F::ClipId:
      return id_val(e.clip_id);
    case F::Order:
      return e.order;
    case F::Name:
      return e.name;
    case F::Start:
      return e.start;
    case F::Audio:
      return share(e.audio);
    case F::Warp:
      return e.timing.base ? Val{e.timing.base} : Val{};
    case F::WarpEnabled:
      return e.timing.base_on;
    default:
      return {};
  }
}
void set_of(Take& e, F f, const Val& v) {
  switch (f) {
    case F::ClipId:
      e.clip_id = id_of<id::ClipId>(v);
      break;
    case F::Order:
      e.order = v.str();
      break;
    case F::Name:
      e.name = text(v);
      break;
    case F::Start:
      e.start = number(v);
      break;
    case F::Audio:
      if (const auto* a = v.get<Shared<Audio>>()) e.audio = **a;
      break;
    case F::Warp: {
      const auto* w = v.get<Shared<warp::Warp>>();
      e.timing.base = w ? *w : nullptr;
      break;
    }
    case F::WarpEnabled:
      e.timing.base_on = flag(v);
      break;
    default:
      break;
  }
}

Val get_of(const Song& e, F f) {
  switch (f) {
    case F::Tempo:
      return e.tempo;
    case F::Numerator:
      return static_cast<double>(e.numerator);
    case F::Denominator:
      return static_cast<double>(e.denominator);
    case F::Key:
      return opt_val(e.key);
    case F::Swing:
      return opt_val(e.swing);
    default:
      return {};
  }
}
void set_of(Song& e, F f, const Val& v) {
  switch (f) {
    case F::Tempo:
      e.tempo = number(v);
      break;
    case F::Numerator:
      e.numerator = byte(v);
      break;
    case F::Denominator:
      e.denominator = byte(v);
      break;
    case F::Key:
      opt_spec(e.key, v);
      break;
    case F::Swing:
      e.swing = opt_number(v);
      break;
    default:
      break;
  }
}

Val get_of(const MidiOutput& e, F f) {
  if (f == F::Port) return e.port;
  if (f == F::Clock) return e.clock;
  if (f == F::Offset) return e.offset;
  return {};
}
void set_of(MidiOutput& e, F f, const Val& v) {
  if (f == F::Port) e.port = text(v);
  if (f == F::Clock) e.clock = flag(v);
  if (f == F::Offset) e.offset = number(v);
}

Val get_of(const Section& e, F f) {
  if (f == F::Name) return e.name;
  if (f == F::Length) return e.length;
  if (f == F::Order) return opt_id_val(e.order);
  return {};
}
void set_of(Section& e, F f, const Val& v) {
  if (f == F::Name) e.name = text(v);
  if (f == F::Length) e.length = number(v);
  if (f == F::Order) e.order = opt_str(v);
}

Val get_of(const Version& e, F f) {
  if (f == F::SectionId) return id_val(e.section_id);
  if (f == F::Name) return e.name;
  if (f == F::Order) return e.order;
  return {};
}
void set_of(Version& e, F f, const Val& v) {
  if (f == F::SectionId) e.section_id = id_of<id::SectionId>(v);
  if (f == F::Name) e.name = text(v);
  if (f == F::Order) e.order = v.str();
}

Val get_of(const Slot& e, F f) {
  if (f == F::VersionId) return id_val(e.version_id);
  if (f == F::Order) return e.order;
  if (f == F::Start) return e.start;
  return {};
}
void set_of(Slot& e, F f, const Val& v) {
  if (f == F::VersionId) e.version_id = id_of<id::VersionId>(v);
  if (f == F::Order) e.order = v.str();
  if (f == F::Start) e.start = number(v);
}

Val get_of(const Chain& e, F f) {
  switch (f) {
    case F::Order:
      return e.order;
    case F::Name:
      return e.name;
    case F::Key:
      return opt_val(e.key);
    case F::Plays:
      return opt_num_val(e.plays);
    case F::Choke:
      return opt_num_val(e.choke);
    default:
      return {};
  }
}
void set_of(Chain& e, F f, const Val& v) {
  switch (f) {
    case F::Order:
      e.order = v.str();
      break;
    case F::Name:
      e.name = text(v);
      break;
    case F::Key:
      opt_spec(e.key, v);
      break;
    case F::Plays:
      e.plays = opt_byte(v);
      break;
    case F::Choke:
      e.choke = opt_byte(v);
      break;
    default:
      break;
  }
}

Val get_of(const EnvelopePoint& e, F f) {
  if (f == F::Beat) return e.beat;
  if (f == F::Value) return e.value;
  return {};
}
void set_of(EnvelopePoint& e, F f, const Val& v) {
  if (f == F::Beat) e.beat = number(v);
  if (f == F::Value) e.value = number(v);
}

Val get_of(const Chord& e, F f) {
  if (f == F::Spec) return share(e.spec);
  if (f == F::Name) return opt_val(e.name);
  if (f == F::Order) return e.order;
  return {};
}
void set_of(Chord& e, F f, const Val& v) {
  if (f == F::Spec) {
    if (const auto* s = v.get<Shared<harmony::chord::ChordSpec>>()) e.spec = **s;
  }
  if (f == F::Name) opt_spec(e.name, v);
  if (f == F::Order) e.order = v.str();
}

Val get_of(const Locator& e, F f) {
  if (f == F::Beat) return e.beat;
  if (f == F::Name) return e.name;
  return {};
}
void set_of(Locator& e, F f, const Val& v) {
  if (f == F::Beat) e.beat = number(v);
  if (f == F::Name) e.name = text(v);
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
