#include "velk/engine/core/plugin.hpp"

#include <algorithm>

#include "velk/base/assert.hpp"
#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/track.hpp"

namespace velk::engine::core {

namespace {
const juce::Identifier kPlugin{"PLUGIN"};
const juce::Identifier kEnabled{"enabled"};
}  // namespace

Plugin::Plugin(const PluginCreationInfo& info) : edit(info.edit), state(info.state) {
  if (!state.isValid()) state = juce::ValueTree(kPlugin);
  if (state.hasProperty(kEnabled)) enabled_.store(static_cast<bool>(state[kEnabled]));
}

Plugin::~Plugin() = default;

void Plugin::setEnabled(bool enabled) {
  if (enabled_.exchange(enabled, std::memory_order_acq_rel) == enabled) return;
  state.setProperty(kEnabled, enabled, nullptr);
}

void Plugin::baseClassInitialise(const PluginInitialisationInfo& info) {
  const bool sameFormat =
      initialiseCount_ > 0 && sampleRate_ == info.sampleRate && blockSize_ == info.blockSizeSamples;
  if (initialiseCount_ > 0 && !sameFormat) {
    // A graph at another format: the older graphs no longer play (a format
    // change stops the device), so this prepare replaces theirs.
    deinitialise();
  }
  sampleRate_ = info.sampleRate;
  blockSize_ = info.blockSizeSamples;
  if (sameFormat) {
    initialiseWithoutStopping(info);
  } else {
    initialise(info);
  }
  ++initialiseCount_;
}

void Plugin::baseClassDeinitialise() {
  VELK_ASSERT(initialiseCount_ > 0, "plug-in {} deinitialised more often than initialised",
              getName().toStdString());
  if (--initialiseCount_ == 0) deinitialise();
}

void Plugin::removeFromParent() {
  if (ownerList_ != nullptr) ownerList_->removePlugin(*this);
}

void Plugin::deleteFromParent() {
  removeFromParent();
  deleted_ = true;
}

AudioTrack* Plugin::getOwnerTrack() const noexcept {
  return ownerList_ != nullptr ? &ownerList_->getOwnerTrack() : nullptr;
}

// ---------------------------------------------------------------------------
// PluginList

PluginList::PluginList(Edit& edit, AudioTrack& track, juce::ValueTree trackState)
    : edit_(edit), track_(track), trackState_(std::move(trackState)) {
  trackState_.addListener(this);
}

PluginList::~PluginList() {
  trackState_.removeListener(this);
  for (auto& p : plugins_) p->ownerList_ = nullptr;
}

Plugin* PluginList::operator[](int index) const noexcept {
  if (index < 0 || index >= size()) return nullptr;
  return plugins_[static_cast<std::size_t>(index)].get();
}

int PluginList::indexOf(const Plugin* plugin) const noexcept {
  for (std::size_t i = 0; i < plugins_.size(); ++i) {
    if (plugins_[i].get() == plugin) return static_cast<int>(i);
  }
  return -1;
}

void PluginList::insertPlugin(const Plugin::Ptr& plugin, int index) {
  if (plugin == nullptr) return;
  Plugin::Ptr keep = plugin;  // removal from another list must not free it
  keep->removeFromParent();
  if (keep->state.getParent().isValid()) keep->state.getParent().removeChild(keep->state, nullptr);
  if (index < 0 || index > size()) index = size();
  // The list index and the index among the tree's children agree: the tree
  // holds only plug-in children.
  plugins_.insert(plugins_.begin() + index, keep);
  keep->ownerList_ = this;
  trackState_.addChild(keep->state, index, nullptr);
  edit_.restartPlayback();
}

void PluginList::removePlugin(Plugin& plugin) {
  const int index = indexOf(&plugin);
  if (index < 0) return;
  Plugin::Ptr keep = &plugin;
  plugins_.erase(plugins_.begin() + index);
  plugin.ownerList_ = nullptr;
  trackState_.removeChild(plugin.state, nullptr);
  edit_.restartPlayback();
}

void PluginList::syncFromState() {
  std::vector<Plugin::Ptr> ordered;
  ordered.reserve(plugins_.size());
  for (int c = 0; c < trackState_.getNumChildren(); ++c) {
    const juce::ValueTree child = trackState_.getChild(c);
    for (auto& p : plugins_) {
      if (p->state == child) {
        ordered.push_back(p);
        break;
      }
    }
  }
  for (auto& p : plugins_) {
    if (std::find(ordered.begin(), ordered.end(), p) == ordered.end()) p->ownerList_ = nullptr;
  }
  if (ordered != plugins_) {
    plugins_ = std::move(ordered);
    edit_.restartPlayback();
  }
}

void PluginList::valueTreeChildOrderChanged(juce::ValueTree& parent, int, int) {
  if (parent == trackState_) syncFromState();
}

void PluginList::valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree&, int) {
  if (parent == trackState_) syncFromState();
}

}  // namespace velk::engine::core
