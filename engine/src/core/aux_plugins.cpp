#include "velk/engine/core/aux_plugins.hpp"

#include "velk/engine/core/edit.hpp"

namespace velk::engine::core {

namespace {
const juce::Identifier kBusNumber{"busNumber"};
}

int AuxBusPlugin::getBusNumber() const { return static_cast<int>(state[kBusNumber]); }

void AuxBusPlugin::setBusNumber(int bus) {
  state.setProperty(kBusNumber, bus, nullptr);
  edit.restartPlayback();
}

float AuxSendPlugin::getGainFactor() const noexcept {
  return juce::Decibels::decibelsToGain(getGainDb(), -100.0f);
}

}  // namespace velk::engine::core
