#include "velk/model/schema/refs.hpp"

#include <algorithm>

#include "schema/utf16.hpp"
#include "velk/base/overloaded.hpp"

namespace velk::model::schema {
namespace {

// The track type lists are runs of one constant table.
constexpr std::string_view kTypeRuns[] = {"group", "return", "audio", "midi", "hardware"};
enum class Types { Group, Return, Audio, MidiOrHardware };

Accepts track_types(Types t) {
  const std::span<const std::string_view> all(kTypeRuns);
  switch (t) {
    case Types::Group:
      return Accepts{Accepts::TrackTypes{all.subspan(0, 1)}};
    case Types::Return:
      return Accepts{Accepts::TrackTypes{all.subspan(1, 1)}};
    case Types::Audio:
      return Accepts{Accepts::TrackTypes{all.subspan(2, 1)}};
    case Types::MidiOrHardware:
      break;
  }
  return Accepts{Accepts::TrackTypes{all.subspan(3, 2)}};
}

// A placement's reference: the scene, the version, or none on the arrangement.
void placement_ref(std::vector<Ref>& out, const Placement& p) {
  if (const auto* s = std::get_if<Placement::Session>(&p.v)) {
    out.push_back(Ref{{}, {}, Kind::Scene, s->scene_id.str(), {}});
  } else if (const auto* v = std::get_if<Placement::Version>(&p.v)) {
    out.push_back(Ref{{}, {}, Kind::Version, v->version_id.str(), Field::Placement});
  }
}

}  // namespace

bool Accepts::test(const Entity& target) const {
  return std::visit(base::overloaded{
                        [&](const TrackTypes& t) {
                          const Track* track = target.as<Track>();
                          if (!track) return false;
                          const auto name = track->type.name();
                          return std::find(t.names.begin(), t.names.end(), name) != t.names.end();
                        },
                        [&](const TakeOfClip& c) {
                          const Take* take = target.as<Take>();
                          return take && take->clip_id.view() == c.clip.view();
                        },
                        [&](const Rack&) {
                          const Device* d = target.as<Device>();
                          return d && d->processor.is_rack();
                        },
                    },
                    v);
}

std::vector<Ref> Entity::refs() const {
  const Entity& e = *this;
  std::vector<Ref> out;
  std::visit(
      base::overloaded{
          [&](const Track& t) {
            if (t.group)
              out.push_back(Ref{track_types(Types::Group), {}, Kind::Track, t.group->str(), {}});
            for (const auto& [to, level] : t.sends) {
              out.push_back(Ref{track_types(Types::Return),
                                RefEntry{Field::Sends, key_text(to), false},
                                Kind::Track,
                                to.str(),
                                {}});
            }
          },
          [&](const AudioClip& c) {
            out.push_back(Ref{track_types(Types::Audio), {}, Kind::Track, c.track_id.str(), {}});
            placement_ref(out, c.placement);
            if (c.take) {
              out.push_back(Ref{Accepts{Accepts::TakeOfClip{c.id.str()}},
                                RefEntry{Field::Take, {}, false},
                                Kind::Take,
                                c.take->str(),
                                {}});
            }
          },
          [&](const MidiClip& c) {
            out.push_back(
                Ref{track_types(Types::MidiOrHardware), {}, Kind::Track, c.track_id.str(), {}});
            placement_ref(out, c.placement);
          },
          [&](const Note& n) {
            out.push_back(Ref{{}, {}, Kind::MidiClip, n.clip_id.str(), Field::ClipId});
            for (const auto& [ref, value] : n.locks) {
              out.push_back(Ref{{},
                                RefEntry{Field::Locks, ref.text(), true},
                                Kind::Device,
                                ref.device.str(),
                                {}});
            }
          },
          [&](const Device& d) {
            if (d.chain) {
              out.push_back(Ref{{}, {}, Kind::Chain, d.chain->str(), {}});
            } else {
              out.push_back(Ref{{}, {}, Kind::Track, d.track_id.str(), {}});
            }
            for (const auto& [ref, mapping] : d.maps) {
              out.push_back(Ref{
                  {}, RefEntry{Field::Maps, ref.text(), true}, Kind::Device, ref.device.str(), {}});
            }
          },
          [&](const Take& t) {
            out.push_back(Ref{{}, {}, Kind::AudioClip, t.clip_id.str(), Field::ClipId});
          },
          [&](const Version& v) {
            out.push_back(Ref{{}, {}, Kind::Section, v.section_id.str(), Field::SectionId});
          },
          [&](const Slot& s) {
            out.push_back(Ref{{}, {}, Kind::Version, s.version_id.str(), {}});
          },
          [&](const Chain& c) {
            out.push_back(Ref{Accepts{Accepts::Rack{}}, {}, Kind::Device, c.rack.str(), {}});
          },
          [&](const EnvelopePoint& p) {
            std::visit(base::overloaded{
                           [&](const EnvelopeTarget::Param& param) {
                             out.push_back(Ref{{}, {}, Kind::Device, param.param.device.str(), {}});
                           },
                           [&](const EnvelopeTarget::Send& s) {
                             out.push_back(Ref{{}, {}, Kind::Track, s.track.str(), {}});
                             out.push_back(
                                 Ref{track_types(Types::Return), {}, Kind::Track, s.to.str(), {}});
                           },
                           [&](const auto& single) {
                             out.push_back(Ref{{}, {}, Kind::Track, single.track.str(), {}});
                           },
                       },
                       p.address.target().v);
          },
          [](const auto&) {},
      },
      e.v);
  return out;
}

void Entity::stamp(const std::vector<Stamp>& stamps) {
  Entity& e = *this;
  MidiClip* clip = e.as_mut<MidiClip>();
  if (!clip || !clip->keys) return;
  const bool had_end = clip->keys->end.has_value();
  clip_keys::ClipKeys& keys = clip->keys_mut();
  for (const Stamp& s : stamps) {
    if (s.key) {
      if (s.field != Field::Trims) continue;
      auto it = keys.trims.find(*s.key);
      if (it != keys.trims.end()) it->second.at = s.change;
      continue;
    }
    switch (s.field) {
      case Field::Length:
        if (had_end) keys.span.at = s.change;
        break;
      case Field::Offset:
        if (had_end) keys.start.at = s.change;
        break;
      case Field::LoopStart:
        if (keys.loop_start) keys.loop_start->at = s.change;
        break;
      case Field::LoopEnd:
        if (keys.loop_end) keys.loop_end->at = s.change;
        break;
      case Field::End:
        if (keys.end) keys.end->at = s.change;
        break;
      default:
        break;
    }
  }
  clip->derive();
}

void Entity::stamp_timing(const json::Text& key, const Str& change) {
  Entity& e = *this;
  const auto entry_id = utf8_of(key.units());
  if (!entry_id) return;
  warp::AudioTiming* timing = nullptr;
  if (auto* c = e.as_mut<AudioClip>()) timing = &c->timing;
  if (auto* t = e.as_mut<Take>()) timing = &t->timing;
  if (!timing) return;
  const timing::TimingEntry* entry = timing->entry(*entry_id);
  if (!entry || entry->at == change) return;
  timing::TimingEntry stamped = *entry;
  stamped.at = change;
  timing->write_op(Str::from(*entry_id), std::move(stamped));
}

}  // namespace velk::model::schema
