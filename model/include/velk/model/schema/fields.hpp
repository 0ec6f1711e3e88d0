#pragma once
// One table per entity kind: every stored field of the kind once, with its
// tag, its member, when the JSON form writes it and the value a decoded entity
// takes when it lacks the field. Reading and writing a field by tag, the JSON
// form and the decoder's field steps and defaults are all made from these
// tables, so that a new field is one line here, besides what the format itself
// fixes in field.hpp and field.cpp (its tag, name, version and place in the
// kind's field order) and, when its value needs a reader of its own, the
// decoder's field_value.
//
// A table lists its fields in the order of the kind's JSON form; the decoder
// reads them in the kind's field order, which is part of the format (audio
// clips, MIDI clips and devices read theirs in an order of their own). Members
// of the JSON form that are no field (a chain's "rack") are named by Key: only
// the JSON form writes them. Map-valued fields hold no value of their own:
// their entries are read and written one by one (Entity::map_entry).

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "velk/model/schema/entity.hpp"

namespace velk::model::schema::table {

// When the JSON form writes a field.
namespace put {
struct Always {};
struct IfSet {};       // an optional or shared value that is set: its value
struct IfChanged {};   // when it differs from its default
struct IfNotEmpty {};  // a map with entries
struct Together {};    // a run of such fields, all of them when any differs from its default
struct Elsewhere {};   // inside another member of the JSON form
}  // namespace put
inline constexpr put::Always always;
inline constexpr put::IfSet if_set;
inline constexpr put::IfChanged if_changed;
inline constexpr put::IfNotEmpty if_not_empty;
inline constexpr put::Together together;
inline constexpr put::Elsewhere elsewhere;

// The value a decoded entity takes when it lacks the field.
struct Required {};   // none: the entity is refused
struct Null {};       // the null value
struct EmptyName {};  // the empty text
template <class T>
struct Is {
  T value;
};
template <class T>
Is(T) -> Is<T>;

// A member of the JSON form that is no field.
struct Key {
  std::string_view name;
};
// Members of the JSON form that one value writes together.
struct Members {};
inline constexpr Members members;

// A note's chord root: a pitch class, 0 to 11; anything else clears it.
struct ChordRoot {
  std::optional<std::uint8_t>& root;
};
struct ConstChordRoot {
  const std::optional<std::uint8_t>& root;
  explicit operator bool() const noexcept { return root.has_value(); }
  std::uint8_t operator*() const { return *root; }
};
inline ChordRoot chord_root(std::optional<std::uint8_t>& r) { return {r}; }
inline ConstChordRoot chord_root(const std::optional<std::uint8_t>& r) { return {r}; }

// An audio clip's loop switch, stored inverted; anything but a Bool leaves
// the loop on.
struct LoopOn {
  bool& off;
};
struct ConstLoopOn {
  const bool& off;
};
inline LoopOn loop_on(bool& off) { return {off}; }
inline ConstLoopOn loop_on(const bool& off) { return {off}; }

// A device's plug-in state: a Str sets a state holding that text alone.
struct PluginStateRef {
  Shared<PluginState>& state;
};
inline PluginStateRef plugin_state(Shared<PluginState>& s) { return {s}; }
inline const Shared<PluginState>& plugin_state(const Shared<PluginState>& s) { return s; }

// A rack's macro count, kept with the other rack settings that are stored
// only while one differs from its default.
struct MacroCount {
  Device& device;
};
struct ConstMacroCount {
  const Device& device;
};
inline MacroCount macro_count(Device& d) { return {d}; }
inline ConstMacroCount macro_count(const Device& d) { return {d}; }

// One map of a rack's settings (empty while the rack holds only defaults);
// its entries are read and written one by one.
template <class M>
struct RackMap {
  const base::Box<RackExtras>& rack;
  M RackExtras::*member;
  bool empty() const noexcept { return !rack || ((*rack).*member).empty(); }
  const M& map() const noexcept { return (*rack).*member; }
};
template <class M>
RackMap<M> rack_map(const base::Box<RackExtras>& rack, M RackExtras::*member) {
  return {rack, member};
}

// A plug-in device's role, written inside its processor.
struct PluginRoleRef {
  Processor& processor;
};
struct ConstPluginRoleRef {
  const Processor& processor;
};
inline PluginRoleRef plugin_role(Processor& p) { return {p}; }
inline ConstPluginRoleRef plugin_role(const Processor& p) { return {p}; }

// A MIDI clip's value held by its keys: read from its keys (or from the keys
// its plain values make), written to its own keys and then derived; the JSON
// form writes the plain value, and the keys whole under "keys".
template <class P, class K>
struct ClipKey {
  const MidiClip& clip;
  const P& plain;
  K clip_keys::ClipKeys::*key;
};
// The plain value of a keyed value that the JSON form writes only inside the
// clip's keys.
struct Unwritten {};
inline constexpr Unwritten unwritten;
template <class K>
struct ClipKeyRef {
  MidiClip& clip;
  K clip_keys::ClipKeys::*key;
};
template <class P, class K>
ClipKey<P, K> clip_key(const MidiClip& c, const P& plain, K clip_keys::ClipKeys::*key) {
  return {c, plain, key};
}
template <class P, class K>
ClipKeyRef<K> clip_key(MidiClip& c, const P&, K clip_keys::ClipKeys::*key) {
  return {c, key};
}

// A value that only a value of its own variant changes; any other leaves it.
template <class T>
struct Kept {
  std::optional<T>& value;
};
template <class T>
Kept<T> kept(std::optional<T>& x) {
  return {x};
}
template <class T>
const std::optional<T>& kept(const std::optional<T>& x) {
  return x;
}

template <class X, class T>
concept record_of = std::same_as<std::remove_const_t<X>, T>;

template <class V, record_of<Scene> X>
void fields(V& v, X& x) {
  v(Field::Name, x.name, always, EmptyName{});
  v(Field::Order, x.order, always, Required{});
}

template <class V, record_of<Track> X>
void fields(V& v, X& x) {
  v(Field::Type, x.type, always, Required{});
  v(Field::Name, x.name, always, EmptyName{});
  v(Field::Order, x.order, always, Required{});
  v(Field::Group, x.group, always, Null{});
  v(Field::Gain, x.gain, always, Is{1.0});
  v(Field::Pan, x.pan, always, Is{0.0});
  v(Field::Muted, x.muted, always, Is{false});
  v(Field::Print, x.print, always, Null{});
  v(Field::Sends, x.sends, always, Null{});
  v(Field::SplitPan, x.split_pan, together, Is{false});
  v(Field::PanLeft, x.pan_left, together, Is{-1.0});
  v(Field::PanRight, x.pan_right, together, Is{1.0});
  v(Field::Swing, x.swing, if_set, Null{});
}

template <class V, record_of<AudioClip> X>
void fields(V& v, X& x) {
  v(Field::TrackId, x.track_id, always, Required{});
  v(Field::Placement, x.placement, always, Required{});
  v(Field::Name, x.name, always, EmptyName{});
  v(Field::Length, x.length, always, Required{});
  v(Field::Audio, x.audio, always, Required{});
  v(Field::Take, x.take, always, Null{});
  v(Field::Enabled, x.enabled, if_changed, Is{true});
  v(Field::GainDb, x.gain_db, if_changed, Is{0.0});
  v(Key{"source"}, x.source, if_set, Null{});
  v(Field::WarpEnabled, x.timing.base_on, if_changed, Is{false});
  v(Field::Warp, x.timing.base, if_set, Null{});
  v(Field::FadeIn, x.fade_in, if_changed, Is{0.0});
  v(Field::FadeOut, x.fade_out, if_changed, Is{0.0});
  v(Field::FadeInSkew, x.fade_in_skew, if_changed, Is{0.0});
  v(Field::FadeInSlope, x.fade_in_slope, if_changed, Is{0.0});
  v(Field::FadeOutSkew, x.fade_out_skew, if_changed, Is{0.0});
  v(Field::FadeOutSlope, x.fade_out_slope, if_changed, Is{0.0});
  v(Field::AutoFadeIn, x.auto_fade_in, if_changed, Is{false});
  v(Field::AutoFadeOut, x.auto_fade_out, if_changed, Is{false});
  v(Field::EndKey, x.end_key, if_set, Null{});
  v(Field::CrossfadeFrom, x.crossfade_from, if_set, Null{});
  v(Field::Transpose, x.transpose, if_changed, Is{0.0});
  v(Field::Detune, x.detune, if_changed, Is{0.0});
  v(Field::Reversed, x.reversed, if_changed, Is{false});
  v(Field::LoopOn, loop_on(x.timing.loop_off), if_changed, Is{true});
  v(Field::WarpMode, x.warp_mode, if_changed, Is{warp::WarpMode::Beats});
  v(Field::Timing, x.timing.ops, if_not_empty, Null{});
}

template <class V, record_of<MidiClip> X>
void fields(V& v, X& x) {
  using clip_keys::ClipKeys;
  v(Field::TrackId, x.track_id, always, Required{});
  v(Field::Placement, clip_key(x, x.placement, &ClipKeys::placement), always, Required{});
  v(Field::Name, x.name, always, EmptyName{});
  v(Field::Length, clip_key(x, x.length, &ClipKeys::span), always, Required{});
  v(Field::Enabled, x.enabled, if_changed, Is{true});
  v(Field::Offset, clip_key(x, x.offset, &ClipKeys::start), if_changed, Is{0.0});
  v(Field::Arp, x.arp, if_set, Null{});
  v(Field::Rows, x.rows, if_not_empty, Null{});
  v(Field::Fill, kept(x.fill), if_set, Null{});
  v(Field::Rhythm, x.rhythm, if_set, Null{});
  v(Field::Line, x.line, if_not_empty, Null{});
  v(Key{"loop"}, x.looping, if_set, Null{});
  v(Field::LoopOn, clip_key(x, unwritten, &ClipKeys::loop_on), elsewhere, Null{});
  v(Field::LoopStart, clip_key(x, unwritten, &ClipKeys::loop_start), elsewhere, Null{});
  v(Field::LoopEnd, clip_key(x, unwritten, &ClipKeys::loop_end), elsewhere, Null{});
  v(Field::End, clip_key(x, unwritten, &ClipKeys::end), elsewhere, Null{});
  v(Field::Grid, clip_key(x, x.grid, &ClipKeys::grid), if_changed, Is{0.0});
  v(Field::Origin, x.origin, if_changed, Is{0.0});
  v(Field::Trims, x.keys, elsewhere, Null{});
  v(Key{"keys"}, x.keys, if_set, Null{});
}

template <class V, record_of<Note> X>
void fields(V& v, X& x) {
  v(Field::ClipId, x.clip_id, always, Required{});
  v(Field::Pitch, x.pitch, always, Required{});
  v(Field::Velocity, x.velocity, always, Is{100.0});
  v(Field::Start, x.start, always, Required{});
  v(Field::Length, x.length, always, Required{});
  v(Field::HandNote, x.hand_note, if_changed, Is{false});
  v(Field::ChordRoot, chord_root(x.chord_root), if_set, Null{});
  v(Field::Chance, x.trig.chance, if_set, Null{});
  v(Field::Condition, x.trig.condition, if_set, Null{});
  v(Field::Repeat, x.trig.repeat, if_set, Null{});
  v(Field::LockTrig, x.trig.lock_trig, if_changed, Is{false});
  v(Field::Locks, x.locks, if_not_empty, Null{});
}

template <class V, record_of<Device> X>
void fields(V& v, X& x) {
  v(Key{"processor"}, x.processor, always, Required{});
  v(Field::TrackId, x.track_id, always, Required{});
  v(Field::Chain, x.chain, if_set, Null{});
  v(Field::Order, x.order, always, Required{});
  v(Field::Name, x.name, always, EmptyName{});
  v(Field::Enabled, x.enabled, always, Is{true});
  v(Field::State, plugin_state(x.state), always, Null{});
  v(Field::Params, x.params, always, Null{});
  v(Field::Maps, x.maps, if_not_empty, Null{});
  v(Field::Labels, x.labels, if_not_empty, Null{});
  v(Field::MacroCount, macro_count(x), if_changed, Is{8.0});
  v(Field::MacroKinds, rack_map(x.rack, &RackExtras::macro_kinds), if_not_empty, Null{});
  v(Field::Variations, rack_map(x.rack, &RackExtras::variations), if_not_empty, Null{});
  v(Field::VariationNames, rack_map(x.rack, &RackExtras::variation_names), if_not_empty, Null{});
  v(Field::PluginRole, plugin_role(x.processor), elsewhere, Null{});
  v(Field::Sample, x.sample, if_set, Null{});
}

template <class V, record_of<Take> X>
void fields(V& v, X& x) {
  v(Field::ClipId, x.clip_id, always, Required{});
  v(Field::Order, x.order, always, Required{});
  v(Field::Name, x.name, always, EmptyName{});
  v(Field::Start, x.start, always, Is{0.0});
  v(Field::Audio, x.audio, always, Required{});
  v(Field::WarpEnabled, x.timing.base_on, if_changed, Is{false});
  v(Field::Warp, x.timing.base, if_set, Null{});
  v(Field::Timing, x.timing.ops, if_not_empty, Null{});
}

template <class V, record_of<Song> X>
void fields(V& v, X& x) {
  v(Field::Tempo, x.tempo, always, Required{});
  v(Field::Numerator, x.numerator, always, Required{});
  v(Field::Denominator, x.denominator, always, Required{});
  v(Field::Key, x.key, if_set, Null{});
  v(Field::Swing, x.swing, if_set, Null{});
  v(Field::Overrides, x.overrides, if_not_empty, Null{});
}

template <class V, record_of<MidiOutput> X>
void fields(V& v, X& x) {
  v(Field::Port, x.port, always, Required{});
  v(Field::Clock, x.clock, always, Required{});
  v(Field::Offset, x.offset, always, Is{0.0});
}

template <class V, record_of<Section> X>
void fields(V& v, X& x) {
  v(Field::Name, x.name, always, EmptyName{});
  v(Field::Length, x.length, always, Required{});
  v(Field::Order, x.order, if_set, Null{});
}

template <class V, record_of<Version> X>
void fields(V& v, X& x) {
  v(Field::SectionId, x.section_id, always, Required{});
  v(Field::Name, x.name, always, Required{});
  v(Field::Order, x.order, always, Required{});
}

template <class V, record_of<Slot> X>
void fields(V& v, X& x) {
  v(Field::VersionId, x.version_id, always, Required{});
  v(Field::Order, x.order, always, Required{});
  v(Field::Start, x.start, always, Required{});
}

template <class V, record_of<Chain> X>
void fields(V& v, X& x) {
  v(Key{"rack"}, x.rack, always, Required{});
  v(Field::Order, x.order, always, Required{});
  v(Field::Name, x.name, always, EmptyName{});
  v(Key{"parallel"}, x.parallel, if_changed, Is{false});
  v(Field::Key, x.key, if_set, Null{});
  v(Field::Plays, x.plays, if_set, Null{});
  v(Field::Choke, x.choke, if_set, Null{});
}

template <class V, record_of<EnvelopePoint> X>
void fields(V& v, X& x) {
  v(members, x.address, always, Required{});  // "owner", "target" and the target's ids
  v(Field::Beat, x.beat, always, Required{});
  v(Field::Value, x.value, always, Required{});
}

template <class V, record_of<Chord> X>
void fields(V& v, X& x) {
  v(Field::Spec, x.spec, always, Required{});
  v(Field::Name, x.name, always, Null{});
  v(Field::Order, x.order, always, Required{});
}

template <class V, record_of<Locator> X>
void fields(V& v, X& x) {
  v(Field::Beat, x.beat, always, Required{});
  v(Field::Name, x.name, always, Required{});
}

// True for the kinds whose fields come from a table.
struct Probe {
  template <class Tag, class M, class P, class D>
  void operator()(Tag, M&&, P, D) {}
};
template <class T>
concept tabled = requires(T& x, Probe& p) { fields(p, x); };

// The value a decoded entity takes when it lacks the field; none: required.
inline std::optional<Val> default_val(Required) { return std::nullopt; }
inline std::optional<Val> default_val(Null) { return Val{}; }
inline std::optional<Val> default_val(EmptyName) { return Val{json::Text()}; }
template <class T>
std::optional<Val> default_val(Is<T> d) {
  return Val{d.value};
}

}  // namespace velk::model::schema::table
