// Drum racks, drum paths, drum rows, samplers and the sound-source test.

#include <algorithm>
#include <variant>

#include "velk/model/play.hpp"

namespace velk::model::play {
namespace {

bool is_builtin(const Device& d, schema::Builtin kind) {
  const schema::Builtin* b = d.processor.builtin();
  return b && *b == kind;
}

template <class T>
bool holds(const std::vector<T>& list, const T& x) {
  return std::find(list.begin(), list.end(), x) != list.end();
}

// The devices of the rack's played chains, chain after chain.
std::vector<const Device*> played_devices(const Project& project, const Device& rack) {
  std::vector<const Device*> out;
  for (const Chain* c : played_chains(project, rack)) {
    for (const Device& d : project.devices_in(c->id.view())) out.push_back(&d);
  }
  return out;
}

// A depth-first search over a device list and the played chains of the racks
// met on the way; `visit` answers a device, or asks to enter it (a rack).
enum class Step : std::uint8_t { Skip, Found, Enter };
template <class Visit>
const Device* search(const Project& project, std::vector<const Device*> first, Visit&& visit) {
  struct Frame {
    std::vector<const Device*> devices;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{std::move(first)});
  std::vector<const Device*> entered;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.devices.size()) {
      stack.pop_back();
      continue;
    }
    const Device* d = top.devices[top.next++];
    switch (visit(*d)) {
      case Step::Found:
        return d;
      case Step::Enter:
        if (!holds(entered, d)) {
          entered.push_back(d);
          stack.push_back(Frame{played_devices(project, *d)});
        }
        break;
      case Step::Skip:
        break;
    }
  }
  return nullptr;
}

}  // namespace

bool ParamLess::operator()(const ParamRef& a, const ParamRef& b) const noexcept {
  if (a.device != b.device) return a.device < b.device;
  return a.param < b.param;
}

std::vector<const Chain*> played_chains(const Project& project, const Device& rack) {
  std::vector<const Chain*> out;
  const bool drum = is_drum_rack(project, rack.id.view());
  bool no_serial_taken = false;
  for (const Chain& c : project.chains_of(rack.id.view())) {
    if (drum) {
      out.push_back(&c);
    } else if (out.empty()) {
      out.push_back(&c);
      no_serial_taken = c.parallel;
    } else if (c.parallel) {
      out.push_back(&c);
    } else if (no_serial_taken) {
      out.push_back(&c);
      no_serial_taken = false;
    }
  }
  return out;
}

bool is_drum_rack(const Project& project, std::string_view rack_id) {
  for (const Chain& c : project.chains_of(rack_id)) {
    if (c.key) return true;
  }
  return false;
}

bool is_drum_rack_device(const Project& project, const Device& device) {
  if (!device.processor.is_rack()) return false;
  if (is_drum_rack(project, device.id.view())) return true;
  for (const auto& [target, mapping] : device.maps) {
    if (holds(project.racks_above(target.device.view()), &device)) return false;
  }
  auto chains = project.chains_of(device.id.view());
  if (chains.begin() == chains.end()) return true;
  if (!device.name.is("Drum Rack")) return false;
  return project.rack_is_empty(device.id.view());
}

std::vector<const Chain*> drum_path(const Project& project, std::string_view device_id) {
  std::vector<const Chain*> path;
  const Device* current = project.device(device_id);
  // Every chain passed, listed or not, so that a loop of racks ends.
  std::vector<const Chain*> passed;
  while (current && current->chain) {
    const Chain* c = project.chain(current->chain->view());
    if (!c || holds(passed, c)) break;
    passed.push_back(c);
    if (is_drum_rack(project, c->rack.view())) path.push_back(c);
    current = project.device(c->rack.view());
  }
  std::reverse(path.begin(), path.end());
  return path;
}

std::optional<std::uint8_t> walk_pitch(std::span<const Chain* const> path, std::uint8_t pitch) {
  std::uint8_t v = pitch;
  for (const Chain* c : path) {
    if (!c->key || c->key->low > v || c->key->high < v) return std::nullopt;
    if (c->key->low == c->key->high && c->plays) v = *c->plays;
  }
  return v;
}

