#include "velk/model/sections/live.hpp"

#include <cmath>
#include <string_view>
#include <unordered_map>

#include "velk/base/sat_cast.hpp"
#include "velk/model/warp/convert.hpp"
#include "velk/model/warp/played.hpp"
#include "velk/model/warp/replayed.hpp"

namespace velk::model::sections {
namespace {

using schema::AudioClip;
using schema::Entity;
using schema::MidiClip;
using schema::Placement;

// Loops shorter than a quarter beat are too short to carry on across passes.
constexpr double kShortestLoop = 0.249999999;

// The remainder of a / b raised into 0..b.
double wrapped(double a, double b) {
  const double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

// The pass's copy of a looping MIDI clip, or none when it stays as it is.
std::optional<MidiClip> midi_pass(const MidiClip& c, const id::VersionId& looped, double s,
                                  double e) {
  const auto& loop = *c.looping;
  const double l = loop.end - loop.start;
  if (l < kShortestLoop || !(c.offset < loop.end - 1e-9) || !(e > 0)) return std::nullopt;
  MidiClip out = c;
  out.placement = Placement{Placement::Version{looped, 0}};
  out.length = s + c.length;
  out.offset =
      e < loop.end - c.offset ? c.offset + e : loop.start + wrapped(e - (loop.end - c.offset), l);
  out.grid = c.grid + (c.rows.empty() ? std::fmod(e, 2) : e);
  out.keys = nullptr;
  return out;
}

// The pass's copy of an audio clip whose warp loops, or none when it stays.
std::optional<AudioClip> audio_pass(const AudioClip& c, const id::VersionId& looped, double s,
                                    double e, double tempo) {
  const auto r = warp::replayed(c.timing);
  if (!r || !r->on || !warp::loop_counts(r->warp) || c.take || !(e > 0) || c.reversed) {
    return std::nullopt;
  }
  const double ratio = std::pow(2.0, (c.transpose + c.detune / 100) / 12);
  const auto frames = warp::played_frames(c.audio, c.timing, e, tempo, ratio);
  if (!frames) return std::nullopt;
  std::uint64_t offset = c.audio.offset + base::sat_cast<std::uint64_t>(std::round(*frames));
  const auto [ls, le] = *r->warp.loop_frames;
  if (offset >= le) offset = ls + (offset - ls) % (le - ls);
  AudioClip out = c;
  out.placement = Placement{Placement::Version{looped, 0}};
  out.length = s + c.length;
  out.audio.offset = offset;
  return out;
}

}  // namespace

std::vector<LivePlay> live_plays(const schema::Entities& versions, const schema::Entities& slots,
                                 std::span<const LivePlay> plays) {
  std::vector<LivePlay> out;
  if (slots.size() == 0) return out;
  std::unordered_map<std::string_view, const schema::Slot*> slot_by_id;
  for (const auto& s : schema::detail::of_kind<schema::Slot>(slots)) {
    slot_by_id.emplace(s.id.view(), &s);
  }
  std::unordered_map<std::string_view, const schema::Version*> version_by_id;
  for (const auto& v : schema::detail::of_kind<schema::Version>(versions)) {
    version_by_id.emplace(v.id.view(), &v);
  }
  for (const LivePlay& play : plays) {
    const auto slot = slot_by_id.find(play.slot.view());
    if (slot == slot_by_id.end()) continue;
    const auto played = version_by_id.find(play.version.view());
    const auto stored = version_by_id.find(slot->second->version_id.view());
    if (played == version_by_id.end() || stored == version_by_id.end()) continue;
    if (played->second->id == stored->second->id) continue;
    if (played->second->section_id != stored->second->section_id) continue;
    std::erase_if(out, [&](const LivePlay& p) { return p.slot == play.slot; });
    out.push_back(play);
  }
  return out;
}

schema::Project hear_plays(const schema::Project& project, std::span<const LivePlay> plays) {
  const std::vector<LivePlay> effective = live_plays(project.versions, project.slots, plays);
  if (effective.empty()) return project;
  std::vector<Shared<Entity>> slots;
  for (const Shared<Entity>& e : project.slots) {
    const auto* slot = e->as<schema::Slot>();
    const LivePlay* play = nullptr;
    if (slot) {
      for (const LivePlay& p : effective) {
        if (p.slot == slot->id) play = &p;
      }
    }
    if (!play) {
      slots.push_back(e);
      continue;
    }
    schema::Slot heard = *slot;
    heard.version_id = play->version;
    slots.push_back(std::make_shared<Entity>(Entity{std::move(heard)}));
  }
  schema::Project out = project;
  out.slots = schema::Entities::from(std::move(slots));
  return out;
}

schema::Project scene_pass(const schema::Project& project, const id::VersionId& looped,
                           double played) {
  if (!(played > 0)) return project;
  const double tempo = project.song_entity().tempo;
  std::vector<Shared<Entity>> clips;
  for (const Shared<Entity>& entity : project.clips) {
    const Placement* placement = nullptr;
    if (const auto* m = entity->as<MidiClip>()) placement = &m->placement;
    if (const auto* a = entity->as<AudioClip>()) placement = &a->placement;
    const auto* in_version = placement ? std::get_if<Placement::Version>(&placement->v) : nullptr;
    if (!in_version || in_version->version_id != looped) {
      clips.push_back(entity);
      continue;
    }
    const double s = in_version->start;
    const double e = played - s;
    if (const auto* m = entity->as<MidiClip>()) {
      if (!m->looping) {
        clips.push_back(entity);
      } else if (m->looping->on) {
        auto copy = midi_pass(*m, looped, s, e);
        clips.push_back(copy ? std::make_shared<Entity>(Entity{std::move(*copy)}) : entity);
      }
      continue;
    }
    const auto& a = *entity->as<AudioClip>();
    if (a.timing.loop_off) continue;
    auto copy = audio_pass(a, looped, s, e, tempo);
    clips.push_back(copy ? std::make_shared<Entity>(Entity{std::move(*copy)}) : entity);
  }
  schema::Project out = project;
  out.clips = schema::Entities::from(std::move(clips));
  return out;
}

}  // namespace velk::model::sections
