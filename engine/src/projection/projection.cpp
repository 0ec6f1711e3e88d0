#include "velk/engine/projection/projection.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "velk/engine/clips/clip_player.hpp"
#include "velk/engine/compensation/tap.hpp"
#include "velk/engine/core/aux_plugins.hpp"
#include "velk/engine/core/device_manager.hpp"
#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/engine.hpp"
#include "velk/engine/core/plugin_manager.hpp"
#include "velk/engine/core/track.hpp"
#include "velk/engine/core/transport.hpp"
#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/devices/params.hpp"
#include "velk/engine/devices/utility.hpp"
#include "velk/engine/projection/staging.hpp"

namespace velk::engine {

namespace {

const juce::Identifier kPluginTree{"PLUGIN"};
const juce::Identifier kTypeProperty{"type"};

constexpr const char* kClipPlayer = "velkClipPlayer";
constexpr const char* kSequencer = "velkSequencer";
constexpr const char* kUtility = "velkUtility";
constexpr const char* kMeter = "velkMeter";
constexpr const char* kDelay = "velkDelay";
constexpr const char* kTap = "velkTap";

// The ids of a graph's tracks, and its devices by id (the first of an id):
// made once per pass, since every track and device is looked up in them.
std::unordered_set<std::string_view> trackIdsOf(const protocol::Graph& graph) {
  std::unordered_set<std::string_view> ids;
  for (const auto& t : graph.tracks) ids.insert(t.id);
  return ids;
}

using DeviceIndex = std::unordered_map<std::string_view, const protocol::DeviceNode*>;

DeviceIndex devicesOf(const protocol::Graph& graph) {
  DeviceIndex byId;
  for (const auto& d : graph.devices) byId.try_emplace(d.id, &d);
  return byId;
}

const protocol::DeviceNode* findDevice(const DeviceIndex& devices, std::string_view id) {
  const auto it = devices.find(id);
  return it == devices.end() ? nullptr : it->second;
}

const protocol::BuiltinProcessor* builtinOf(const protocol::DeviceNode& node) {
  return std::get_if<protocol::BuiltinProcessor>(&node.processor);
}

// The track id a send reaches: its "to" without one leading newline.
std::string targetOf(const std::string& to) {
  return !to.empty() && to.front() == '\n' ? to.substr(1) : to;
}

// The bus targets of a graph: return tracks and the tracks that routes name.
std::set<std::string> busTargetsOf(const protocol::Graph& graph) {
  std::set<std::string> out;
  for (const auto& t : graph.tracks) {
    if (t.kind == protocol::TrackKind::Return) out.insert(t.id);
    for (const auto& s : t.sends) {
      if (!s.to.empty() && s.to.front() == '\n') out.insert(s.to.substr(1));
    }
  }
  return out;
}

void release(core::Plugin::Ptr& plugin) {
  if (plugin != nullptr) plugin->deleteFromParent();
  plugin = nullptr;
}

// Inserts a fixed device unless this engine could not make it.
void place(core::PluginList& list, const core::Plugin::Ptr& plugin, int index) {
  if (plugin != nullptr) list.insertPlugin(plugin, index);
}

}  // namespace

std::string_view baseOf(std::string_view id) { return id.substr(0, id.find('\n')); }

std::map<std::string, std::string> ownersOf(const protocol::Graph& graph) {
  std::map<std::string, std::string> owners;
  for (const auto& track : graph.tracks) {
    for (const auto& entry : track.chain) owners[entry] = track.id;
  }
  return owners;
}

std::string seatOf(const std::map<std::string, std::string>& seats, const std::string& id) {
  const auto it = seats.find(id);
  return it == seats.end() ? id : it->second;
}

bool isSeatable(const protocol::DeviceNode& device) {
  const auto* builtin = builtinOf(device);
  if (builtin == nullptr) return false;
  using T = protocol::BuiltinType;
  switch (builtin->type) {
    case T::Utility:
    case T::Eq:
    case T::Compressor:
    case T::Saturator:
    case T::Delay:
    case T::Reverb:
    case T::TransientShaper:
      return true;
    default:
      return false;
  }
}

bool sameProcessor(const protocol::Processor& a, const protocol::Processor& b) { return a == b; }

std::string builtinTypeName(protocol::BuiltinType type) {
  std::string name(protocol::name(type));
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return "velk" + name;
}

Projection::Projection(core::Edit& edit, Sink sink, BarClock& clock)
    : edit_(edit),
      sink_(std::move(sink)),
      clock_(clock),
      retirer_(clock.blocksBegun()),
      clips_(ClipSlots::Host{
          .engine = edit.engine,
          .playerOf = [this](const std::string& trackId) -> ClipPlayerPlugin* {
            const auto it = tracks_.find(trackId);
            return it == tracks_.end()
                       ? nullptr
                       : dynamic_cast<ClipPlayerPlugin*>(it->second.clipPlayer.get());
          },
          .position = [this] { return edit_.getTransport().getPosition(); },
          .error =
              [this](const std::string& code, const std::string& message, const std::string& id) {
                error(code, message, protocol::TargetKind::Clip, id);
              },
          .clock = nullptr}) {
  auto& plugins = edit.engine.getPluginManager();
  if (plugins.findType(ClipPlayerPlugin::xmlTypeName) == nullptr) {
    plugins.createBuiltInType<ClipPlayerPlugin>();
  }
  syncSong(song_);
  clock_.setSongTiming(&songTiming_);
}

Projection::~Projection() {
  // The clock stops reading the song timing before the slot goes.
  clock_.setSongTiming(nullptr);
}

void Projection::error(std::string code, std::string message, protocol::TargetKind kind,
                       std::string id) {
  if (!sink_) return;
  sink_(protocol::ErrorEvent{.code = std::move(code),
                             .message = std::move(message),
                             .target = protocol::ErrorTarget{.kind = kind, .id = std::move(id)}});
}

core::Plugin::Ptr Projection::create(const char* typeName) {
  core::Plugin::Ptr plugin = edit_.getPluginCache().createNewPlugin(typeName, {});
  if (plugin == nullptr) {
    // The aux bus ends are the core's own and always exist.
    juce::ValueTree state(kPluginTree);
    state.setProperty(kTypeProperty, typeName, nullptr);
    const core::PluginCreationInfo info{edit_, state, true};
    const juce::String type(typeName);
    if (type == "auxsend") plugin = new core::AuxSendPlugin(info);
    if (type == "auxreturn") plugin = new core::AuxReturnPlugin(info);
  }
  // Faders switch their frames at the bar lines of the clock; padding
  // delays switch with the graph the clock says plays.
  if (plugin != nullptr) setClockOf(*plugin);
  return plugin;
}

core::Plugin::Ptr Projection::loadDevice(const protocol::DeviceNode& node) {
  const auto* builtin = builtinOf(node);
  if (builtin == nullptr) return nullptr;
  auto plugin = edit_.getPluginCache().createNewPlugin(builtinTypeName(builtin->type), {});
  if (plugin != nullptr) {
    plugin->setEnabled(node.enabled);
    setClockOf(*plugin);
    setMeterOf(*plugin, node);
  }
  return plugin;
}

void Projection::send(protocol::Message message) {
  if (sink_) sink_(message);
}

void Projection::announceLoad(const DeviceSlot& slot) {
  const std::string& id = slot.node.id;
  if (slot.plugin == nullptr) {
    const auto* builtin = builtinOf(slot.node);
    send(protocol::DeviceStatus{
        .device = id,
        .status = protocol::DeviceLoad::Failed,
        .latency = 0,
        .error = "The " + std::string(displayNameOf(typeIdOf(builtin->type))) +
                 " device is not available in this engine."});
    return;
  }
  const double rate = edit_.engine.getDeviceManager().getSampleRate();
  const double seconds = slot.plugin->getLatencySeconds();
  const double samples = std::isfinite(seconds) && rate > 0 ? std::nearbyint(seconds * rate) : 0;
  send(protocol::DeviceStatus{.device = id,
                              .status = protocol::DeviceLoad::Ready,
                              .latency = samples > 0 ? static_cast<std::int64_t>(samples) : 0,
                              .error = std::nullopt});
  send(protocol::DeviceParams{.device = id, .params = paramsOf(*slot.plugin, slot.node)});
  for (const std::string& unknown : unknownBuiltinParams(slot.node)) {
    error("unknown-param", "The device has no parameter " + unknown + ".", protocol::TargetKind::Device,
          id);
  }
}

protocol::Result Projection::playable() const {
  using protocol::failure;
  for (const auto& id : failedTracks_) return failure("The engine could not add track " + id + ".");
  if (auto clips = clips_.playable(projected_); !clips) {
    const std::string& text = clips.error().text;
    return failure(text + (text.ends_with(".") ? "" : "."));
  }
  for (const auto& [seat, slot] : devices_) {
    if (slot.plugin == nullptr) {
      return failure("The device " + std::string(baseOf(seat)) + " is not ready.");
    }
  }
  return {};
}

std::uint64_t Projection::sync(const protocol::Graph& accepted, const RowMasks& rows) {
  Staging staging;
  staging.accepted = accepted;
  return sync(staging, rows);
}

std::uint64_t Projection::sync(const Staging& staging, const RowMasks& rows) {
  retirer_.collect();
  const protocol::Graph& accepted = staging.accepted;
  protocol::Graph graph = accepted;

  // Merge the leading updates whose changes the audio thread can switch in
  // by itself, so that the playback model holds what they need.
  std::unordered_set<ClipVersion, ClipVersion::Hash> versions;
  for (const auto& clip : graph.clips) {
    if (auto v = versionOf(clip)) versions.insert(std::move(*v));
  }
  const auto addVersion = [&](const protocol::ClipNode& clip) {
    const auto v = versionOf(clip);
    return v && versions.insert(*v).second;
  };
  // The seats of each version of the graph, the accepted one first.
  std::vector<std::map<std::string, std::string>> seats(1);
  std::size_t staged = 0;
  for (const auto& update : staging.updates) {
    auto next = seats.back();
    const protocol::Graph before = graph;
    const auto versionsBefore = versions;
    if (!stageInto(graph, addVersion, next, update.graph, accepted.song.tempo, update.stage,
                   update.loop)) {
      break;
    }
    // An update that moves latency compensation waits until it is accepted:
    // only a new playback graph brings the new paddings.
    if (movesLatency(accepted, before, graph)) {
      graph = before;
      versions = versionsBefore;
      break;
    }
    seats.push_back(std::move(next));
    ++staged;
  }
  const auto lastSeats = seats.back();
  seats.resize(staging.updates.size() + 1, lastSeats);
  switchable_ = staged;

  meteredTracks_.clear();
  for (const auto& t : accepted.tracks) meteredTracks_.push_back(t.id);

  structureChanged_ = false;
  const double tempoBefore = song_.tempo;
  auto owners = ownersOf(graph);
  syncSong(graph.song);
  syncTracks(graph, owners);
  std::erase_if(meteredTracks_, [&](const std::string& id) { return !tracks_.contains(id); });
  owners = ownersOf(graph);
  syncDevices(graph, owners);
  forgetMeters();
  meteredDevices_.clear();
  for (const auto& d : accepted.devices) {
    if (std::holds_alternative<protocol::BuiltinProcessor>(d.processor))
      meteredDevices_.push_back(d.id);
  }
  std::sort(meteredDevices_.begin(), meteredDevices_.end());
  const DeviceIndex acceptedDevices = devicesOf(accepted);
  for (auto& [seat, slot] : devices_)
    slot.stagedOnly = findDevice(acceptedDevices, slot.node.id) == nullptr;
  for (auto& [id, slot] : tracks_) {
    syncRoutes(slot);
    syncOrder(slot);
  }
  clips_.syncClips(graph);

  const Gates gates = gatesOf(graph);
  std::vector<Switched> plans;
  plans.reserve(staging.updates.size() + 1);
  plans.push_back(switchedOf(accepted, graph, gates, nullptr, seats[0], rows));
  for (std::size_t j = 0; j < staging.updates.size(); ++j) {
    plans.push_back(
        switchedOf(staging.updates[j].graph, graph, gates, &plans.back(), seats[j + 1], rows));
  }
  publishSwitches(staging, plans, gates, staged);
  clips_.syncVoices(retirer_);
  projected_ = std::move(graph);

  if (structureChanged_) {
    ++build_;
    edit_.restartPlayback();
    if (song_.tempo != tempoBefore) edit_.dispatchPendingUpdatesSynchronously();
  }
  structureChanged_ = false;
  return build_;
}

void Projection::syncSong(const protocol::Song& song) {
  if (song.tempo != song_.tempo || song.numerator != song_.numerator ||
      song.denominator != song_.denominator || song.swing != song_.swing) {
    structureChanged_ = true;
  }
  song_ = song;
  edit_.tempoSequence.setBpm(song.tempo);
  edit_.tempoSequence.setTimeSignature(static_cast<int>(song.numerator),
                                       static_cast<int>(song.denominator));
}

void Projection::syncTracks(protocol::Graph& graph,
                            const std::map<std::string, std::string>& owners) {
  // 1. Tracks that left the graph.
  const auto trackIds = trackIdsOf(graph);
  const DeviceIndex graphDevices = devicesOf(graph);
  for (auto it = tracks_.begin(); it != tracks_.end();) {
    if (trackIds.contains(it->first)) {
      ++it;
      continue;
    }
    const std::string& id = it->first;
    for (auto d = devices_.begin(); d != devices_.end();) {
      DeviceSlot& device = d->second;
      if (device.trackId != id) {
        ++d;
        continue;
      }
      // A device that moves on, unchanged, to another track keeps its instance.
      const protocol::DeviceNode* node = findDevice(graphDevices, d->first);
      if (node != nullptr && owners.contains(d->first) &&
          sameProcessor(node->processor, device.node.processor)) {
        if (device.plugin != nullptr) device.plugin->removeFromParent();
        device.trackId.clear();
        ++d;
        continue;
      }
      d = devices_.erase(d);
    }
    buses_.erase(id);
    edit_.deleteTrack(it->second.track);
    structureChanged_ = true;
    it = tracks_.erase(it);
  }

  // 2. Failed tracks that left the graph are forgotten.
  std::erase_if(failedTracks_, [&](const std::string& id) { return !trackIds.contains(id); });

  // 3. New tracks, appended after the last track of the Edit.
  std::set<std::string> failed;
  core::AudioTrack* last = nullptr;
  bool lastKnown = false;
  for (const auto& t : graph.tracks) {
    if (tracks_.contains(t.id)) continue;
    if (!lastKnown) {
      const auto existing = edit_.getAudioTracks();
      last = existing.empty() ? nullptr : existing.back();
      lastKnown = true;
    }
    core::AudioTrack* track =
        edit_.insertNewAudioTrack(core::TrackInsertPoint{nullptr, last}, nullptr, false);
    if (track == nullptr) {
      failed.insert(t.id);
      continue;
    }
    last = track;
    failedTracks_.erase(t.id);
    track->setName(juce::String::fromUTF8(t.id.c_str()));
    TrackSlot slot;
    slot.node = protocol::TrackNode{};
    slot.node.id = t.id;
    slot.track = track;
    slot.clipPlayer = create(kClipPlayer);
    slot.sequencer = create(kSequencer);
    slot.fader = create(kUtility);
    slot.meter = create(kMeter);
    slot.outputDelay = create(kDelay);
    auto& list = track->getPluginList();
    place(list, slot.clipPlayer, 0);
    place(list, slot.sequencer, 1);
    place(list, slot.fader, -1);
    place(list, slot.meter, -1);
    place(list, slot.outputDelay, -1);
    tracks_.emplace(t.id, std::move(slot));
    structureChanged_ = true;
  }

  // 4. Tracks the Edit refused: reported once, then out of this pass.
  for (const auto& id : failed) {
    if (failedTracks_.insert(id).second) {
      error("track-failed", "The engine could not add track " + id + ".",
            protocol::TargetKind::Track, id);
    }
  }
  if (!failed.empty()) {
    std::set<std::string> gone;
    for (const auto& t : graph.tracks) {
      if (failed.contains(t.id)) gone.insert(t.chain.begin(), t.chain.end());
    }
    std::erase_if(graph.tracks,
                  [&](const protocol::TrackNode& t) { return failed.contains(t.id); });
    std::erase_if(graph.clips,
                  [&](const protocol::ClipNode& c) { return failed.contains(c.track); });
    std::erase_if(graph.devices,
                  [&](const protocol::DeviceNode& d) { return gone.contains(d.id); });
    for (auto& t : graph.tracks) {
      if (t.output && failed.contains(*t.output)) {
        t.output.reset();
        std::erase_if(
            t.sends, [](const protocol::Send& s) { return !s.to.empty() && s.to.front() == '\n'; });
      }
      std::erase_if(t.sends,
                    [&](const protocol::Send& s) { return failed.contains(targetOf(s.to)); });
    }
  }

  // 5. Buses: numbers handed out in id order, freed numbers reused.
  const auto targets = busTargetsOf(graph);
  std::erase_if(buses_, [&](const auto& entry) { return !targets.contains(entry.first); });
  for (const auto& id : targets) {
    if (buses_.contains(id)) continue;
    int bus = 0;
    while (std::any_of(buses_.begin(), buses_.end(),
                       [&](const auto& entry) { return entry.second == bus; })) {
      ++bus;
    }
    buses_[id] = bus;
  }

  // 6. Each track: its aux return and its output.
  for (const auto& t : graph.tracks) {
    TrackSlot& slot = tracks_.at(t.id);
    auto& list = slot.track->getPluginList();
    if (const auto bus = buses_.find(t.id); bus != buses_.end()) {
      if (slot.auxReturn == nullptr) {
        slot.auxReturn = create("auxreturn");
        place(list, slot.auxReturn, 0);
        slot.returnDelay = create(kDelay);
        place(list, slot.returnDelay, 0);
        structureChanged_ = true;
      }
      auto* aux = dynamic_cast<core::AuxReturnPlugin*>(slot.auxReturn.get());
      if (aux != nullptr && aux->getBusNumber() != bus->second) {
        aux->setBusNumber(bus->second);
        structureChanged_ = true;
      }
    } else if (slot.auxReturn != nullptr) {
      release(slot.auxReturn);
      release(slot.returnDelay);
      structureChanged_ = true;
    }
    if (t.output != slot.node.output) structureChanged_ = true;
    if (t.output) {
      slot.track->getOutput().setOutputToTrack(tracks_.at(*t.output).track);
    } else {
      slot.track->getOutput().setOutputToDefaultDevice();
    }
    slot.node = t;
  }
}

void Projection::syncDevices(const protocol::Graph& graph,
                             const std::map<std::string, std::string>& owners) {
  // Pass 1: existing slots stay, move or go.
  const DeviceIndex graphDevices = devicesOf(graph);
  for (auto it = devices_.begin(); it != devices_.end();) {
    DeviceSlot& slot = it->second;
    const protocol::DeviceNode* node = findDevice(graphDevices, it->first);
    if (node != nullptr && sameProcessor(node->processor, slot.node.processor)) {
      const auto owner = owners.find(it->first);
      const std::string ownerId = owner == owners.end() ? std::string() : owner->second;
      if (ownerId != slot.trackId) {
        slot.trackId = ownerId;
        if (slot.plugin != nullptr) {
          slot.plugin->removeFromParent();
          if (const auto track = tracks_.find(ownerId); track != tracks_.end()) {
            track->second.track->getPluginList().insertPlugin(slot.plugin, 0);
          }
        }
        structureChanged_ = true;
      }
      ++it;
      continue;
    }
    release(slot.plugin);
    structureChanged_ = true;
    it = devices_.erase(it);
  }

  // Pass 2: graph devices, loaded or updated.
  for (const auto& device : graph.devices) {
    protocol::DeviceNode copy = device;
    copy.id = std::string(baseOf(device.id));
    auto it = devices_.find(device.id);
    if (it == devices_.end()) {
      DeviceSlot slot;
      slot.node = std::move(copy);
      const auto owner = owners.find(device.id);
      slot.trackId = owner == owners.end() ? std::string() : owner->second;
      const bool announce = device.id == slot.node.id && builtinOf(slot.node) != nullptr;
      if (announce) {
        send(protocol::DeviceStatus{.device = slot.node.id,
                                    .status = protocol::DeviceLoad::Loading,
                                    .latency = 0,
                                    .error = std::nullopt});
      }
      slot.plugin = loadDevice(slot.node);
      if (announce) announceLoad(slot);
      if (slot.plugin != nullptr) {
        if (const auto track = tracks_.find(slot.trackId); track != tracks_.end()) {
          track->second.track->getPluginList().insertPlugin(slot.plugin, 0);
        }
      }
      devices_.emplace(device.id, std::move(slot));
      structureChanged_ = true;
      continue;
    }
    DeviceSlot& slot = it->second;
    const bool enabledChanged = slot.node.enabled != copy.enabled;
    slot.node = std::move(copy);
    if (slot.plugin == nullptr || !enabledChanged) continue;
    const auto* builtin = builtinOf(slot.node);
    using T = protocol::BuiltinType;
    if (builtin != nullptr && builtin->type != T::Drums && builtin->type != T::Sampler &&
        builtin->type != T::Synth && builtin->type != T::Limiter && builtin->type != T::Clipper) {
      slot.plugin->setEnabled(slot.node.enabled);
    }
  }
}

void Projection::syncRoutes(TrackSlot& slot) {
  auto& list = slot.track->getPluginList();
  std::set<std::string> wanted;
  bool anyRoute = false;
  for (const auto& send : slot.node.sends) {
    if (buses_.contains(targetOf(send.to))) wanted.insert(send.to);
    if (!send.to.empty() && send.to.front() == '\n') anyRoute = true;
  }
  for (auto it = slot.routes.begin(); it != slot.routes.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    release(it->second.fader);
    release(it->second.delay);
    release(it->second.send);
    release(it->second.restore);
    structureChanged_ = true;
    it = slot.routes.erase(it);
  }
  if (!wanted.empty() && slot.tap == nullptr) {
    slot.tap = create(kTap);
    place(list, slot.tap, -1);
    structureChanged_ = true;
  } else if (wanted.empty() && slot.tap != nullptr) {
    release(slot.tap);
    structureChanged_ = true;
  }
  if (anyRoute && slot.routeFader == nullptr) {
    slot.routeFader = create(kUtility);
    place(list, slot.routeFader, -1);
    structureChanged_ = true;
  } else if (!anyRoute && slot.routeFader != nullptr) {
    release(slot.routeFader);
    structureChanged_ = true;
  }
  for (const auto& key : wanted) {
    auto [it, added] = slot.routes.try_emplace(key);
    RouteSlot& route = it->second;
    if (added) {
      route.fader = create(kUtility);
      route.delay = create(kDelay);
      route.send = create("auxsend");
      if (auto* send = dynamic_cast<core::AuxSendPlugin*>(route.send.get())) send->setGainDb(0.0f);
      route.restore = create(kTap);
      for (auto* p : {&route.fader, &route.delay, &route.send, &route.restore}) place(list, *p, -1);
      structureChanged_ = true;
    }
    // The tap after the send plays the track's signal again, as the track's
    // own tap took it before the sends.
    if (auto* restore = dynamic_cast<TapPlugin*>(route.restore.get())) {
      auto* source = dynamic_cast<TapPlugin*>(slot.tap.get());
      restore->restoreFrom(TapPlugin::Ptr(source), route.delay);
    }
    const int bus = buses_.at(targetOf(key));
    if (auto* send = dynamic_cast<core::AuxSendPlugin*>(route.send.get());
        send != nullptr && send->getBusNumber() != bus) {
      send->setBusNumber(bus);
      structureChanged_ = true;
    }
  }
}

void Projection::syncOrder(TrackSlot& slot) {
  std::vector<core::Plugin*> order;
  auto add = [&](const core::Plugin::Ptr& p) {
    if (p != nullptr) order.push_back(p.get());
  };
  add(slot.clipPlayer);
  if (slot.auxReturn != nullptr) {
    add(slot.returnDelay);
    add(slot.auxReturn);
  }
  add(slot.sequencer);
  for (const auto& entry : slot.node.chain) {
    if (const auto it = devices_.find(entry); it != devices_.end()) add(it->second.plugin);
  }
  add(slot.fader);
  add(slot.meter);
  add(slot.tap);
  for (const auto& [key, route] : slot.routes) {
    add(route.fader);
    add(route.delay);
    add(route.send);
    add(route.restore);
  }
  add(slot.routeFader);
  add(slot.outputDelay);

  juce::ValueTree tree = slot.track->state;
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::vector<int> plugins;
    for (int i = 0; i < tree.getNumChildren(); ++i) {
      if (tree.getChild(i).hasType(kPluginTree)) plugins.push_back(i);
    }
    if (k >= plugins.size()) break;
    const int at = tree.indexOf(order[k]->state);
    if (at < 0 || at == plugins[k]) continue;
    tree.moveChild(at, plugins[k], nullptr);
    structureChanged_ = true;
  }
}

}  // namespace velk::engine
