#pragma once
// What each track and device plays: drum racks and samplers, parameter values
// under plug-in baselines, stored values, rack macros and note locks, and the
// flattened play state the graph compiler builds from. Every function is pure;
// results borrow from the project they were computed from.
//
// Songs come from peers, so every walk here is iterative and remembers what it
// entered: a rack nested in itself or a loop of macro mappings still ends.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "velk/model/id.hpp"
#include "velk/model/json/js_map.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/project/project.hpp"

namespace velk::model::play {

using schema::Chain;
using schema::Device;
using schema::ParamRef;
using schema::Project;

// Parameter references by device id bytes, then by name in UTF-16 units.
struct ParamLess {
  bool operator()(const ParamRef& a, const ParamRef& b) const noexcept;
};
using ParamSet = std::set<ParamRef, ParamLess>;
template <class V>
using ParamMap = std::map<ParamRef, V, ParamLess>;

// ---- Drum racks and samplers ----

// The chains of a rack that play, in stored order: a drum rack plays all; any
// other rack plays its parallel chains and its first chain that is not.
std::vector<const Chain*> played_chains(const Project& project, const Device& rack);

// True when some chain of the rack has a key range.
bool is_drum_rack(const Project& project, std::string_view rack_id);
// True when the device is a drum rack or an empty one that may become one.
bool is_drum_rack_device(const Project& project, const Device& device);
// The drum-rack chains above a device, outermost first.
std::vector<const Chain*> drum_path(const Project& project, std::string_view device_id);
// The pitch a note of `pitch` has after the pads of the path, or none when a
// pad's key range does not hold it.
std::optional<std::uint8_t> walk_pitch(std::span<const Chain* const> path, std::uint8_t pitch);
// The drum row (pad pitch) a parameter belongs to.
std::optional<std::uint8_t> row_of(const Project& project, const ParamRef& param);
// The drum rack a track plays, searched through the played chains of its racks.
const Device* track_drum_rack(const Project& project, std::string_view track_id);
// The sampler a pad chain plays, searched through nested plain racks.
const Device* chain_sampler(const Project& project, const Chain& chain);

namespace drums_only {
enum class Source : std::uint8_t { None, Drum, Other };
Source source(const Project& project, const Device& device);
}  // namespace drums_only

// ---- Macros, variations and parameter locks ----

// Every parameter value of a device: baseline, then stored, then macro-driven.
json::JsMap<json::Text, double> params(const Project& project, const Device& device);

struct Macro {
  std::uint8_t slot = 1;
  double value = 0;
  schema::MacroKind kind = schema::MacroKind::Knob;
  const json::Text* label = nullptr;
  std::vector<std::pair<const ParamRef*, schema::Mapping>> mappings;  // by ParamRef
};
// The sixteen macros of a rack, whatever its macro count.
std::vector<Macro> macros(const Project& project, const Device& rack);

// The non-rack parameters a parameter finally moves, through nested macros.
ParamSet macro_reach(const Project& project, const ParamRef& param);

struct VariationView {
  const id::VariationId* id = nullptr;
  json::JsMap<schema::MacroSlot, double> values;
  json::Text name;
  Str order;
};
// A rack's variations by order key, then id; unnamed ones are "Variation".
std::vector<VariationView> variations(const schema::RackExtras* extras);

// Where a locked value comes from: value = low + (high - low) * the lock's value.
struct LockSource {
  ParamRef param;
  double low = 0;
  double high = 1;
  friend bool operator==(const LockSource&, const LockSource&) = default;
};
struct Locked {
  double value = 0;
  std::optional<LockSource> source;
  friend bool operator==(const Locked&, const Locked&) = default;
};
// A parameter's value under a note's locks. `followed` holds the racks already
// followed and grows with each one this call follows.
std::optional<Locked> eval_with_locks(const Project& project, const ParamRef& param,
                                      const ParamMap<double>& locks, std::vector<Str>& followed);

enum class DormantReason : std::uint8_t { MissingDevice, NotPlayed, OtherVoice, OutOfRange };
std::string_view name(DormantReason r) noexcept;  // "missing device", "not played", …

struct DormantLock {
  ParamRef param;
  double value = 0;
  DormantReason reason = DormantReason::MissingDevice;
  friend bool operator==(const DormantLock&, const DormantLock&) = default;
};

enum class LockScope : std::uint8_t { Track, Pitch };

struct ResolvedLock {
  double value = 0;
  bool transposed = false;
  std::uint8_t pitch = 0;
  LockScope scope = LockScope::Track;
  friend bool operator==(const ResolvedLock&, const ResolvedLock&) = default;
};

struct NoteLocks {
  std::vector<DormantLock> dormant;  // by parameter, stable
  ParamMap<ResolvedLock> resolved;
  ParamMap<LockSource> sources;  // same keys as resolved
};

// Device ids of one track's walk.
using IdSet = std::set<std::string_view>;

NoteLocks resolve_note(const Project& project, const schema::Note& note, const IdSet& played,
                       const IdSet& racks);

// The one drum pitch a parameter belongs to.
std::optional<std::uint8_t> lock_voice(const Project& project, const ParamRef& param);

// A set of MIDI pitches 0 to 127.
struct LockPitches {
  std::uint64_t low = 0;   // pitches 0 to 63
  std::uint64_t high = 0;  // pitches 64 to 127
  static LockPitches all() noexcept { return {~std::uint64_t{0}, ~std::uint64_t{0}}; }
  static LockPitches one(std::uint8_t pitch) noexcept;
  void add(std::uint8_t pitch) noexcept;
  bool contains(std::uint8_t pitch) const noexcept;
  friend bool operator==(const LockPitches&, const LockPitches&) = default;
};
// The pitches whose notes a lock on the parameter can reach.
LockPitches lock_pitches(const Project& project, const ParamRef& param);
LockScope scope_of(const Project& project, const ParamRef& param);

// ---- Resolved play state ----

struct PlayedDevice {
  json::JsMap<json::Text, double> params;
  const schema::Processor* processor = nullptr;  // never a rack
  const Device* device = nullptr;
  bool enabled = true;
};

struct PlayedRack {
  // Per played chain: the ids its walk appended to the track's order.
  std::vector<std::pair<std::vector<id::DeviceId>, const Chain*>> chains;
  id::DeviceId rack;
  bool drum = false;
  bool collapsed = false;
};

struct TrackDevices {
  std::vector<PlayedRack> racks;
  std::vector<id::DeviceId> order;
  IdSet played;
  IdSet rack_set;
};

struct ParamDriver {
  id::DeviceId rack;
  double min = 0;
  double max = 1;
  std::uint8_t slot = 1;
  friend bool operator==(const ParamDriver&, const ParamDriver&) = default;
};
struct ParamDrivers {
  ParamDriver primary;               // the innermost rack that maps the parameter
  std::vector<ParamDriver> further;  // racks further out, innermost first
};

struct Played {
  std::map<id::TrackId, std::vector<PlayedDevice>> devices;
  std::map<id::TrackId, std::vector<id::DeviceId>> order;
  std::map<id::NoteId, NoteLocks> note_locks;
  ParamMap<ParamDrivers> drivers;
  std::map<id::TrackId, std::vector<PlayedRack>> racks;
};

// Walks a list of devices of one chain, appending what plays.
void flatten(const Project& project, std::span<const Device* const> devices, bool enabled,
             std::vector<PlayedDevice>& out, TrackDevices& track);
// What one device plays (a rack: every device played inside it).
std::vector<PlayedDevice> device(const Project& project, const Device& device);
Played resolve(const Project& project);

}  // namespace velk::model::play
