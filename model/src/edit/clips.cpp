#include "velk/model/edit/clips.hpp"

#include <cmath>

namespace velk::model::edit::clips {

namespace {

using error::EditError;
using schema::TrackType;

// The smallest loop a new clip gets; a shorter clip plays without one.
constexpr double kShortestLoop = 0.25;

}  // namespace

std::optional<EditError> check_track(const schema::Project& song, const id::TrackId& track,
                                     schema::Kind placed) {
  const schema::Track* t = song.track(track.view());
  if (t == nullptr) return EditError::missing(track);
  const bool audio = std::holds_alternative<TrackType::Audio>(t->type.v);
  const bool midi = std::holds_alternative<TrackType::Midi>(t->type.v) ||
                    std::holds_alternative<TrackType::Hardware>(t->type.v);
  if (placed == schema::Kind::AudioClip ? audio : midi) return std::nullopt;
  return EditError::WrongTrack{track.str(), t->type, placed};
}

bool slot_taken(const schema::Project& song, const id::TrackId& track,
                const id::VersionId& version, const id::ClipId* ignore) {
  for (const auto& c : song.clip_list()) {
    if (c.track_id() != track || (ignore != nullptr && c.id() == *ignore)) continue;
    const auto* v = std::get_if<schema::Placement::Version>(&c.placement().v);
    if (v != nullptr && v->version_id == version) return true;
  }
  return false;
}

std::expected<std::optional<double>, EditError> past_section_end(
    const schema::Project& song, const schema::Placement& placement, double length) {
  const auto* in = std::get_if<schema::Placement::Version>(&placement.v);
  if (in == nullptr) return std::nullopt;
  const schema::Version* version = song.version(in->version_id.view());
  if (version == nullptr) return std::unexpected(EditError::missing(in->version_id));
  const schema::Section* section = song.section(version->section_id.view());
  if (section == nullptr) {
    return std::unexpected(EditError::missing(error::Noun::Section, version->section_id.view()));
  }
  if (in->start >= section->length) {
    return std::unexpected(EditError::AfterSectionEnd{in->start, section->name, section->length});
  }
  const double overhang = in->start + length - section->length;
  if (overhang > 0) return overhang;
  return std::nullopt;
}

BuildResult midi_clip_on_track(EditSource& host, const NewMidiClip& req) {
  if (req.fill.mode == rows::ClipFill::Mode::Every && (req.fill.n < 2 || req.fill.n > 8)) {
    return std::unexpected(EditError::BadRow{"clip fill every n must be 2 to 8"});
  }
  rows::Rows kept;
  for (const auto& [pitch, row] : req.rows) {
    if (row.steps && (*row.steps < 1 || *row.steps > 128)) {
      return std::unexpected(EditError::BadRow{"steps must be 1 to 128"});
    }
    if (row.swing && !(std::isfinite(*row.swing) && *row.swing >= 0.5 && *row.swing <= 0.8)) {
      return std::unexpected(EditError::BadSwing{*row.swing});
    }
    if (row.any_set()) kept.insert(pitch, row);
  }
  const schema::Project song = host.project();
  if (const auto* s = std::get_if<schema::Placement::Session>(&req.placement.v)) {
    const bool found = std::ranges::any_of(song.scene_list(), [&](const schema::Scene& sc) {
      return sc.id == s->scene_id;
    });
    if (!found) return std::unexpected(EditError::missing(s->scene_id));
  } else if (const auto* v = std::get_if<schema::Placement::Version>(&req.placement.v)) {
    if (song.version(v->version_id.view()) == nullptr) {
      return std::unexpected(EditError::missing(v->version_id));
    }
  }
  auto clip_id = host.new_id<id::ClipId>();
  if (!clip_id) return std::unexpected(std::move(clip_id.error()));
  auto overhang = past_section_end(song, req.placement, req.length);
  if (!overhang) return std::unexpected(std::move(overhang.error()));

  schema::MidiClip clip;
  clip.id = *clip_id;
  clip.track_id = req.track;
  clip.placement = req.placement;
  clip.name = req.name.value_or(json::Text{});
  clip.length = req.length;
  clip.rows = std::move(kept);
  clip.fill = req.fill;
  if (req.length >= kShortestLoop) clip.looping = clip_loop::ClipLoop{true, 0, req.length};

  Built built;
  built.ops.push_back(schema::Op::add(schema::Entity{clip}));
  built.created.push_back(Created{schema::Kind::MidiClip, clip_id->str()});
  built.report = Report{TrimReport{*overhang, 0}};
  auto added = notes::add_notes_clearing(host, song, clip, req.notes, {}, {}, built);
  if (!added) return std::unexpected(std::move(added.error()));
  return built;
}

BuildResult add_midi_clip(EditSource& host, const NewMidiClip& req) {
  const schema::Project song = host.project();
  if (auto refused = check_track(song, req.track, schema::Kind::MidiClip)) {
    return std::unexpected(std::move(*refused));
  }
  return midi_clip_on_track(host, req);
}

}  // namespace velk::model::edit::clips
