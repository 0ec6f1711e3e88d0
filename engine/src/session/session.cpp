#include "velk/engine/session/session.hpp"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "velk/base/diagnostics.hpp"
#include "velk/base/overloaded.hpp"
#include "velk/engine/core/device_manager.hpp"
#include "velk/engine/core/edit.hpp"
#include "velk/engine/core/engine.hpp"
#include "velk/engine/core/render_midi.hpp"
#include "velk/engine/core/transport.hpp"
#include "velk/engine/devices/device_types.hpp"
#include "velk/engine/health/audio_health.hpp"
#include "velk/engine/playback/bar_clock.hpp"
#include "velk/engine/projection/projection.hpp"
#include "velk/engine/protocol/host_time.hpp"
#include "velk/engine/protocol/json.hpp"
#include "velk/engine/session/engine_hooks.hpp"

namespace velk::engine {
namespace {

namespace fs = std::filesystem;
using protocol::Error;

constexpr int kIdlePeriodMs = 50;
constexpr int kPlayingPeriodMs = 5;

std::unexpected<protocol::Failure> badMessage(std::string sentence) {
  return protocol::refusal("bad-message", std::move(sentence));
}

// A file system error text as a sentence.
std::string sentenceOf(const std::error_code& error) {
  std::string text = error.message();
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

}  // namespace

Session::Session(ControlChannel& control, StreamChannel& stream, TestSupport support, bool print)
    : control_(control), stream_(stream), support_(std::move(support)), print_(print) {}

Session::~Session() {
  health::setSource(nullptr);
  alive_->store(false, std::memory_order_release);
  stopTimer();
  stream_.setPreview(nullptr);
  if (engine_) {
    auto& devices = engine_->getDeviceManager().deviceManager;
    devices.removeChangeListener(this);
    devices.removeAudioCallback(&loadTail_);
    devices.removeAudioCallback(&cycleWatch_);
    if (!stopped_) stopPlayback();
  }
  hooks_.reset();
  projection_.reset();
  clock_.reset();
  edit_.reset();
  engine_.reset();
  const std::uint64_t dropped = core::renderMidi::dropped.exchange(0, std::memory_order_acq_rel);
  if (dropped != 0) {
    base::diagnostics::log("dropped {} MIDI events at the render buffer limit.", dropped);
  }
}

void Session::send(const protocol::Message& message) { control_.send(message); }

void Session::reply(std::int64_t id, const protocol::Result& result) {
  std::optional<Error> error;
  if (!result) error = Error{.code = result.error().code, .message = result.error().text};
  send(protocol::Reply{.id = id, .error = std::move(error)});
}

void Session::receive(const juce::MemoryBlock& frame) {
  protocol::Command command;
  if (const auto decoded = protocol::decode(frame, command); !decoded) {
    // Answer the id when the frame names a usable one; otherwise the app
    // hears of it as an error without a target.
    std::optional<std::int64_t> id;
    if (auto parsed = protocol::parseJson(frame.getData(), frame.getSize());
        parsed && parsed->is_object()) {
      if (const auto* value = parsed->as_object().if_contains("id");
          value != nullptr && value->is_int64() && value->as_int64() >= 0) {
        id = value->as_int64();
      }
    }
    if (id) {
      reply(*id, badMessage(decoded.error().text));
    } else {
      send(protocol::ErrorEvent{
          .code = "bad-message", .message = decoded.error().text, .target = std::nullopt});
    }
    return;
  }
  if (!engine_ && !std::holds_alternative<protocol::Init>(command.body)) {
    reply(command.id, protocol::refusal("not-ready", "The engine needs init first."));
    return;
  }
  currentCommandId_ = command.id;
  reply(command.id, dispatch(command));
}

protocol::Result Session::dispatch(const protocol::Command& command) {
  return std::visit(
      base::overloaded{[this](const protocol::Init& c) { return run(c); },
                       [](const protocol::Ping&) -> protocol::Result { return {}; },
                       [this](const protocol::HealthRead& c) { return run(c); },
                       [this](const protocol::Shutdown& c) { return run(c); },
                       [this](const protocol::AppActive& c) { return run(c); },
                       [this](const protocol::GraphLoad& c) { return run(c); },
                       [this](const protocol::GraphUpdate& c) { return run(c); },
                       [this](const protocol::Render& c) { return run(c); },
                       [this](const protocol::DeviceConvert& c) { return run(c); },
                       // Commands whose handlers this engine does not have yet are refused
                       // plainly instead of being answered as if they had run.
                       [](const auto& c) -> protocol::Result {
                         return protocol::refusal(
                             "unsupported", "This engine cannot run \"" +
                                                std::string(std::decay_t<decltype(c)>::kType) +
                                                "\" yet.");
                       }},
      command.body);
}

protocol::Result Session::run(const protocol::Init& command) {
  if (command.protocol != kProtocolVersion) {
    return protocol::refusal("protocol-mismatch",
                             "The engine uses protocol " + std::to_string(kProtocolVersion) + ".");
  }
  if (engine_) return badMessage("The session has started already.");
  if (!fs::path(command.cacheDir).is_absolute() || !fs::path(command.outputDir).is_absolute()) {
    return badMessage("cacheDir and outputDir must be absolute paths.");
  }
  const fs::path storage = fs::path(command.cacheDir) / "engine";
  std::error_code error;
  fs::create_directories(storage, error);
  if (error) return badMessage(sentenceOf(error));

