#include "velk/engine/projection/switched.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/devices/utility_frame.hpp"
#include "velk/engine/projection/projection.hpp"

namespace velk::engine {

namespace {

// The nodes of a graph by id, each id's first node first: a plan looks up a
// track or device per track, route and device, which must not cost a scan
// of the whole song each time.
template <class Node>
class ById {
 public:
  explicit ById(const std::vector<Node>& nodes) {
    for (const auto& n : nodes) byId_[n.id].push_back(&n);
  }
  const Node* find(std::string_view id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second.front();
  }
  template <class Wanted>
  const Node* find(std::string_view id, Wanted&& wanted) const {
    const auto it = byId_.find(id);
    if (it == byId_.end()) return nullptr;
    for (const Node* n : it->second) {
      if (wanted(*n)) return n;
    }
    return nullptr;
  }

 private:
  std::unordered_map<std::string_view, std::vector<const Node*>> byId_;
};

CurveHandle curveOf(const std::vector<protocol::VolumePoint>& points, double tempo) {
  if (points.empty()) return nullptr;
  VolumeCurve curve;
  curve.beatsPerSecond = tempo / 60.0;
  curve.points.reserve(points.size());
  for (const auto& p : points) curve.points.push_back(CurvePoint{.beat = p.beat, .value = p.value});
  return std::make_shared<const VolumeCurve>(std::move(curve));
}

bool isOutputTarget(std::string_view to) { return !to.empty() && to.front() == '\n'; }

FaderFrame silentRoute() {
  FaderFrame f;
  f.gain = 0.0f;
  f.mute = true;
  return f;
}

// The frame of the route of staged track `t` to `target` at this stage,
// whose own track is `st` (null when the stage does not hold it).
FaderFrame routeFrameOf(const protocol::TrackNode& t, const protocol::TrackNode* st,
                        const std::string& target, const ById<protocol::TrackNode>& stage,
                        double tempo, const Switched* previous) {
  if (st == nullptr) {
    if (previous != nullptr) return previous->routes.at(routeId(t.id, target));
    return silentRoute();
  }
  FaderFrame f;
  if (isOutputTarget(target)) {
    // The track's own output carries the audio; every other output route
    // stays open but silent, so that a change of output switches at a bar.
    f.gain = 0.0f;
    f.skip = st->output.value_or(std::string()) == std::string_view(target).substr(1);
    return f;
  }
  const auto send = std::find_if(st->sends.begin(), st->sends.end(),
                                 [&](const protocol::Send& s) { return s.to == target; });
  if (send == st->sends.end()) {
    f.gain = 0.0f;
    f.mute = true;
    return f;
  }
  f.gain = static_cast<float>(std::min(send->gain, 2.0));
  f.volumeCurve = curveOf(send->envelope, tempo);
  const protocol::TrackNode* receiver = stage.find(target);
  f.mute = (send->gain <= 0 && f.volumeCurve == nullptr) || receiver == nullptr ||
           receiver->kind != protocol::TrackKind::Return;
  return f;
}

// The ids of `a` that are missing from `b` or differ there.
template <class T>
void changedIds(const std::map<std::string, T>& a, const std::map<std::string, T>& b,
                std::set<std::string>& out) {
  for (const auto& [id, frame] : a) {
    const auto it = b.find(id);
    if (it == b.end() || !(it->second == frame)) out.insert(id);
  }
}

// Whether any of `ids` is in only one of the two maps, or in both and unequal.
template <class T>
bool anyChanges(const std::map<std::string, T>& a, const std::map<std::string, T>& b,
                const std::set<std::string>& ids) {
  for (const auto& id : ids) {
    const auto x = a.find(id);
    const auto y = b.find(id);
    if ((x == a.end()) != (y == b.end())) return true;
    if (x != a.end() && !(x->second == y->second)) return true;
  }
  return false;
}

HostedState hostedStateOf(const protocol::DeviceNode& node) {
  HostedState state;
  state.enabled = node.enabled;
  for (const auto& [id, value] : node.params) {
    state.values.emplace(juce::String::fromUTF8(id.data(), static_cast<int>(id.size())), value);
  }
  return state;
}

bool bitOf(const std::vector<bool>& bits, std::size_t i) { return i < bits.size() && bits[i]; }

// The ids (and gate bits) that change between consecutive plans, per kind.
struct Collected {
  std::set<std::string> faders;
  std::set<std::string> utilities;
  std::set<std::string> hosted;
  std::set<std::string> instruments;
  std::set<std::string> timing;
  std::set<std::string> routes;
  std::set<std::size_t> gates;
};

void collect(const Switched& a, const Switched& b, std::size_t bitCount, Collected& out) {
  changedIds(a.faders, b.faders, out.faders);
  changedIds(a.utilities, b.utilities, out.utilities);
  changedIds(a.hosted, b.hosted, out.hosted);
  changedIds(a.instruments, b.instruments, out.instruments);
  changedIds(a.timing, b.timing, out.timing);
  changedIds(a.routes, b.routes, out.routes);
  for (std::size_t i = 0; i < bitCount; ++i) {
    if (bitOf(a.gates, i) != bitOf(b.gates, i)) out.gates.insert(i);
  }
}

}  // namespace

std::string routeId(std::string_view a, std::string_view b) {
  std::string id;
  id.reserve(a.size() + 1 + b.size());
  id.append(a);
  id.push_back('\n');
  id.append(b);
  return id;
}

std::string ownRouteOf(const protocol::TrackNode& track) {
  std::string key(1, '\n');
  if (track.output) key.append(*track.output);
  return key;
}

Gates gatesOf(const protocol::Graph& staged) {
  Gates out;
  const double s = 60.0 / (staged.song.tempo > 0 ? staged.song.tempo : 120.0);
  for (const auto& clip : staged.clips) {
    auto version = versionOf(clip);
    if (!version || out.indexOf.contains(*version)) continue;
    const double start = version->start;
    const double lead = version->fades ? version->fades->lead : 0.0;
    out.indexOf.emplace(*version, out.gates.size());
    out.gates.push_back(GateOf{.version = *version,
                               .openAt = (start - lead) * s,
                               .closeAt = (start + version->length) * s,
                               .envelope = ClipEnvelope::of(version->fades, start * s, s)});
  }
  return out;
}

GateFrame gateFrameOf(const GateOf& gate, bool open) {
  return GateFrame{
      .on = open, .start = gate.openAt, .end = gate.closeAt, .envelope = gate.envelope};
}

FaderFrame faderOf(const protocol::TrackNode& track, double tempo) {
  FaderFrame f;
  if (track.splitPan) {
    f.splitPan = StereoPanValues{.left = track.splitPan->left, .right = track.splitPan->right};
  }
  f.gain = static_cast<float>(track.gain);
  f.pan = static_cast<float>(track.pan);
  f.width = 1.0f;
  f.mute = track.muted;
  f.volumeCurve = curveOf(track.volumeEnvelope, tempo);
  f.panCurve = curveOf(track.panEnvelope, tempo);
  f.leftPanCurve = curveOf(track.panLeftEnvelope, tempo);
  f.rightPanCurve = curveOf(track.panRightEnvelope, tempo);
  return f;
}

Switched switchedOf(const protocol::Graph& stage, const protocol::Graph& staged, const Gates& gates,
                    const Switched* previous, const std::map<std::string, std::string>& seats,
                    const MutedRows& rows) {
  Switched plan;
  const double tempo = stage.song.tempo;
  const ById<protocol::TrackNode> stageTracks(stage.tracks);
  const ById<protocol::DeviceNode> stageDevices(stage.devices);

  plan.timing.emplace("song",
                      SongTiming{.secondsPerBeat = 60.0 / tempo,
                                 .beatsPerBar = static_cast<double>(stage.song.numerator) * 4.0 /
                                                static_cast<double>(stage.song.denominator)});

  for (const auto& t : stage.tracks) plan.faders.try_emplace(t.id, faderOf(t, tempo));
  for (const auto& t : staged.tracks) {
    if (plan.faders.contains(t.id)) continue;
    FaderFrame f = previous != nullptr ? previous->faders.at(t.id) : faderOf(t, tempo);
    f.mute = true;
    plan.faders.emplace(t.id, std::move(f));
  }

  // Plug-in seats, heard by id alone: the node's values; a plug-in that
  // leaves a track that stays stops playing, one whose track goes plays out
  // with it.
  const auto owners = ownersOf(staged);
  const auto stageOwners = ownersOf(stage);
  for (const auto& p : staged.devices) {
    if (!std::holds_alternative<protocol::PluginProcessor>(p.processor)) continue;
    const std::string_view base = baseOf(p.id);
    const protocol::DeviceNode* heard = stageDevices.find(base);
    HostedState state;
    if (heard != nullptr) {
      state = hostedStateOf(*heard);
      const auto owner = stageOwners.find(heard->id);
      const auto muted = owner == stageOwners.end() ? rows.end() : rows.find(owner->second);
      if (muted != rows.end() && (muted->second.first != 0 || muted->second.second != 0)) {
        state.mutedLocks = std::make_shared<const std::vector<LockPoint<HostedValues>>>();
      }
    } else {
      const auto owner = owners.find(p.id);
      const bool trackGone = owner == owners.end() || stageTracks.find(owner->second) == nullptr;
      state = previous != nullptr ? previous->hosted.at(p.id) : hostedStateOf(p);
      state.active = state.active && trackGone;
    }
    plan.hosted.try_emplace(p.id, std::move(state));
  }

  // A seat of the staged graph at this stage: the stage's device that plays
  // in it (null when the stage does not hold it), and whether its track is
  // gone from the stage.
  struct Seat {
    const protocol::DeviceNode* heard = nullptr;
    bool trackGone = false;
  };
  const auto seatIn = [&](const protocol::DeviceNode& p) {
    const std::string_view base = baseOf(p.id);
    const protocol::DeviceNode* heard = stageDevices.find(base, [&](const protocol::DeviceNode& u) {
      return sameProcessor(u.processor, p.processor);
    });
    const auto owner = owners.find(p.id);
    return Seat{.heard = heard,
                .trackGone = owner == owners.end() || stageTracks.find(owner->second) == nullptr};
  };

  // Utility seats: the stage's device where it plays in this seat (skipped
  // where the stage moved it to another seat of the same device), held as
  // it was where its track is gone, and held silent where the device left
  // a track that stays.
  for (const auto& p : staged.devices) {
    if (!isUtility(p)) continue;
    const Seat seat = seatIn(p);
    FaderFrame f;
    if (seat.heard != nullptr) {
      f = utilityFrameOf(*seat.heard);
      f.skip = seatOf(seats, seat.heard->id) != p.id;
    } else if (seat.trackGone) {
      f = previous != nullptr ? previous->utilities.at(p.id) : utilityFrameOf(p);
    } else {
      f.hold = true;
    }
    plan.utilities.try_emplace(p.id, std::move(f));
  }

  // Instrument seats, as utility seats: a device that leaves a track that
  // stays is closing, so that it fades out at the stage's bar.
  for (const auto& p : staged.devices) {
    if (!isInstrumentNode(p)) continue;
    const Seat seat = seatIn(p);
    InstrumentFrame f;
    if (seat.heard != nullptr) {
      f = instrumentFrameOf(*seat.heard);
    } else if (seat.trackGone) {
      f = previous != nullptr ? previous->instruments.at(p.id) : instrumentFrameOf(p);
    } else {
      f = instrumentFrameOf(p);
      f.closing = true;
    }
    plan.instruments.try_emplace(p.id, std::move(f));
  }

  for (const auto& t : staged.tracks) {
    const protocol::TrackNode* st = stageTracks.find(t.id);
    bool anyOutputRoute = false;
    for (const auto& send : t.sends) {
      anyOutputRoute = anyOutputRoute || isOutputTarget(send.to);
      const std::string key = routeId(t.id, send.to);
      if (plan.routes.contains(key)) continue;
      plan.routes.emplace(key, routeFrameOf(t, st, send.to, stageTracks, tempo, previous));
    }
    if (!anyOutputRoute) continue;
    const std::string target = ownRouteOf(t);
    const std::string key = routeId(t.id, target);
    if (!plan.routes.contains(key)) {
      plan.routes.emplace(key, routeFrameOf(t, st, target, stageTracks, tempo, previous));
    }
  }

  plan.gates.assign(gates.gates.size(), false);
  for (const auto& clip : stage.clips) {
    const auto version = versionOf(clip);
    if (!version) continue;
    if (const auto it = gates.indexOf.find(*version); it != gates.indexOf.end()) {
      plan.gates[it->second] = true;
    }
  }
  return plan;
}

Cuts cutsOf(const std::vector<Switched>& plans, const std::vector<std::uint64_t>& stages,
            std::size_t switchable) {
  Cuts cuts;
  if (switchable == 0 || plans.empty()) return cuts;
  const std::size_t bitCount = plans.front().gates.size();
  for (std::size_t k = switchable; k < stages.size() && k + 1 < plans.size(); ++k) {
    std::size_t lo = switchable;
    for (;;) {
      Collected ids;
      for (std::size_t j = lo; j <= k; ++j) collect(plans[j], plans[j + 1], bitCount, ids);
      // The first earlier switchable change of any id that this update
      // changes: a staged frame from there on would anticipate it.
      std::size_t m = lo;
      for (std::size_t j = 0; j < lo && j < m; ++j) {
        const Switched& a = plans[j];
        const Switched& b = plans[j + 1];
        bool clash = anyChanges(a.faders, b.faders, ids.faders) ||
                     anyChanges(a.utilities, b.utilities, ids.utilities) ||
                     anyChanges(a.hosted, b.hosted, ids.hosted) ||
                     anyChanges(a.instruments, b.instruments, ids.instruments) ||
                     anyChanges(a.timing, b.timing, ids.timing) ||
                     anyChanges(a.routes, b.routes, ids.routes);
        for (const std::size_t bit : ids.gates) {
          if (clash) break;
          clash = bitOf(a.gates, bit) != bitOf(b.gates, bit);
        }
        if (clash) m = j;
      }
      if (m == lo) break;
      lo = m;
      if (lo == 0) break;
    }
    if (lo < switchable && (cuts.empty() || stages[lo] < cuts.back().second)) {
      cuts.emplace_back(stages[k], stages[lo]);
    }
  }
  return cuts;
}

}  // namespace velk::engine
