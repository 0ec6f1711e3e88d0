#pragma once
// A small song builder for the play tests: racks, chains, mappings, notes.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../testkit.hpp"
#include "velk/model/play.hpp"

namespace velk::model::play_fixtures {

using namespace testkit;  // NOLINT: test helpers only

inline ParamRef ref(std::string_view device, std::string_view param) {
  return ParamRef::make(id::DeviceId::make(device), param);
}

struct Rig {
  std::vector<Entity> tracks;
  std::vector<Entity> devices;  // devices and chains
  std::vector<Entity> clips;
  std::vector<Entity> notes;

  Device& add_device(std::string_view id, std::string_view track,
                     std::optional<std::string_view> chain = {}, Builtin kind = Builtin::Eq) {
    devices.push_back(device(id, track, chain));
    Device& d = *devices.back().as_mut<Device>();
    d.processor.v.emplace<Processor::BuiltinKind>(Processor::BuiltinKind{kind});
    return d;
  }
  Device& add_rack(std::string_view id, std::string_view track,
                   std::optional<std::string_view> chain = {}) {
    devices.push_back(device(id, track, chain));
    Device& d = *devices.back().as_mut<Device>();
    d.processor.v.emplace<Processor::Rack>();
    return d;
  }
  Chain& add_chain(std::string_view id, std::string_view rack_id, bool parallel = false) {
    devices.push_back(chain(id, rack_id));
    Chain& c = *devices.back().as_mut<Chain>();
    c.parallel = parallel;
    return c;
  }
  Chain& add_pad(std::string_view id, std::string_view rack_id, std::uint8_t low, std::uint8_t high,
                 std::optional<std::uint8_t> plays = {}) {
    Chain& c = add_chain(id, rack_id);
    c.key = KeyRange{low, high};
    c.plays = plays;
    return c;
  }
  Device& dev(std::string_view id) {
    for (Entity& e : devices) {
      if (Device* d = e.as_mut<Device>(); d && d->id.view() == id) return *d;
    }
    throw std::logic_error("no such device in the fixture");
  }
  void map(std::string_view rack_id, const ParamRef& target, std::uint8_t slot, double min,
           double max) {
    dev(rack_id).maps.insert(target, Mapping{slot, min, max});
  }
  void set(std::string_view device_id, std::string_view param, double v) {
    dev(device_id).params.insert(json::Text::from(param), v);
  }
  Note& add_note(std::string_view id, std::string_view clip, std::uint8_t pitch) {
    notes.push_back(note(id, clip));
    Note& n = *notes.back().as_mut<Note>();
    n.pitch = pitch;
    return n;
  }

  // Racks nested one in another's chain, outermost first, each with one chain
  // "<rack>c"; device `leaf` sits in the innermost chain. All on track "t".
  static Rig nested(std::initializer_list<std::string_view> racks, std::string_view leaf) {
    Rig s;
    std::optional<std::string> chain;
    for (std::string_view r : racks) {
      s.add_rack(r, "t", chain ? std::optional<std::string_view>(*chain) : std::nullopt);
      chain = std::string(r) + "c";
      s.add_chain(*chain, r);
    }
    s.add_device(leaf, "t", chain ? std::optional<std::string_view>(*chain) : std::nullopt);
    return s;
  }

  Project project() const {
    Project p;
    const auto to = [](const std::vector<Entity>& es) {
      std::vector<Shared<Entity>> v;
      for (const Entity& e : es) v.push_back(shared(e));
      return Entities::from(std::move(v));
    };
    p.tracks = to(tracks);
    p.devices = to(devices);
    p.clips = to(clips);
    p.notes = to(notes);
    return p;
  }
};

}  // namespace velk::model::play_fixtures
