#pragma once
// Builders for document tests: documents, authors, changes and songs.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "velk/model/document/document.hpp"

namespace velk::model::document {

// Reaches the counters that no public operation can move far enough.
struct DocumentAccess {
  static std::uint64_t& id_counter(ProjectDocument& d) { return d.id_counter_; }
  static std::uint64_t& clock(ProjectDocument& d) { return d.clock_; }
};

}  // namespace velk::model::document

namespace velk::model::document::kit {

using schema::Field;
using schema::Kind;
using schema::Op;
using schema::Val;

inline ProjectDocument doc(std::uint64_t replica = 1, std::string_view project = "p") {
  auto d = ProjectDocument::make(project, replica, 7);
  if (!d) ADD_FAILURE() << d.error().message();
  return std::move(*d);
}

inline schema::Author human(std::string_view user = "u") {
  return schema::Author{schema::Author::Human{id::UserId{json::Text::from(user)}}};
}

inline schema::Author agent(std::string_view name, std::string_view user = "u") {
  return schema::Author{schema::Author::Agent{schema::Client::Claude, json::Text::from(name),
                                              id::UserId{json::Text::from(user)}}};
}

inline Op patch(Kind kind, std::string_view id, Field field, Val value) {
  schema::Patch p;
  p.set(kind, field, schema::PatchValue{std::move(value)});
  return Op{Op::Patch{kind, Str::from(id), std::move(p)}};
}

inline Op rename_master(std::string_view name) {
  return patch(Kind::Track, "master", Field::Name, Val{json::Text::from(name)});
}

inline Op tempo(double bpm) { return patch(Kind::Song, "song", Field::Tempo, Val{bpm}); }

inline Op add(schema::Entity e) {
  return Op{Op::Add{std::make_shared<const schema::Entity>(std::move(e))}};
}

inline PreparedChange prepared(std::vector<Op> ops, std::optional<Str> turn = {},
                               schema::Author author = human(),
                               std::optional<std::string_view> name = {}) {
  ChangeInput in{std::move(author), std::move(turn), {}, std::move(ops)};
  if (name) in.name = json::Text::from(*name);
  auto p = std::move(in).prepare();
  if (!p) {
    ADD_FAILURE() << p.error();
    return PreparedChange{};
  }
  return std::move(*p);
}

// Applies a change and gives the event id; a refusal fails the test.
inline Str apply(ProjectDocument& d, std::vector<Op> ops, std::optional<Str> turn = {},
                 schema::Author author = human()) {
  auto r = d.apply_prepared(prepared(std::move(ops), std::move(turn), std::move(author)));
  if (!r) ADD_FAILURE() << r.error().message();
  return r ? *r : Str{};
}

// Every text the document holds, as an update body decoded again.
inline Update update_of(const ProjectDocument& d, std::uint64_t since = 0) {
  auto u = Update::decode(encode_update(d.events_since(since)));
  if (!u) ADD_FAILURE() << u.error().message();
  return u ? std::move(*u) : Update{};
}

// Merges an update and folds it to the end.
inline void merge_all(ProjectDocument& d, const Update& u) {
  auto r = d.merge_update_step(u.entries(), [] { return false; });
  if (!r) ADD_FAILURE() << r.error().message();
  while (d.merge_pending([] { return false; })) {
  }
}

inline schema::Entity track(ProjectDocument& d, const Str& key) {
  schema::Track t;
  t.id = id::TrackId(*d.allocate());
  t.type = schema::TrackType{schema::TrackType::Midi{}};
  t.name = json::Text::from("Keys");
  t.order = key;
  return schema::Entity{std::move(t)};
}

inline schema::Entity midi_clip(ProjectDocument& d, std::string_view track, double start) {
  schema::MidiClip c;
  c.id = id::ClipId(*d.allocate());
  c.track_id = id::TrackId::make(track);
  c.placement = schema::Placement{schema::Placement::Arrangement{start}};
  c.name = json::Text::from("Riff");
  c.length = 4;
  return schema::Entity{std::move(c)};
}

inline schema::Entity note(ProjectDocument& d, std::string_view clip, std::uint8_t pitch,
                           double start) {
  schema::Note n;
  n.id = id::NoteId(*d.allocate());
  n.clip_id = id::ClipId::make(clip);
  n.pitch = pitch;
  n.start = start;
  n.length = 1;
  return schema::Entity{std::move(n)};
}

// Enough notes in one change to need more than one part event.
inline std::vector<Op> many_notes(ProjectDocument& d, std::string_view clip, int count = 12000) {
  std::vector<Op> ops;
  for (int i = 0; i < count; ++i) {
    ops.push_back(add(note(d, clip, static_cast<std::uint8_t>(36 + i % 60), (i % 64) * 0.0625)));
  }
  return ops;
}

inline std::string song_text(ProjectDocument& d) { return d.state().project().to_json().write(); }

}  // namespace velk::model::document::kit
