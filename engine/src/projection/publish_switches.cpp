// The end of every projection pass: the frames of every audio-thread
// consumer, published as sets that switch at the bar lines of the staged
// updates the audio thread switches in by itself.

#include <set>

#include "velk/engine/clips/clip_voice.hpp"
#include "velk/engine/core/track.hpp"
#include "velk/engine/devices/instrument.hpp"
#include "velk/engine/devices/utility.hpp"
#include "velk/engine/projection/projection.hpp"

namespace velk::engine {

namespace {

// The set of one consumer: its frame in the accepted graph's plan, and the
// frame of each switchable stage whose frame differs from the one before.
template <class T>
Versions<T> setFrom(const std::vector<Switched>& plans, std::map<std::string, T> Switched::*member,
                    const std::string& key, const std::vector<std::uint64_t>& stages,
                    std::size_t switchable, const Cuts& cuts) {
  std::vector<typename Versions<T>::Staged> steps;
  steps.reserve(switchable);
  for (std::size_t i = 0; i < switchable; ++i) {
    steps.push_back({stages[i], (plans[i + 1].*member).at(key)});
  }
  return versionsOf<T>((plans.front().*member).at(key), std::move(steps), cutoffsOf<T>(cuts));
}

bool rendersOther(const Versions<FaderFrame>& current, const FaderFrame& base) {
  if (!(current.base == base)) return true;
  for (const auto& e : current.staged) {
    if (!(e.frame == base)) return true;
  }
  return false;
}

}  // namespace

KeepOlderContext Projection::keepOlderContext(bool fired) const {
  return KeepOlderContext{.fired = fired,
                          .liveBuild = clock_.liveBuild(),
                          .structureChanged = structureChanged_,
                          .build = build_};
}

void Projection::publishSwitches(const Staging& staging, const std::vector<Switched>& plans,
                                 const Gates& gates, std::size_t switchable) {
  const bool fired = !staging.fired.empty();
  std::vector<std::uint64_t> stages;
  stages.reserve(staging.updates.size());
  for (const auto& update : staging.updates) stages.push_back(update.stage);
  const Cuts cuts = cutsOf(plans, stages, switchable);
  const KeepOlderContext context = keepOlderContext(fired);

  // The song's timing, which the bar clock switches itself.
  songTiming_.publish(setFrom(plans, &Switched::timing, "song", stages, switchable, cuts),
                      retirer_);

  // A send's or route's level: linked to what an older build still plays.
  const auto publishRoute = [&](const core::Plugin::Ptr& plugin, const std::string& id) {
    auto* utility = dynamic_cast<UtilityPlugin*>(plugin.get());
    if (utility == nullptr || !plans.front().routes.contains(id)) return;
    auto set = setFrom(plans, &Switched::routes, id, stages, switchable, cuts);
    keepOlder(set, utility->published(), context);
    utility->publish(std::move(set), retirer_);
  };

  for (auto& [id, slot] : tracks_) {
    publishFader(slot, setFrom(plans, &Switched::faders, id, stages, switchable, cuts), fired);
    for (const auto& [target, route] : slot.routes) publishRoute(route.fader, routeId(id, target));
    if (slot.routeFader != nullptr) {
      publishRoute(slot.routeFader, routeId(id, ownRouteOf(slot.node)));
    }
  }

  // Devices, by seat.
  for (auto& [seat, slot] : devices_) {
    if (auto* utility = dynamic_cast<UtilityPlugin*>(slot.plugin.get())) {
      if (!plans.front().utilities.contains(seat)) continue;
      auto set = setFrom(plans, &Switched::utilities, seat, stages, switchable, cuts);
      keepOlder(set, utility->published(), context);
      utility->publish(std::move(set), retirer_);
    } else if (auto* instrument = dynamic_cast<InstrumentPlugin*>(slot.plugin.get())) {
      if (!plans.front().instruments.contains(seat)) continue;
      instrument->publish(setFrom(plans, &Switched::instruments, seat, stages, switchable, cuts),
                          retirer_);
    } else if (auto* hosted = dynamic_cast<HostedDevice*>(slot.plugin.get())) {
      if (!plans.front().hosted.contains(seat)) continue;
      publishHosted(*hosted, slot.hosted,
                    setFrom(plans, &Switched::hosted, seat, stages, switchable, cuts), context,
                    retirer_);
    }
  }

  // Clip gates. A clip whose version changed in this pass plays a new voice:
  // it has no older build to follow.
  std::unordered_set<ClipVersion, ClipVersion::Hash> current;
  for (const auto& clip : staging.accepted.clips) {
    if (auto v = versionOf(clip)) current.insert(std::move(*v));
  }
  std::set<juce::String> changed;
  if (!fired) {
    for (const auto& v : current) {
      if (!gateVersions_.contains(v)) changed.insert(v.clip);
    }
    for (const auto& v : gateVersions_) {
      if (!current.contains(v)) changed.insert(v.clip);
    }
  }
  gateVersions_ = std::move(current);
  for (std::size_t p = 0; p < gates.gates.size(); ++p) {
    const GateOf& gate = gates.gates[p];
    const auto slot = clips_.slots().find(gate.version);
    if (slot == clips_.slots().end() || slot->second.voice == nullptr) continue;
    ClipVoice& voice = *slot->second.voice;
    Versions<GateFrame> set;
    set.base = gateFrameOf(gate, plans.front().gates[p]);
    set.cutoffs = cutoffsOf<GateFrame>(cuts);
    for (std::size_t i = 0; i < switchable; ++i) {
      const bool open = plans[i + 1].gates[p];
      const bool last = set.staged.empty() ? set.base.on : set.staged.back().frame.on;
      if (open != last) set.staged.push_back({stages[i], gateFrameOf(gate, open)});
    }
    std::shared_ptr<const Versions<GateFrame>> published = voice.gates().owner();
    if (published == nullptr) {
      Versions<GateFrame> closed;
      closed.base = gateFrameOf(gate, false);
      published = std::make_shared<const Versions<GateFrame>>(std::move(closed));
    }
    if (!changed.contains(gate.version.clip)) keepOlder(set, published, context);
    voice.publish(std::move(set), retirer_);
  }
}

void Projection::publishFader(TrackSlot& slot, Versions<FaderFrame>&& fresh, bool fired) {
  auto* utility = dynamic_cast<UtilityPlugin*>(slot.fader.get());
  if (utility == nullptr) return;
  const std::shared_ptr<const Versions<FaderFrame>> current = utility->published();
  if (current != nullptr && fired && structureChanged_) {
    if (rendersOther(*current, fresh.base)) {
      // The restart plays a new instance that takes over the old one's
      // ramps, so the fired frames do not jump back for a block.
      core::Plugin::Ptr made = create(UtilityPlugin::xmlTypeName);
      if (auto* successor = dynamic_cast<UtilityPlugin*>(made.get())) {
        successor->setPredecessor(UtilityPlugin::Ptr(utility));
        auto& list = slot.track->getPluginList();
        list.insertPlugin(made, list.indexOf(utility));
        utility->removeFromParent();
        slot.fader = made;
        utility = successor;
      }
    }
  } else if (current != nullptr && !fired && !(current->base == fresh.base)) {
    utility->passOn(current->base, fresh.base, retirer_);
  }
  utility->publish(std::move(fresh), retirer_);
}

}  // namespace velk::engine