  core::EngineBehaviour behaviour;
  behaviour.isPrint = print_;
  engine_ = std::make_unique<core::Engine>(
      core::EngineStorage{.applicationName = "velk-engine",
                          .folder = juce::File(juce::String::fromUTF8(storage.c_str()))},
      behaviour);
  registerPluginTypes(*engine_);
  edit_ = core::Edit::createEmptyEdit(*engine_);
  clock_ = std::make_unique<BarClock>();
  projection_ = std::make_unique<Projection>(
      *edit_, [this](const protocol::Message& message) { send(message); }, *clock_);

  // The cycle watch must be the device manager's first callback (it clears
  // the outputs and starts the cycle's load measurement) and the load tail
  // its second (called last in each cycle); both go in before the device
  // manager adds its render callback.
  engine_->getDeviceManager().deviceManager.addAudioCallback(&cycleWatch_);
  engine_->getDeviceManager().deviceManager.addAudioCallback(&loadTail_);
  hooks_ = std::make_unique<EngineHooks>(*edit_, *clock_, [this] { return projection_->build(); });
  if (support_.onInit) support_.onInit(*engine_);
  updateClockTiming();
  publishPlayhead();
  stream_.start(command.tickRate);
  updateTimer();
  return {};
}

protocol::Result Session::run(const protocol::HealthRead& command) {
  const auto epoch = static_cast<std::uint64_t>(command.epoch);
  juce::AudioIODevice* device = engine_->getDeviceManager().deviceManager.getCurrentAudioDevice();
  const double nowMs = juce::Time::getMillisecondCounterHiRes();

  const bool running = device != nullptr && device->isPlaying();
  std::optional<std::int64_t> xrunCount;
  if (running && device->getXRunCount() >= 0) xrunCount = device->getXRunCount();

  protocol::AudioHealth health;
  health.epoch = command.epoch;
  for (auto& bin : health::callbacks) {
    health.callbacks.push_back(
        static_cast<std::int64_t>(bin.exchange(0, std::memory_order_acq_rel)));
  }
  health.clearedSpans =
      static_cast<std::int64_t>(health::clearedSpans.exchange(0, std::memory_order_acq_rel));
  health.mediaMisses =
      static_cast<std::int64_t>(health::mediaMisses.exchange(0, std::memory_order_acq_rel));
  const std::uint64_t cycles = health::cycleCounts.exchange(0, std::memory_order_acq_rel);
  health.deviceCycles = static_cast<std::int64_t>(cycles >> 32);
  health.missedCycles = static_cast<std::int64_t>(cycles & 0xFFFFFFFFu);
  const std::uint64_t word =
      health::callbackWord.fetch_and(~health::kGapMask, std::memory_order_acq_rel);