std::optional<std::uint8_t> row_of(const Project& project, const ParamRef& param) {
  const auto path = drum_path(project, param.device.view());
  const Device* d = project.device(param.device.view());
  const bool drums = d && is_builtin(*d, schema::Builtin::Drums);
  const auto voice = drums ? schema::drum_voice_pitch(param.param) : std::nullopt;
  if (path.empty()) return voice;
  const auto& outer = path.front()->key;
  if (!outer || outer->low != outer->high) return std::nullopt;
  const std::uint8_t row = outer->low;
  const auto reached = walk_pitch(path, row);
  if (!reached) return std::nullopt;
  if (voice && *voice != *reached) return std::nullopt;
  return row;
}

const Device* track_drum_rack(const Project& project, std::string_view track_id) {
  std::vector<const Device*> own;
  for (const Device& d : project.chain_of(track_id)) own.push_back(&d);
  return search(project, std::move(own), [&](const Device& d) {
    if (is_drum_rack_device(project, d)) return Step::Found;
    return d.processor.is_rack() ? Step::Enter : Step::Skip;
  });
}

const Device* chain_sampler(const Project& project, const Chain& chain) {
  std::vector<const Device*> own;
  for (const Device& d : project.devices_in(chain.id.view())) own.push_back(&d);
  return search(project, std::move(own), [&](const Device& d) {
    if (d.processor.is_rack()) {
      return is_drum_rack_device(project, d) ? Step::Skip : Step::Enter;
    }
    return is_builtin(d, schema::Builtin::Sampler) ? Step::Found : Step::Skip;
  });
}

namespace drums_only {
namespace {

// The outcome of a device that needs no walk, or none for a plain rack.
std::optional<Source> direct(const Project& project, const Device& d) {
  using schema::Builtin;
  if (std::holds_alternative<schema::Processor::Plugin>(d.processor.v)) return Source::Other;
  if (const Builtin* b = d.processor.builtin()) {
    if (*b == Builtin::Drums) return Source::Drum;
    if (*b == Builtin::Sampler || *b == Builtin::Synth) return Source::Other;
    return Source::None;
  }
  if (is_drum_rack(project, d.id.view())) return Source::Drum;
  return std::nullopt;
}

}  // namespace

Source source(const Project& project, const Device& device) {
  if (auto s = direct(project, device)) return *s;
  struct Frame {
    const Device* rack = nullptr;
    std::vector<const Chain*> chains;
    std::size_t chain = 0;
    std::vector<const Device*> devices;  // of the current chain
    std::size_t next = 0;
    bool any = false;
    bool other = false;
  };
  const auto load = [&](Frame& f) {
    f.devices.clear();
    f.next = 0;
    if (f.chain < f.chains.size()) {
      for (const Device& d : project.devices_in(f.chains[f.chain]->id.view())) {
        f.devices.push_back(&d);
      }
    }
  };
  const auto open = [&](const Device& rack) {
    Frame f;
    f.rack = &rack;
    f.chains = played_chains(project, rack);
    load(f);
    return f;
  };
  std::vector<Frame> stack;
  stack.push_back(open(device));
  std::optional<Source> answer;  // the outcome of the device at `next - 1` of the top frame
  for (;;) {
    Frame& f = stack.back();
    if (answer) {
      const Source got = *answer;
      answer.reset();
      if (got != Source::None) {
        f.any = true;
        f.other = f.other || got == Source::Other;
        ++f.chain;
        load(f);
        continue;
      }
    }
    if (f.chain >= f.chains.size()) {
      const Source done = !f.any ? Source::None : f.other ? Source::Other : Source::Drum;
      stack.pop_back();
      if (stack.empty()) return done;
      answer = done;
      continue;
    }
    if (f.next >= f.devices.size()) {
      ++f.chain;
      load(f);
      continue;
    }
    const Device* d = f.devices[f.next++];
    if (auto s = direct(project, *d)) {
      answer = *s;
      continue;
    }
    // A rack already being walked makes no sound of its own here.
    const bool open_already =
        std::any_of(stack.begin(), stack.end(), [&](const Frame& x) { return x.rack == d; });
    if (open_already) {
      answer = Source::None;
      continue;
    }
    stack.push_back(open(*d));
  }
}

}  // namespace drums_only
}  // namespace velk::model::play
