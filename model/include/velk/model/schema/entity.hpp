#pragma once
// Entities: the sixteen kinds of stored things of a song. An entity is a plain
// record while it is built, then shared immutably (Shared<Entity>) and replaced
// whole when a change writes it: copy, change, make_shared.

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "velk/base/box.hpp"
#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/id.hpp"
#include "velk/model/json/js_map.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/json/value.hpp"
#include "velk/model/schema/arp.hpp"
#include "velk/model/schema/chord.hpp"
#include "velk/model/schema/clip_keys.hpp"
#include "velk/model/schema/field.hpp"
#include "velk/model/schema/harmony.hpp"
#include "velk/model/schema/keys.hpp"
#include "velk/model/schema/kind.hpp"
#include "velk/model/schema/melody.hpp"
#include "velk/model/schema/rows.hpp"
#include "velk/model/schema/trig.hpp"
#include "velk/model/schema/val.hpp"
#include "velk/model/schema/values.hpp"
#include "velk/model/schema/warp.hpp"

namespace velk::model::schema {

using json::Text;

struct Ref;
struct Stamp;

struct Scene {
  id::SceneId id;
  Text name;
  Str order;
};

struct Track {
  id::TrackId id;
  TrackType type;
  Text name;
  Str order;
  std::optional<id::TrackId> group;
  double gain = 1;
  double pan = 0;
  bool split_pan = false;
  double pan_left = -1;
  double pan_right = 1;
  bool muted = false;
  std::optional<Str> print;
  json::JsMap<id::TrackId, double> sends;
  std::optional<double> swing;
};

struct AudioClip {
  id::ClipId id;
  id::TrackId track_id;
  Placement placement;
  Text name;
  double length = 0;
  Audio audio;
  std::optional<id::TakeId> take;
  bool enabled = true;
  double gain_db = 0;
  std::optional<ImportedSource> source;
  warp::AudioTiming timing;  // warpEnabled, warp, timing, and loopOn inverted
  double fade_in = 0;
  double fade_out = 0;
  double fade_in_skew = 0;
  double fade_in_slope = 0;
  double fade_out_skew = 0;
  double fade_out_slope = 0;
  bool auto_fade_in = false;
  bool auto_fade_out = false;
  std::optional<Str> end_key;
  std::optional<Str> crossfade_from;
  double transpose = 0;
  double detune = 0;
  bool reversed = false;
  warp::WarpMode warp_mode = warp::WarpMode::Beats;
};

struct MidiClip {
  bool enabled = true;
  id::ClipId id;
  id::TrackId track_id;
  Placement placement;
  Text name;
  double length = 0;
  double offset = 0;
  std::optional<harmony::arp::Arp> arp;
  rows::Rows rows;
  std::optional<rows::ClipFill> fill;
  std::optional<harmony::melody::Rhythm> rhythm;
  json::JsMap<harmony::melody::LineStep, harmony::melody::LineEntry> line;
  std::optional<clip_loop::ClipLoop> looping;
  Shared<clip_keys::ClipKeys> keys;  // null: the plain values say everything
  double origin = 0;
  double grid = 0;

  // A copy of the keys, or the keys the plain values make.
  clip_keys::ClipKeys keys_or_plain() const;
  // The clip's own keys for changing (made from the plain values, or unshared).
  clip_keys::ClipKeys& keys_mut();
  void set_keys(clip_keys::ClipKeys keys);
  // Recomputes the plain values from the keys; drops keys that say nothing more.
  void derive();
  // The part of the clip from beat x (counted from its start) to its end.
  MidiClip from_beat(double x) const;
  // The content beat up to which the clip's content is shown.
  template <class Notes>
  double shown_end(const Notes& notes) const;
  bool loops() const noexcept;
};

struct Note {
  id::NoteId id;
  id::ClipId clip_id;
  std::uint8_t pitch = 60;
  std::uint8_t velocity = 100;
  double start = 0;
  double length = 0;
  std::optional<std::uint8_t> chord_root;
  bool hand_note = false;
  trig::Trig trig;
  json::JsMap<ParamRef, double> locks;
};

struct Device {
  id::DeviceId id;
  Processor processor;
  id::TrackId track_id;
  std::optional<id::ChainId> chain;
  Str order;
  Text name;
  bool enabled = true;
  Shared<PluginState> state;  // null: none
  std::optional<Sample> sample;
  json::JsMap<Text, double> params;
  json::JsMap<ParamRef, Mapping> maps;
  json::JsMap<MacroSlot, Text> labels;
  base::Box<RackExtras> rack;  // empty: all rack settings at their defaults