  health.running = running;
  if (running) {
    health.longestGapMs = static_cast<std::int64_t>(word & health::kGapMask);
    const std::uint64_t last = word >> health::kGapBits;
    const std::uint64_t now = health::uptimeMs();
    health.sinceCallbackMs = (last != 0 && last < now) ? static_cast<std::int64_t>(now - last) : 0;
  }

  const auto reading = health_.read(epoch, device, xrunCount, nowMs);
  health.xruns = reading.xruns;
  health.observedMs = reading.observedMs;

  health::setSource(epoch != 0 ? &health::deviceLoadMeasurer() : nullptr);
  if (reading.sameEpoch) send(health);
  return {};
}

void Session::closeAudio() {
  auto& devices = engine_->getDeviceManager();
  devices.deviceManager.removeChangeListener(this);
  devices.deviceManager.removeAudioCallback(&loadTail_);
  devices.deviceManager.removeAudioCallback(&cycleWatch_);
  stopPlayback();
}

void Session::stopPlayback() {
  if (!edit_) return;
  auto& transport = edit_->getTransport();
  transport.stop(false, true, true);
  transport.freePlaybackContext();
  engine_->getDeviceManager().closeDevices();
}

protocol::Result Session::run(const protocol::Shutdown&) {
  // One last report for an app that watches the health.
  if (health_.epoch() != 0) {
    run(protocol::HealthRead{.epoch = static_cast<std::int64_t>(health_.epoch())});
  }
  health::setSource(nullptr);
  stopTimer();
  stream_.setPreview(nullptr);
  closeAudio();
  stopped_ = true;
  return {};
}

protocol::Result Session::run(const protocol::AppActive& command) {
  appActive_ = command.active;
  return {};
}

void Session::updateClockTiming() {
  const protocol::Song& song = projection_->song();
  const double tempo = song.tempo > 0 ? static_cast<double>(song.tempo) : 120.0;
  const double numerator = song.numerator > 0 ? static_cast<double>(song.numerator) : 4.0;
  const double denominator = song.denominator > 0 ? static_cast<double>(song.denominator) : 4.0;
  // No loop until the transport keeps one.
  clock_->setTiming(ClockTiming{.secondsPerBeat = 60.0 / tempo,
                                .beatsPerBar = numerator * 4.0 / denominator,
                                .loop = false,
                                .loopStart = 0.0,
                                .loopEnd = 0.0,
                                .loopStartBeat = 0.0});
}

// The stopped transport at the song start, at the default tempo, until the
// transport commands keep their own position.
void Session::publishPlayhead() {
  stream_.setPlayhead(Playhead{.position = 0,
                               .latency = 0,
                               .tempo = 120,
                               .loopStart = 0,
                               .loopEnd = 0,
                               .anchorTime = protocol::hostTime(),
                               .playing = false,
                               .recording = false,
                               .looping = false,
                               .loopInEffect = false,
                               .countIn = 0,
                               .generation = 0});
}

bool Session::publishMeters(std::vector<LayoutMeter> meters) {
  return meters_.publish(std::move(meters), stream_,
                         [this](const protocol::Message& message) { send(message); });
}

void Session::updateTimer() {
  if (support_.manualTicks || stopped_) return;
  const bool playing = edit_ != nullptr && edit_->getTransport().isPlaying();
  const int period = playing ? kPlayingPeriodMs : kIdlePeriodMs;
  if (isTimerRunning() && getTimerInterval() == period) return;
  startTimer(period);
}

void Session::timerCallback() { tick(); }

void Session::tick() {
  // Frames and voices the audio thread has let go are freed here; while no
  // audio block can be reading any of them, all of them.
  if (projection_) {
    if (hooks_ && hooks_->audioIdle()) {
      projection_->retirer().releaseAll();
    } else {
      projection_->retirer().collect();
    }
  }
  foreground_ = juce::Process::isForegroundProcess();
}

// Device manager changes are reported by the audio device handlers; until
// the session has them it does not listen.
void Session::changeListenerCallback(juce::ChangeBroadcaster*) {}

}  // namespace velk::engine
