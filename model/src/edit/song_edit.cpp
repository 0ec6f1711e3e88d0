#include "velk/model/edit/song_edit.hpp"

#include <algorithm>

#include "velk/base/overloaded.hpp"
#include "velk/model/edit/delete.hpp"
#include "velk/model/edit/set.hpp"

namespace velk::model::edit {

namespace {

using error::EditError;

BuildResult set_clips_enabled(EditSource& host, const std::vector<id::ClipId>& clips,
                              bool enabled) {
  const schema::Project song = host.project();
  Built built;
  for (const auto& id : clips) {
    auto clip = song.clip(id.view());
    if (!clip) return std::unexpected(EditError::missing(id));
    const auto kind = clip->audio() != nullptr ? schema::Kind::AudioClip : schema::Kind::MidiClip;
    built.ops.push_back(set(kind, id.str(), {schema::Field::Enabled, schema::Val{enabled}}));
  }
  return built;
}

bool clip_enabled(const project::Clip& c) {
  return c.audio() != nullptr ? c.audio()->enabled : c.midi()->enabled;
}

BuildResult toggle_clips_enabled(EditSource& host, const std::vector<id::ClipId>& clips) {
  const schema::Project song = host.project();
  const bool any_enabled = std::any_of(clips.begin(), clips.end(), [&](const id::ClipId& id) {
    auto c = song.clip(id.view());
    return c && clip_enabled(*c);
  });
  const SongEdit inner{SongEdit::SetClipsEnabled{clips, !any_enabled}};
  auto built = inner.build(host);
  if (built) built->name = inner.name();
  return built;
}

BuildResult rename_device(EditSource& host, const id::DeviceId& device, const json::Text& name) {
  const schema::Project song = host.project();
  const schema::Device* d = song.device(device.view());
  if (d == nullptr) return std::unexpected(EditError::missing(device));
  if (d->name == name) return std::unexpected(EditError::Unchanged{});
  Built built;
  built.ops.push_back(set(schema::Kind::Device, device.str(), {schema::Field::Name, schema::Val{name}}));
  return built;
}

}  // namespace

BuildResult SongEdit::build_ops(EditSource& host) const {
  return std::visit(
      base::overloaded{
          [&](const AddTrack& e) {
            return tracks::add_track(host, e.name, e.kind, e.place, e.group);
          },
          [&](const ToggleClipsEnabled& e) { return toggle_clips_enabled(host, e.clips); },
          [&](const SetClipsEnabled& e) { return set_clips_enabled(host, e.clips, e.enabled); },
          [&](const RenameDevice& e) { return rename_device(host, e.device, e.name); },
          [&](const Delete& e) { return del::delete_entities(host, e.ids); },
          [&](const AddMidiClip& e) { return clips::add_midi_clip(host, e.clip); },
          [&](const WriteNotes& e) { return notes::write(host, e.clip, e.notes, {}, e.replace); },
      },
      v);
}

BuildResult SongEdit::build(EditSource& host) const { return build_ops(host); }

std::optional<json::Text> SongEdit::name() const {
  return std::visit(
      base::overloaded{
          [](const AddTrack&) -> std::optional<json::Text> { return std::nullopt; },
          [](const ToggleClipsEnabled&) -> std::optional<json::Text> { return std::nullopt; },
          [](const SetClipsEnabled& e) -> std::optional<json::Text> {
            return json::Text::from(e.enabled ? "Activate clips" : "Deactivate clips");
          },
          [](const RenameDevice&) -> std::optional<json::Text> {
            return json::Text::from("Rename Device");
          },
          [](const Delete&) -> std::optional<json::Text> { return std::nullopt; },
          [](const AddMidiClip&) -> std::optional<json::Text> { return std::nullopt; },
          [](const WriteNotes&) -> std::optional<json::Text> { return std::nullopt; },
      },
      v);
}

}  // namespace velk::model::edit
