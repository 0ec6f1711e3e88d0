#pragma once
// Project: the materialised song, one immutable value holding every entity.
// Copying it costs fifteen reference-count increments. Query results borrow
// from the project: keep the project (cheap to copy) alive while using them.
//
// Queries follow references between entities that peers wrote; every walk
// along them is iterative and stops at a repeat, so a cycle that the local
// edit rules would refuse still terminates.

#include <functional>
#include <optional>
#include <ranges>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/base/function_ref.hpp"
#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/items.hpp"
#include "velk/model/json/value.hpp"
#include "velk/model/project/views.hpp"
#include "velk/model/schema/entity.hpp"
#include "velk/model/schema/keys.hpp"
#include "velk/model/schema/op.hpp"

namespace velk::model::schema {

using Entities = items::Items<Shared<Entity>>;

namespace detail {
template <class T>
constexpr auto as_kind = [](const Shared<Entity>& e) -> const T* { return e->as<T>(); };
constexpr auto present = [](const auto* p) { return p != nullptr; };
constexpr auto deref = [](const auto* p) -> decltype(auto) { return *p; };

// The entities of one kind in a collection, in stored order.
template <class T>
auto of_kind(const Entities& items) {
  return items | std::views::transform(as_kind<T>) | std::views::filter(present) |
         std::views::transform(deref);
}
}  // namespace detail

struct Project {
  Str id;
  Entities scenes;
  Entities tracks;
  Entities clips;  // audio and MIDI clips together
  Entities notes;
  Entities devices;  // devices and chains together
  Entities takes;
  Shared<Entity> song = std::make_shared<Entity>(Entity{Song{}});
  Entities midi_outputs;
  Entities sections;
  Entities versions;
  Entities slots;
  Entities envelope_points;
  Entities chords;
  Entities locators;

  json::Json to_json() const;

  // Lookups: the first entity of the kind with that id, in stored order.
  const Track* track(std::string_view id) const;
  const Section* section(std::string_view id) const;
  const Device* device(std::string_view id) const;
  const Chain* chain(std::string_view id) const;
  const Version* version(std::string_view id) const;
  std::optional<project::Clip> clip(std::string_view id) const;
  const Song& song_entity() const;

  // Per-kind views in stored order.
  auto track_list() const { return detail::of_kind<Track>(tracks); }
  auto scene_list() const { return detail::of_kind<Scene>(scenes); }
  auto note_list() const { return detail::of_kind<Note>(notes); }
  auto take_list() const { return detail::of_kind<Take>(takes); }
  auto device_list() const { return detail::of_kind<Device>(devices); }
  auto chain_list() const { return detail::of_kind<Chain>(devices); }
  auto section_list() const { return detail::of_kind<Section>(sections); }
  auto version_list() const { return detail::of_kind<Version>(versions); }
  auto slot_list() const { return detail::of_kind<Slot>(slots); }
  auto chord_list() const { return detail::of_kind<Chord>(chords); }
  auto locator_list() const { return detail::of_kind<Locator>(locators); }
  auto envelope_point_list() const { return detail::of_kind<EnvelopePoint>(envelope_points); }
  std::vector<project::Clip> clip_list() const;

  // Parents and children. The id arguments (and the home) must outlive the
  // sequences.
  auto chain_of(std::string_view track) const {
    return device_list() | std::views::filter([track](const Device& d) {
             return !d.chain && d.track_id.view() == track;
           });
  }
  auto devices_in(std::string_view chain) const {
    return device_list() | std::views::filter([chain](const Device& d) {
             return d.chain && d.chain->view() == chain;
           });
  }
  auto devices_at(const project::DeviceHome& home) const {
    return device_list() | std::views::filter([&home](const Device& d) {
             if (const auto* t = std::get_if<project::DeviceHome::Track>(&home.v)) {
               return !d.chain && d.track_id == t->track;
             }
             const auto& c = std::get<project::DeviceHome::Chain>(home.v);
             return d.chain && *d.chain == c.chain;
           });
  }
  auto chains_of(std::string_view rack) const {
    return chain_list() |
           std::views::filter([rack](const Chain& c) { return c.rack.view() == rack; });
  }
  auto notes_of(std::string_view clip) const {
    return note_list() |
           std::views::filter([clip](const Note& n) { return n.clip_id.view() == clip; });
  }
  auto takes_of(std::string_view clip) const {
    return take_list() |
           std::views::filter([clip](const Take& t) { return t.clip_id.view() == clip; });
  }
  auto versions_of(std::string_view section) const {
    return version_list() | std::views::filter([section](const Version& v) {
             return v.section_id.view() == section;
           });
  }
  // True when no chain of the rack holds a device.
  bool rack_is_empty(std::string_view rack) const;

  // The racks that enclose a device, innermost first; a broken link or a
  // repeated rack ends the walk.
  std::vector<const Device*> racks_above(std::string_view device) const;
  // The track a device (inside racks, through the outermost one) sits on.
  const id::TrackId* track_of(std::string_view device) const;
  // The track's swing, else the song's, else 0.5.
  double effective_swing(std::string_view track) const;
  // True when both share the same id, song entity and block lists.
  bool same(const Project& other) const noexcept;
  // A copy in which the audio descriptions of the listed audio clips and of
  // their takes have passed through `fill`.
  Project with_sizes(std::span<const Str> clip_ids, base::FunctionRef<void(Audio&)> fill) const;

  // Rack macros. The nearest macro that maps the parameter.
  std::optional<project::MacroDriver> macro_of(const ParamRef& param) const;
  // The outermost macro driving the parameter, with the range composed.
  std::optional<project::MacroDriver> driver_of(const ParamRef& param) const;
  // The parameter's value through every macro that drives it.
  std::optional<double> param_value_from(const ParamRef& param,
                                         std::vector<Str> followed = {}) const;
  // The rack that the newest grouping change made for exactly these devices.
  const Device* last_grouped_rack(std::span<const Shared<Change>> changes,
                                  std::span<const Str> device_ids) const;
  // The content files the project needs, in first-noted order.
  std::vector<std::pair<Str, project::ContentUse>> content_files() const;
};

// The project the engine plays while a recording runs: the held tracks (their
// clips, notes, takes, devices and chains) as they stood in `held`, everything
// else as it stands in `current`.
Project hold_tracks(const Project& current, const Project& held,
                    const std::set<id::TrackId>& held_set);

}  // namespace velk::model::schema
