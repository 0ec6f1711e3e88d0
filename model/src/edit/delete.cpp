#include "velk/model/edit/delete.hpp"

#include <algorithm>

namespace velk::model::edit::del {

std::optional<schema::Kind> kind_of(const schema::Project& song, std::string_view id) {
  if (song.track(id) != nullptr) return schema::Kind::Track;
  if (auto clip = song.clip(id)) {
    return clip->audio() != nullptr ? schema::Kind::AudioClip : schema::Kind::MidiClip;
  }
  for (const auto& n : song.note_list()) {
    if (n.id.view() == id) return schema::Kind::Note;
  }
  for (const auto& s : song.scene_list()) {
    if (s.id.view() == id) return schema::Kind::Scene;
  }
  if (song.device(id) != nullptr) return schema::Kind::Device;
  return std::nullopt;
}

BuildResult delete_entities(EditSource& host, const std::vector<Str>& ids) {
  const schema::Project song = host.project();
  std::vector<Deleted> deleted;
  for (const Str& id : ids) {
    const bool seen = std::any_of(deleted.begin(), deleted.end(),
                                  [&](const Deleted& d) { return d.id == id; });
    if (seen) continue;
    auto kind = kind_of(song, id.view());
    if (!kind) return std::unexpected(error::EditError::missing(error::Noun::Deletable, id.view()));
    deleted.push_back(Deleted{id, *kind});
  }
  Built built;
  for (const Deleted& d : deleted) {
    built.ops.push_back(schema::Op{schema::Op::Remove{schema::Target{d.kind, d.id}}});
  }
  built.report = Report{std::move(deleted)};
  return built;
}

}  // namespace velk::model::edit::del
