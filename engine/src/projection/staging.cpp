#include "velk/engine/projection/staging.hpp"

#include <algorithm>
#include <set>

#include "velk/engine/projection/projection.hpp"

namespace velk::engine {

namespace {

using protocol::BuiltinType;

bool isArrangementAudio(const protocol::ClipNode& clip) {
  return std::holds_alternative<protocol::AudioContent>(clip.content) &&
         std::holds_alternative<protocol::ArrangementPlacement>(clip.placement);
}

const protocol::DeviceNode* deviceOf(const protocol::Graph& graph, std::string_view id) {
  for (const auto& d : graph.devices) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

const protocol::TrackNode* trackOf(const std::vector<protocol::TrackNode>& tracks,
                                   const std::string& id) {
  for (const auto& t : tracks) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

bool isType(const protocol::DeviceNode& d, std::initializer_list<BuiltinType> types) {
  const auto* b = std::get_if<protocol::BuiltinProcessor>(&d.processor);
  return b != nullptr && std::find(types.begin(), types.end(), b->type) != types.end();
}

bool isHosted(const protocol::DeviceNode& d) {
  return std::holds_alternative<protocol::PluginProcessor>(d.processor);
}

std::ptrdiff_t positionOf(const std::vector<std::string>& list, const std::string& id) {
  const auto it = std::find(list.begin(), list.end(), id);
  return it == list.end() ? -1 : it - list.begin();
}

bool contains(const std::vector<std::string>& list, const std::string& id) {
  return positionOf(list, id) >= 0;
}

// A chain encloses another rack's chain when it holds every device of it; a
// chain without devices is enclosed when the outer chain holds every device
// of every chain of its rack and that rack lists some device.
bool encloses(const protocol::RackChain& outer, const protocol::RackNode& innerRack,
              const protocol::RackChain& inner) {
  auto holdsAll = [&](const std::vector<std::string>& devices) {
    return std::all_of(devices.begin(), devices.end(),
                       [&](const std::string& d) { return contains(outer.devices, d); });
  };
  if (!inner.devices.empty()) return holdsAll(inner.devices);
  bool any = false;
  for (const auto& c : innerRack.chains) {
    if (!c.devices.empty()) any = true;
    if (!holdsAll(c.devices)) return false;
  }
  return any;
}

class Stager {
 public:
  Stager(const protocol::Graph& staged, const protocol::Graph& update) : g_(staged), u_(update) {
    for (const auto& d : staged.devices) stagedBases_.insert(std::string(baseOf(d.id)));
  }

  bool newToStaged(const std::string& id) const { return !stagedBases_.contains(id); }
  bool stagedBase(const std::string& id) const { return stagedBases_.contains(id); }

  bool newChainOk(const protocol::RackChain& chain) const {
    if (chain.devices.empty()) return false;
    bool sampler = false;
    for (const auto& id : chain.devices) {
      const auto* d = deviceOf(u_, id);
      if (d == nullptr || !newToStaged(id)) return false;
      if (isType(*d, {BuiltinType::Sampler})) sampler = true;
    }
    return sampler;
  }

  // Every old device in the old order, extra devices new and in the update.
  bool extendsChain(const std::vector<std::string>& old,
                    const std::vector<std::string>& now) const {
    std::size_t i = 0;
    for (const auto& id : now) {
      if (i < old.size() && id == old[i]) {
        ++i;
        continue;
      }
      if (!newToStaged(id) || deviceOf(u_, id) == nullptr) return false;
    }
    return i == old.size();
  }

  bool racksSwitch(const std::vector<protocol::RackNode>& old,
                   const std::vector<protocol::RackNode>& now) const {
    std::set<std::size_t> foundRacks;
    std::ptrdiff_t lastRack = -1;
    for (std::size_t k = 0; k < now.size(); ++k) {
      const auto& rack = now[k];
      const auto it = std::find_if(old.begin(), old.end(),
                                   [&](const protocol::RackNode& r) { return r.id == rack.id; });
      if (it == old.end()) {
        if (rack.chains.empty()) return false;
        for (const auto& c : rack.chains) {
          if (!newChainOk(c)) return false;
        }
        continue;
      }
      const auto j = it - old.begin();
      if (j <= lastRack || it->allNotes != rack.allNotes) return false;
      lastRack = j;
      foundRacks.insert(static_cast<std::size_t>(j));
      const bool oldListsDevices = std::any_of(it->chains.begin(), it->chains.end(),
                                               [](const auto& c) { return !c.devices.empty(); });
      std::set<std::size_t> foundChains;
      std::ptrdiff_t lastChain = -1;
      for (const auto& chain : rack.chains) {
        const auto c = std::find_if(it->chains.begin(), it->chains.end(),
                                    [&](const protocol::RackChain& x) { return x.id == chain.id; });
        if (c == it->chains.end()) {
          if (!newChainOk(chain)) return false;
          continue;
        }
        const auto ci = c - it->chains.begin();
        if (ci <= lastChain) return false;
        lastChain = ci;
        foundChains.insert(static_cast<std::size_t>(ci));
        if (chain.devices == c->devices) continue;
        if (!extendsChain(c->devices, chain.devices)) return false;
        if (oldListsDevices &&
            outerChainsOf(now, k, chain) != outerChainsOf(old, static_cast<std::size_t>(j), *c)) {
          return false;
        }
      }
      if (foundChains.size() != it->chains.size()) return false;
    }
    return foundRacks.size() == old.size();
  }

 private:
  const protocol::Graph& g_;
  const protocol::Graph& u_;
  std::set<std::string> stagedBases_;
};

}  // namespace

bool sameShape(const std::vector<protocol::RackNode>& a, const std::vector<protocol::RackNode>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id || a[i].allNotes != b[i].allNotes ||
        a[i].chains.size() != b[i].chains.size()) {
      return false;
    }
    for (std::size_t c = 0; c < a[i].chains.size(); ++c) {
      if (a[i].chains[c].id != b[i].chains[c].id ||
          a[i].chains[c].devices != b[i].chains[c].devices) {
        return false;
      }
    }
  }
  return true;
}

std::vector<std::pair<std::string, std::string>> outerChainsOf(
    const std::vector<protocol::RackNode>& racks, std::size_t k, const protocol::RackChain& chain) {
  std::vector<std::pair<std::string, std::string>> out;
  if (k >= racks.size()) return out;
  for (std::size_t r = 0; r < k; ++r) {
    for (const auto& outer : racks[r].chains) {
      if (encloses(outer, racks[k], chain)) {
        out.emplace_back(racks[r].id, outer.id);
        break;
      }
    }
  }
  return out;
}

bool racksContiguous(const protocol::TrackNode& track) {
  std::vector<std::string> bases;
  std::map<std::string, int> counts;
  for (const auto& entry : track.chain) {
    bases.emplace_back(baseOf(entry));
    ++counts[bases.back()];
  }
  struct Span {
    std::size_t start = 0, end = 0;
    std::vector<std::pair<std::size_t, std::size_t>> chains;
  };
  std::vector<Span> spans;
  for (const auto& rack : track.racks) {
    std::vector<std::string> list;
    std::set<std::string> seen;
    for (const auto& chain : rack.chains) {
      for (const auto& id : chain.devices) {
        if (!seen.insert(id).second) return false;
        if (counts[id] != 1) return false;
        list.push_back(id);
      }
    }
    if (list.empty()) continue;
    std::optional<std::size_t> at;
    for (std::size_t s = 0; s + list.size() <= bases.size() && !at; ++s) {
      if (std::equal(list.begin(), list.end(), bases.begin() + static_cast<std::ptrdiff_t>(s))) {
        at = s;
      }
    }
    if (!at) return false;
    Span span{*at, *at + list.size(), {}};
    std::size_t p = *at;
    for (const auto& chain : rack.chains) {
      span.chains.emplace_back(p, p + chain.devices.size());
      p += chain.devices.size();
    }
    for (const auto& earlier : spans) {
      if (span.start < earlier.end && earlier.start < span.end) {
        const bool inside =
            std::any_of(earlier.chains.begin(), earlier.chains.end(), [&](const auto& c) {
              return c.second > c.first && c.first <= span.start && span.end <= c.second;
            });
        if (!inside) return false;
      }
    }
    spans.push_back(std::move(span));
  }
  return true;
}

bool stageInto(protocol::Graph& staged,
               const std::function<bool(const protocol::ClipNode&)>& addVersion,
               std::map<std::string, std::string>& seats, const protocol::Graph& update,
               double acceptedTempo, std::uint64_t stage, bool loop) {
  const Stager stager(staged, update);

  // 1. A tempo change moves every audio clip placed in seconds.
  if (update.song.tempo != acceptedTempo) {
    if (loop) return false;
    if (std::any_of(staged.clips.begin(), staged.clips.end(), isArrangementAudio) ||
        std::any_of(update.clips.begin(), update.clips.end(), isArrangementAudio)) {
      return false;
    }
  }

  // 2. Tracks in both may only change switchable values.
  for (const auto& now : update.tracks) {
    const auto* old = trackOf(staged.tracks, now.id);
    if (old == nullptr) continue;
    protocol::TrackNode copy = *old;
    copy.gain = now.gain;
    copy.pan = now.pan;
    copy.muted = now.muted;
    copy.splitPan = now.splitPan;
    copy.volumeEnvelope = now.volumeEnvelope;
    copy.panEnvelope = now.panEnvelope;
    copy.panLeftEnvelope = now.panLeftEnvelope;
    copy.panRightEnvelope = now.panRightEnvelope;
    copy.chain = now.chain;
    copy.sends = now.sends;
    copy.output = now.output;
    if (sameShape(old->racks, now.racks) || stager.racksSwitch(old->racks, now.racks)) {
      copy.racks = now.racks;
    }
    if (!(copy == now) || old->output.has_value() != now.output.has_value()) return false;
  }

  // 3. Devices keep their processor and state; only switchable devices move.
  const auto stagedOwners = ownersOf(staged);
  const auto updateOwners = ownersOf(update);
  auto ownerIn = [](const std::map<std::string, std::string>& owners, const std::string& id) {
    const auto it = owners.find(id);
    return it == owners.end() ? std::string() : it->second;
  };
  for (const auto& now : update.devices) {
    const auto* old = deviceOf(staged, seatOf(seats, now.id));
    if (old == nullptr) {
      if (isType(now, {BuiltinType::Limiter, BuiltinType::Clipper})) return false;
      continue;
    }
    protocol::DeviceNode copy = *old;
    copy.id = now.id;
    copy.params = now.params;
    copy.envelopes = now.envelopes;
    if (isHosted(now) || isType(now, {BuiltinType::Drums, BuiltinType::Sampler, BuiltinType::Synth,
                                      BuiltinType::Limiter, BuiltinType::Clipper})) {
      copy.enabled = now.enabled;
    }
    if (isType(now, {BuiltinType::Sampler})) copy.sample = now.sample;
    if (!(copy == now)) return false;
    if (ownerIn(stagedOwners, old->id) != ownerIn(updateOwners, now.id) && !isSeatable(now)) {
      return false;
    }
  }

  // 4. Seats, in chain order.
  std::map<std::string, std::string> newSeats;
  for (const auto& t : update.tracks) {
    const auto* old = trackOf(staged.tracks, t.id);
    const std::vector<std::string> chain0 = old ? old->chain : std::vector<std::string>{};
    std::ptrdiff_t last = -1;
    for (std::size_t k = 0; k < t.chain.size(); ++k) {
      const std::string& d = t.chain[k];
      const auto* device = deviceOf(update, d);
      if (device != nullptr && !isSeatable(*device)) {
        const auto i = positionOf(chain0, seatOf(seats, d));
        if (i >= 0 && i <= last) return false;
        newSeats[d] = d;
        last = std::max(last, i);
        continue;
      }
      auto bound = static_cast<std::ptrdiff_t>(chain0.size());
      for (std::size_t k2 = k + 1; k2 < t.chain.size(); ++k2) {
        const auto* next = deviceOf(update, t.chain[k2]);
        if (next == nullptr || isSeatable(*next)) continue;
        const auto p = positionOf(chain0, seatOf(seats, t.chain[k2]));
        if (p >= 0) {
          bound = p;
          break;
        }
      }
      std::optional<std::string> seat;
      for (auto p = last + 1; p < bound; ++p) {
        if (baseOf(chain0[static_cast<std::size_t>(p)]) == d) {
          seat = chain0[static_cast<std::size_t>(p)];
          last = p;
          break;
        }
      }
      if (!seat) seat = stager.stagedBase(d) ? d + "\n" + std::to_string(stage) : d;
      newSeats[d] = *seat;
    }
  }

  // 5. Merge tracks on a copy.
  std::vector<protocol::TrackNode> merged = staged.tracks;
  for (const auto& t : update.tracks) {
    auto it = std::find_if(merged.begin(), merged.end(),
                           [&](const protocol::TrackNode& m) { return m.id == t.id; });
    if (it == merged.end()) {
      merged.push_back(t);
      merged.back().chain.clear();
      continue;
    }
    protocol::TrackNode& m = *it;
    for (const auto& send : t.sends) {
      if (std::none_of(m.sends.begin(), m.sends.end(),
                       [&](const protocol::Send& s) { return s.to == send.to; })) {
        m.sends.push_back(send);
      }
    }
    if (m.output && t.output && *m.output != *t.output) {
      const std::string to = "\n" + *t.output;
      if (std::none_of(m.sends.begin(), m.sends.end(),
                       [&](const protocol::Send& s) { return s.to == to; })) {
        m.sends.push_back(protocol::Send{.to = to, .gain = 1.0, .envelope = {}});
      }
    }
    if (!sameShape(m.racks, t.racks)) {
      std::size_t at = 0;
      for (const auto& rack : t.racks) {
        auto r = std::find_if(m.racks.begin(), m.racks.end(),
                              [&](const protocol::RackNode& x) { return x.id == rack.id; });
        if (r == m.racks.end()) {
          m.racks.insert(m.racks.begin() + static_cast<std::ptrdiff_t>(at), rack);
          ++at;
          continue;
        }
        at = static_cast<std::size_t>(r - m.racks.begin()) + 1;
        std::size_t chainAt = 0;
        for (const auto& chain : rack.chains) {
          auto c = std::find_if(r->chains.begin(), r->chains.end(),
                                [&](const protocol::RackChain& x) { return x.id == chain.id; });
          if (c == r->chains.end()) {
            r->chains.insert(r->chains.begin() + static_cast<std::ptrdiff_t>(chainAt), chain);
            ++chainAt;
            continue;
          }
          if (c->devices != chain.devices) c->devices = chain.devices;
          chainAt = static_cast<std::size_t>(c - r->chains.begin()) + 1;
        }
      }
    }
  }
  for (const auto& t : update.tracks) {
    auto& m = *std::find_if(merged.begin(), merged.end(),
                            [&](const protocol::TrackNode& x) { return x.id == t.id; });
    std::size_t p = 0;
    for (std::size_t k = 0; k < t.chain.size(); ++k) {
      const std::string& d = t.chain[k];
      const std::string s = seatOf(newSeats, d);
      if (const auto q = positionOf(m.chain, s); q >= 0) {
        p = static_cast<std::size_t>(q) + 1;
        continue;
      }
      std::size_t at = p;
      const protocol::RackNode* rack = nullptr;
      for (const auto& r : t.racks) {
        for (const auto& c : r.chains) {
          if (contains(c.devices, d)) rack = &r;
        }
        if (rack != nullptr) break;
      }
      if (rack != nullptr) {
        for (std::size_t k2 = k + 1; k2 < t.chain.size(); ++k2) {
          const bool inRack =
              std::any_of(rack->chains.begin(), rack->chains.end(),
                          [&](const auto& c) { return contains(c.devices, t.chain[k2]); });
          if (!inRack) continue;
          const auto q = positionOf(m.chain, seatOf(newSeats, t.chain[k2]));
          if (q >= static_cast<std::ptrdiff_t>(p)) {
            at = static_cast<std::size_t>(q);
            break;
          }
        }
      }
      m.chain.insert(m.chain.begin() + static_cast<std::ptrdiff_t>(at), s);
      p = at + 1;
    }
  }
  for (const auto& m : merged) {
    if (!m.racks.empty() && !racksContiguous(m)) return false;
  }

  // 6. Commit.
  staged.tracks = std::move(merged);
  for (const auto& d : update.devices) {
    const std::string seat = seatOf(newSeats, d.id);
    if (deviceOf(staged, seat) == nullptr) {
      staged.devices.push_back(d);
      staged.devices.back().id = seat;
    }
  }
  for (const auto& clip : update.clips) {
    if (isArrangementAudio(clip) && addVersion(clip)) staged.clips.push_back(clip);
  }
  seats = std::move(newSeats);
  return true;
}

}  // namespace velk::engine