  RackExtras& rack_mut();
  void prune_rack();
  std::uint8_t macro_count() const noexcept { return rack ? rack->macro_count : 8; }
  std::optional<Variation> variation(const id::VariationId& id) const;
};

struct Take {
  id::TakeId id;
  id::ClipId clip_id;
  Str order;
  Text name;
  double start = 0;
  Audio audio;
  warp::AudioTiming timing;
};

struct Song {
  Str id = Str::from(id::kSongId);
  double tempo = 120;
  std::uint8_t numerator = 4;
  std::uint8_t denominator = 4;
  std::optional<harmony::Key> key;
  std::optional<double> swing;
  json::JsMap<EnvelopeTarget, bool> overrides;
};

struct MidiOutput {
  Str id;
  Text port;
  bool clock = false;
  double offset = 0;
};

struct Section {
  id::SectionId id;
  Text name;
  double length = 0;
  std::optional<Str> order;
};

struct Version {
  id::VersionId id;
  id::SectionId section_id;
  Text name;
  Str order;
};

struct Slot {
  id::SlotId id;
  id::VersionId version_id;
  Str order;
  double start = 0;
};

struct Chain {
  id::ChainId id;
  id::DeviceId rack;
  bool parallel = false;
  Str order;
  Text name;
  std::optional<KeyRange> key;
  std::optional<std::uint8_t> plays;
  std::optional<std::uint8_t> choke;
};

struct EnvelopePoint {
  id::PointId id;
  EnvelopeAddress address;
  double beat = 0;
  double value = 0;
};

struct Chord {
  Str id;
  harmony::chord::ChordSpec spec;
  std::optional<Text> name;
  Str order;
};

struct Locator {
  id::LocatorId id;
  double beat = 0;
  Text name;
};

using EntityVariant =
    std::variant<Scene, Track, AudioClip, MidiClip, Note, Device, Take, Song, MidiOutput, Section,
                 Version, Slot, Chain, EnvelopePoint, Chord, Locator>;
static_assert(std::variant_size_v<EntityVariant> == kKindCount);

template <class T>
constexpr Kind kind_of() {
  constexpr std::size_t i = []<std::size_t... I>(std::index_sequence<I...>) {
    std::size_t found = 0;
    ((std::is_same_v<T, std::variant_alternative_t<I, EntityVariant>> ? (found = I, 0) : 0), ...);
    return found;
  }
  (std::make_index_sequence<kKindCount>{});
  return static_cast<Kind>(i);
}
static_assert(kind_of<Scene>() == Kind::Scene && kind_of<Track>() == Kind::Track);
static_assert(kind_of<AudioClip>() == Kind::AudioClip && kind_of<MidiClip>() == Kind::MidiClip);
static_assert(kind_of<Note>() == Kind::Note && kind_of<Device>() == Kind::Device);
static_assert(kind_of<Take>() == Kind::Take && kind_of<Song>() == Kind::Song);
static_assert(kind_of<MidiOutput>() == Kind::MidiOutput && kind_of<Section>() == Kind::Section);
static_assert(kind_of<Version>() == Kind::Version && kind_of<Slot>() == Kind::Slot);
static_assert(kind_of<Chain>() == Kind::Chain && kind_of<EnvelopePoint>() == Kind::EnvelopePoint);
static_assert(kind_of<Chord>() == Kind::Chord && kind_of<Locator>() == Kind::Locator);

struct Entity {
  EntityVariant v;

  Kind kind() const noexcept { return static_cast<Kind>(v.index()); }
  // The entity's id text.
  std::string_view id() const noexcept;
  template <class T>
  const T* as() const noexcept {
    return std::get_if<T>(&v);
  }
  template <class T>
  T* as_mut() noexcept {
    return std::get_if<T>(&v);
  }

  // "kind", "id", the kind's always-written fields, then its conditional
  // fields in their table order.
  json::Json to_json() const;

  // One field by tag, with each kind's coercions; writing never fails (a value
  // of the wrong variant is coerced or ignored). Map-valued fields and fields
  // the kind does not hold read as Null and ignore writes.
  Val get(Field field) const;
  void set(Field field, const Val& value);
  // One entry of a map-valued field: set with a value of the accepted variant,
  // removed otherwise; keys that do not parse are ignored.
  void set_map_entry(Field field, const Text& key, const std::optional<Val>& value);
  std::optional<Val> map_entry(Field field, const Text& key) const;

  // The references this entity holds, in a fixed order per kind (refs.hpp).
  std::vector<Ref> refs() const;
  // Sets the `at` of the keyed values and trims of a MIDI clip that the stamps
  // name, then re-derives the clip; any other entity is left unchanged.
  void stamp(const std::vector<Stamp>& stamps);
  // Sets the `at` of one timing entry of an audio clip or take.
  void stamp_timing(const Text& key, const Str& change);
};

// A Number as a plain key, a TimeKey as a copy; anything else gives nothing.
std::optional<clip_keys::TimeKey> time_key(const Val& value);
// A plain key as its Number, any other as a TimeKey value.
Val time_val(const clip_keys::TimeKey& key);
Val time_val(const std::optional<clip_keys::TimeKey>& key);
// The receiving track of a send entry key (unpaired surrogates as U+FFFD).
Str send_key(const Text& key);

// The master track: id "master", name "Master", type master, the first order key.
Entity master_track();

template <class Notes>
double MidiClip::shown_end(const Notes& notes) const {
  if (!loops()) return offset + length;
  double end = looping->end;
  const double m = offset < looping->start ? offset : looping->start;
  for (const Note& n : notes) {
    if (n.start >= m - 1e-9 && n.start + n.length > end) end = n.start + n.length;
  }
  return end;
}

}  // namespace velk::model::schema

namespace velk::model::clip_keys {

// The keys that a MIDI clip's plain values make: plain keys, its loop when it
// has one, its grid, no end and no trims.
ClipKeys of(const schema::MidiClip& clip);

}  // namespace velk::model::clip_keys
