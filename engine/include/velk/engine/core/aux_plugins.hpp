#pragma once
// Aux sends and returns. A send passes its input through and adds input times
// its gain to its bus; a return adds its bus to its input. The graph does the
// adding: the plug-ins hold the bus number (in their state tree, "busNumber")
// and the send's gain.

#include <atomic>

#include "velk/engine/core/plugin.hpp"

namespace velk::engine::core {

class AuxBusPlugin : public Plugin {
 public:
  using Plugin::Plugin;
  void initialise(const PluginInitialisationInfo&) override {}
  void deinitialise() override {}
  void applyToBuffer(const PluginRenderContext&) override {}
  bool handlesMidi() const noexcept override { return false; }
  int getBusNumber() const;
  void setBusNumber(int bus);
};

class AuxSendPlugin final : public AuxBusPlugin {
 public:
  static inline const char* const xmlTypeName = "auxsend";
  using AuxBusPlugin::AuxBusPlugin;

  juce::String getName() const override { return "Aux Send"; }
  juce::String getPluginType() override { return xmlTypeName; }

  void setGainDb(float db) noexcept { gainDb_.store(db, std::memory_order_release); }
  float getGainDb() const noexcept { return gainDb_.load(std::memory_order_acquire); }
  float getGainFactor() const noexcept;

 private:
  std::atomic<float> gainDb_{0.0f};
};

class AuxReturnPlugin final : public AuxBusPlugin {
 public:
  static inline const char* const xmlTypeName = "auxreturn";
  using AuxBusPlugin::AuxBusPlugin;

  juce::String getName() const override { return "Aux Return"; }
  juce::String getPluginType() override { return xmlTypeName; }
};

}  // namespace velk::engine::core
