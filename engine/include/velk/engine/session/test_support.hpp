#pragma once
// Optional hooks and overrides that an embedder (a test program) hands to the
// session. The engine's own entry passes a default record: every hook unset,
// every override at its default, and each consumer then behaves normally.

#include <cstdint>
#include <functional>
#include <string>

namespace velk::engine {

namespace core {
class Engine;
}
class PluginCatalog;

struct TestSupport {
  // Called once at the end of a successful "init". The catalog is null until
  // this engine has a plug-in catalog.
  std::function<void(core::Engine&, PluginCatalog*)> onInit;
  // Handed to the plug-in scanner when the session is built.
  std::string scannerText;
  // Handed to the MIDI output object at "init".
  std::string midiOutText;
  // While playing, a seek or move takes effect this many host-time
  // nanoseconds after the command; 0 applies it at once.
  std::uint64_t seekDelayNs = 0;
  // The session never starts its timer; the embedder ticks it.
  bool manualTicks = false;
  // "init" creates the audio device watcher only when true.
  bool watchDevices = true;
  // Called when a loop is applied while playing.
  std::function<void()> onLoopApplied;
  // Handed to the engine hooks.
  std::function<void(int)> onHooks;
  // Called by the sample decode worker before each decode, with the sample's key.
  std::function<void(const std::string&)> beforeDecode;
  // Handed to the projection.
  std::function<void()> projectionHook;
  // Consulted when a clip is created from a decoded clip file.
  std::function<bool(const std::string&)> clipFileFilter;
  // Handed to the projection's clip files worker.
  std::function<void()> clipFilesHook;
  // Copied into each clip player device the projection creates.
  std::int32_t clipPlayerValue = 0;
  // Wraps the creation of audio file readers when set.
  std::function<void()> readerHook;
  // Replace `activeApp` and `activateParent` when set.
  std::function<bool()> isActive;
  std::function<void()> activate;
};

}  // namespace velk::engine
