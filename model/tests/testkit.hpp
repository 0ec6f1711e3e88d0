#pragma once
// Short builders for model test fixtures.

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "velk/model/project/project.hpp"

namespace velk::model::testkit {

using namespace schema;  // NOLINT: test helpers only

inline Shared<Entity> shared(Entity e) { return std::make_shared<Entity>(std::move(e)); }

inline Entities list(std::initializer_list<Entity> es) {
  std::vector<Shared<Entity>> v;
  for (const auto& e : es) v.push_back(shared(e));
  return Entities::from(std::move(v));
}

inline Entity track(std::string_view id, TrackType type = TrackType{TrackType::Audio{}}) {
  Track t;
  t.id = id::TrackId::make(id);
  t.type = std::move(type);
  t.name = json::Text::from("T");
  t.order = Str::from("a0V.0000000000000000000000");
  return Entity{std::move(t)};
}

inline Device device_record(std::string_view id, std::string_view track,
                            std::optional<std::string_view> chain = {},
                            Processor proc = Processor{Processor::BuiltinKind{Builtin::Eq}}) {
  Device d;
  d.id = id::DeviceId::make(id);
  d.processor = std::move(proc);
  d.track_id = id::TrackId::make(track);
  if (chain) d.chain = id::ChainId::make(*chain);
  d.order = Str::from("a0V.0000000000000000000000");
  d.name = json::Text::from("D");
  return d;
}

inline Entity device(std::string_view id, std::string_view track,
                     std::optional<std::string_view> chain = {},
                     Processor proc = Processor{Processor::BuiltinKind{Builtin::Eq}}) {
  return Entity{device_record(id, track, chain, std::move(proc))};
}

inline Entity rack(std::string_view id, std::string_view track,
                   std::optional<std::string_view> chain = {}) {
  return device(id, track, chain, Processor{Processor::Rack{}});
}

inline Entity chain(std::string_view id, std::string_view rack_id) {
  Chain c;
  c.id = id::ChainId::make(id);
  c.rack = id::DeviceId::make(rack_id);
  c.order = Str::from("a0V.0000000000000000000000");
  c.name = json::Text::from("C");
  return Entity{std::move(c)};
}

inline AudioClip audio_clip_record(std::string_view id, std::string_view track,
                                   std::string_view hash = "h") {
  AudioClip c;
  c.id = id::ClipId::make(id);
  c.track_id = id::TrackId::make(track);
  c.name = json::Text::from("A");
  c.length = 4;
  c.audio = Audio{Str::from(hash), 0, {}};
  return c;
}

inline Entity audio_clip(std::string_view id, std::string_view track, std::string_view hash = "h") {
  return Entity{audio_clip_record(id, track, hash)};
}

inline Entity midi_clip(std::string_view id, std::string_view track,
                        Placement place = Placement{}) {
  MidiClip c;
  c.id = id::ClipId::make(id);
  c.track_id = id::TrackId::make(track);
  c.placement = std::move(place);
  c.name = json::Text::from("M");
  c.length = 4;
  return Entity{std::move(c)};
}

inline Entity note(std::string_view id, std::string_view clip) {
  Note n;
  n.id = id::NoteId::make(id);
  n.clip_id = id::ClipId::make(clip);
  n.length = 1;
  return Entity{std::move(n)};
}

inline Entity take(std::string_view id, std::string_view clip, std::string_view hash = "h") {
  Take t;
  t.id = id::TakeId::make(id);
  t.clip_id = id::ClipId::make(clip);
  t.order = Str::from("a0V.0000000000000000000000");
  t.name = json::Text::from("Take");
  t.audio = Audio{Str::from(hash), 0, {}};
  return Entity{std::move(t)};
}

}  // namespace velk::model::testkit
