#pragma once
// Builders for events folded into a state: replicas, entities, operations.

#include <fmt/format.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "state/core.hpp"

namespace velk::model::state::kit {

using schema::Field;
using schema::Op;
using schema::Val;

inline constexpr std::string_view kA = "aaaaaaaaaaaaaaaa";
inline constexpr std::string_view kB = "bbbbbbbbbbbbbbbb";
inline constexpr std::string_view kC = "cccccccccccccccc";

inline std::string eid(std::string_view replica, std::uint64_t clock) {
  return fmt::format("{}:{}", replica, clock);
}

inline Shared<Event> event(std::string_view replica, std::uint64_t clock, std::vector<Op> ops,
                           std::vector<std::string> parents = {}, std::string turn = {}) {
  auto e = std::make_shared<Event>();
  e->project = json::Text::from("p");
  e->id = Str::from(eid(replica, clock));
  e->clock = clock;
  for (const auto& p : parents) e->parents.push_back(Str::from(p));
  e->author = schema::Author{schema::Author::Human{id::UserId{json::Text::from("u")}}};
  e->turn_id = Str::from(turn.empty() ? fmt::format("{}/{}", replica, clock) : turn);
  e->body = schema::Body{schema::Body::Edit{std::make_shared<std::vector<Op>>(std::move(ops))}};
  return e;
}

inline Shared<Event> revert(std::string_view replica, std::uint64_t clock,
                            std::vector<std::string> targets, std::vector<std::string> parents = {},
                            std::string turn = {}, std::optional<std::string> target_turn = {}) {
  auto e = std::make_shared<Event>(*event(replica, clock, {}, std::move(parents), std::move(turn)));
  schema::Body::Revert body;
  for (const auto& t : targets) body.targets.push_back(Str::from(t));
  if (target_turn) body.target_turn = Str::from(*target_turn);
  e->body = schema::Body{std::move(body)};
  return e;
}

inline std::string order(int i) { return fmt::format("a{}V.0000000000000000000000", i); }

inline schema::Entity track(std::string_view id, schema::TrackType type = {},
                            std::optional<std::string_view> group = {}) {
  schema::Track t;
  t.id = id::TrackId::make(id);
  t.type = std::move(type);
  t.name = json::Text::from("T");
  t.order = Str::from(order(1));
  if (group) t.group = id::TrackId::make(*group);
  return schema::Entity{std::move(t)};
}

inline schema::Entity scene(std::string_view id, int ord) {
  schema::Scene s;
  s.id = id::SceneId::make(id);
  s.name = json::Text::from("S");
  s.order = Str::from(order(ord));
  return schema::Entity{std::move(s)};
}

inline schema::Entity midi_clip(std::string_view id, std::string_view track, double start = 0) {
  schema::MidiClip c;
  c.id = id::ClipId::make(id);
  c.track_id = id::TrackId::make(track);
  c.placement = schema::Placement{schema::Placement::Arrangement{start}};
  c.name = json::Text::from("C");
  c.length = 4;
  return schema::Entity{std::move(c)};
}

inline schema::Entity note(std::string_view id, std::string_view clip, std::uint8_t pitch,
                           double start = 0) {
  schema::Note n;
  n.id = id::NoteId::make(id);
  n.clip_id = id::ClipId::make(clip);
  n.pitch = pitch;
  n.start = start;
  n.length = 1;
  return schema::Entity{std::move(n)};
}

inline Op add(schema::Entity e) {
  return Op{Op::Add{std::make_shared<schema::Entity>(std::move(e))}};
}

inline Op remove(Kind kind, std::string_view id) {
  return Op{Op::Remove{schema::Target{kind, Str::from(id)}}};
}

inline Op restore(Kind kind, std::string_view id) {
  return Op{Op::Restore{schema::Target{kind, Str::from(id)}}};
}

inline Op patch(Kind kind, std::string_view id,
                std::initializer_list<std::pair<Field, Val>> values) {
  schema::Patch p;
  for (const auto& [f, v] : values) p.set(kind, f, schema::PatchValue{v});
  return Op{Op::Patch{kind, Str::from(id), std::move(p)}};
}

inline Op patch_map(Kind kind, std::string_view id, Field field,
                    std::vector<std::pair<std::string, std::optional<Val>>> entries) {
  schema::PatchMap m;
  for (auto& [k, v] : entries) m.insert(json::Text::from(k), std::move(v));
  schema::Patch p;
  p.set(kind, field, schema::PatchValue{std::move(m)});
  return Op{Op::Patch{kind, Str::from(id), std::move(p)}};
}

inline Val text(std::string_view s) { return Val{json::Text::from(s)}; }
inline Val id_val(std::string_view s) { return Val{Str::from(s)}; }

// Folds events as received from peers, in the order given as far as parents allow.
inline void fold(Core& s, const std::vector<Shared<Event>>& events) {
  s.queue(events);
  s.receive_step([] { return false; });
}

inline std::string json_of(Core& s) { return s.project().to_json().write(); }

// An entity id allocated by a replica.
inline std::string nid(std::string_view replica, std::string_view counter) {
  return fmt::format("{}.{}", replica, counter);
}

// A plug-in device on a track, added by replica A at clock 1 with "cut" at 0.2
// and "res" at 0.3, and the plug-in state given (none when null).
inline const std::string kPluginTrack = nid(kA, "t"), kPluginDevice = nid(kA, "d");

inline Shared<Event> plugin_device_added(Shared<schema::PluginState> state = nullptr) {
  schema::Device d;
  d.id = id::DeviceId::make(kPluginDevice);
  d.processor = schema::Processor{schema::Processor::Plugin{{}, json::Text::from("uid"), {}}};
  d.track_id = id::TrackId::make(kPluginTrack);
  d.order = Str::from(order(1));
  d.params.insert(json::Text::from("cut"), 0.2);
  d.params.insert(json::Text::from("res"), 0.3);
  d.state = std::move(state);
  return event(kA, 1, {add(track(kPluginTrack)), add(schema::Entity{std::move(d)})});
}

// Sets a parameter of that device; none takes it out.
inline Op plugin_param(std::string_view name, std::optional<double> v) {
  std::optional<Val> value;
  if (v) value = Val{*v};
  return patch_map(Kind::Device, kPluginDevice, Field::Params, {{std::string(name), value}});
}

}  // namespace velk::model::state::kit
