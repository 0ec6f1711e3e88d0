#include "velk/engine/channels/stream_channel.hpp"

#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "velk/base/assert.hpp"
#include "velk/engine/protocol/frame.hpp"
#include "velk/engine/protocol/host_time.hpp"

namespace velk::engine {
namespace {

constexpr std::uint64_t kSpectrumInterval = 33'000'000;  // ns between two spectra of a device

using Clock = std::chrono::steady_clock;

}  // namespace

double tickBeat(const Playhead& p, std::uint64_t t) {
  double beat = p.position - p.latency;
  if (!p.playing) return beat;
  const double elapsed = t >= p.anchorTime ? static_cast<double>(t - p.anchorTime)
                                           : -static_cast<double>(p.anchorTime - t);
  beat = elapsed / 1e9 * p.tempo / 60.0 + p.position - p.latency;
  if (p.looping && p.loopStart < p.loopEnd && p.position < p.loopEnd) {
    const double length = p.loopEnd - p.loopStart;
    const auto wrap = [&](double b) {
      return p.loopStart + std::fmod(length + std::fmod(b - p.loopStart, length), length);
    };
    if (beat >= p.loopEnd) {
      beat = wrap(beat);
    } else if (beat < p.loopStart && p.position >= p.loopStart) {
      // The latency reaches back before the loop start while the playhead is
      // inside the loop.
      beat = p.loopInEffect ? wrap(beat) : p.loopStart;
    }
  }
  return beat;
}

std::uint64_t tickPeriod(std::int64_t tickRate) {
  // Ticks faster than one a millisecond outrun every audio block, and a rate
  // above 10^9 would leave no period at all: the sender would spin.
  constexpr std::int64_t kMaxTickRate = 1000;
  const auto rate = std::clamp<std::int64_t>(tickRate, 1, kMaxTickRate);
  return 1'000'000'000ULL / static_cast<std::uint64_t>(rate);
}

StreamChannel::StreamChannel(int fd) : fd_(fd), writer_(fd) { storePlayhead(Playhead{}); }

StreamChannel::~StreamChannel() { stop(); }

void StreamChannel::stop() {
  stop_.store(true, std::memory_order_release);
  wake();
  // Unblocks a sender or peak job stuck writing to an app that stopped
  // reading; a record cut off here breaks the writer, so nothing follows it.
  ::shutdown(fd_, SHUT_WR);
  if (sender_.joinable()) sender_.join();
}

void StreamChannel::start(std::int64_t tickRate) {
  VELK_ASSERT(!sender_.joinable(), "the stream channel is started once");
  sender_ = std::thread([this, period = tickPeriod(tickRate)] {
    pthread_setname_np(pthread_self(), "velk-stream");
    run(period);
    senderEnded_.store(true, std::memory_order_release);
  });
}

void StreamChannel::storePlayhead(const Playhead& p) {
  const std::uint64_t flags = (p.playing ? 1u : 0u) | (p.recording ? 2u : 0u) |
                              (p.looping ? 4u : 0u) | (p.loopInEffect ? 8u : 0u);
  const std::array<std::uint64_t, kPlayheadWords> words = {
      std::bit_cast<std::uint64_t>(p.position),
      std::bit_cast<std::uint64_t>(p.latency),
      std::bit_cast<std::uint64_t>(p.tempo),
      std::bit_cast<std::uint64_t>(p.loopStart),
      std::bit_cast<std::uint64_t>(p.loopEnd),
      p.anchorTime,
      flags,
      std::bit_cast<std::uint64_t>(p.countIn),
      static_cast<std::uint64_t>(p.generation)};
  const std::uint64_t s = sequence_.load(std::memory_order_relaxed);
  sequence_.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (std::size_t i = 0; i < kPlayheadWords; ++i)
    words_[i].store(words[i], std::memory_order_relaxed);
  sequence_.store(s + 2, std::memory_order_release);
}

Playhead StreamChannel::readPlayhead() const {
  std::array<std::uint64_t, kPlayheadWords> w{};
  for (;;) {
    const std::uint64_t before = sequence_.load(std::memory_order_acquire);
    if ((before & 1) == 0) {
      for (std::size_t i = 0; i < kPlayheadWords; ++i)
        w[i] = words_[i].load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (sequence_.load(std::memory_order_relaxed) == before) break;
    }
    std::this_thread::yield();
  }
  return Playhead{.position = std::bit_cast<double>(w[0]),
                  .latency = std::bit_cast<double>(w[1]),
                  .tempo = std::bit_cast<double>(w[2]),
                  .loopStart = std::bit_cast<double>(w[3]),
                  .loopEnd = std::bit_cast<double>(w[4]),
                  .anchorTime = w[5],
                  .playing = (w[6] & 1) != 0,
                  .recording = (w[6] & 2) != 0,
                  .looping = (w[6] & 4) != 0,
                  .loopInEffect = (w[6] & 8) != 0,
                  .countIn = std::bit_cast<double>(w[7]),
                  .generation = static_cast<std::int64_t>(w[8])};
}

void StreamChannel::setPlayhead(const Playhead& playhead) {
  const Playhead previous = readPlayhead();
  storePlayhead(playhead);
  const bool wasActive = previous.playing || previous.recording;
  const bool active = playhead.playing || playhead.recording;
  if (wasActive && active) return;  // the sender ticks anyway
  if (wasActive != active) {
    wake();
    return;
  }
  if (playhead.position - playhead.latency != previous.position - previous.latency ||
      playhead.tempo != previous.tempo) {
    wake();
    return;
  }
  if (metersActive_.load(std::memory_order_acquire)) return;
  if (anyPeakHeld()) wake();
}

bool StreamChannel::anyPeakHeld() {
  std::lock_guard lock(stateLock_);
  for (const MeterCell& cell : cells_) {
    if (cell.meter && cell.meter->hasPeak()) return true;
    for (const auto& extra : cell.extras) {
      if (extra && extra->hasPeak()) return true;
    }
    if (cell.reduction && cell.reduction->load(std::memory_order_relaxed) < 1.0f) return true;
  }
  return false;
}

void StreamChannel::setMeters(std::int64_t layout, std::vector<MeterCell> cells) {
  {
    std::lock_guard lock(stateLock_);
    layout_ = layout;
    cells_.swap(cells);
  }
  // The old cells are released here, outside the lock.
  const Playhead current = readPlayhead();
  if (!current.playing && !current.recording) wake();
}

void StreamChannel::setSpectra(
    std::vector<std::pair<std::string, std::shared_ptr<StreamSpectrum>>> spectra) {
  std::lock_guard lock(stateLock_);
  spectra_.swap(spectra);
}

void StreamChannel::setPreview(std::shared_ptr<PreviewProgress> progress) {
  std::lock_guard lock(stateLock_);
  preview_.swap(progress);
}

void StreamChannel::wake() {
  {
    std::lock_guard lock(wakeLock_);
    woken_ = true;
  }
  wakeCondition_.notify_one();
}

bool StreamChannel::sleep(std::optional<Clock::time_point> deadline) {
  std::unique_lock lock(wakeLock_);
  if (deadline) {
    wakeCondition_.wait_until(lock, *deadline, [this] { return woken_; });
  } else {
    wakeCondition_.wait(lock, [this] { return woken_; });
  }
  const bool woke = woken_;
  woken_ = false;
  return woke;
}

bool StreamChannel::send(const juce::MemoryBlock& record) {
  return writer_.write(protocol::frame(record.getData(), record.getSize()));
}

void StreamChannel::run(std::uint64_t periodNs) {
  const auto period = std::chrono::nanoseconds(periodNs);
  auto lastWake = Clock::now();
  bool wasIdle = false;
  double idleBeat = 0;
  double idleTempo = 0;
  std::int64_t idleLayout = 0;
  protocol::Tick tick;
  float values[4];
  while (!stop_.load(std::memory_order_acquire)) {
    const std::uint64_t t = protocol::hostTime();
    const Playhead playhead = readPlayhead();
    const double beat = tickBeat(playhead, t);

    tick.meters.clear();
    std::int64_t layout = 0;
    {
      std::lock_guard lock(stateLock_);
      layout = layout_;
      for (const MeterCell& cell : cells_) {
        std::fill(std::begin(values), std::end(values), 0.0f);
        if (cell.meter) cell.meter->read(t, values, cell.extras);
        tick.meters.insert(tick.meters.end(), std::begin(values), std::end(values));
        if (cell.reduction) tick.meters.push_back(1.0f - cell.reduction->exchange(1.0f));
      }
    }
    const bool signal =
        std::any_of(tick.meters.begin(), tick.meters.end(), [](float v) { return v > 0; });
    metersActive_.store(signal, std::memory_order_release);
    const bool active = signal || playhead.playing || playhead.recording;

    const bool unchanged =
        wasIdle && beat == idleBeat && playhead.tempo == idleTempo && layout == idleLayout;
    if (active || !unchanged) {
      tick.playing = playhead.playing;
      tick.recording = playhead.recording;
      tick.layout = layout;
      tick.hostTime = t;
      tick.beat = beat;
      tick.tempo = playhead.tempo;
      tick.generation = playhead.generation;
      tick.countIn = playhead.countIn;
      if (!send(protocol::encodeRecord(tick))) return;
    }
    if (!sendPreview() || !sendSpectra()) return;

    const auto timed = [&] {
      const auto deadline = std::max(Clock::now(), lastWake + period);
      lastWake = sleep(deadline) ? Clock::now() : deadline;
    };
    if (active) {
      timed();
      wasIdle = false;
    } else {
      idleBeat = beat;
      idleTempo = playhead.tempo;
      idleLayout = layout;
      if (sentPlaying_) {
        timed();
      } else {
        sleep(std::nullopt);
        lastWake = Clock::now();
      }
      wasIdle = true;
    }
  }
}

bool StreamChannel::sendPreview() {
  std::shared_ptr<PreviewProgress> progress;
  {
    std::lock_guard lock(stateLock_);
    progress = preview_;
  }
  if (!progress) return true;
  const std::uint64_t ticket = progress->playTicket.load(std::memory_order_acquire);
  const std::uint64_t ended = progress->endedTicket.load(std::memory_order_acquire);
  bool playing = ticket != 0 && ticket != ended;
  std::int64_t id = 0;
  float position = 0;
  if (playing) {
    id = progress->preview.load(std::memory_order_acquire);
    position = progress->position.load(std::memory_order_acquire);
    // A preview that changed in between counts as not playing.
    if (progress->playTicket.load(std::memory_order_acquire) != ticket) playing = false;
  }
  if (playing) {
    sentPlaying_ = true;
    lastPreview_ = id;
    const float clamped = std::isnan(position) ? 0.0f : std::clamp(position, 0.0f, 1.0f);
    return send(protocol::encodeRecord(
        protocol::Preview{.playing = true, .position = clamped, .preview = id}));
  }
  const bool endedChanged = ended != lastEnded_;
  if (!sentPlaying_ && !endedChanged) return true;
  const std::int64_t stoppedId =
      endedChanged ? progress->endedPreview.load(std::memory_order_acquire) : lastPreview_;
  sentPlaying_ = false;
  lastEnded_ = ended;
  return send(protocol::encodeRecord(
      protocol::Preview{.playing = false, .position = 0.0f, .preview = stoppedId}));
}

bool StreamChannel::sendSpectra() {
  const std::uint64_t t = protocol::hostTime();
  std::vector<TapMemory*> due;
  {
    std::lock_guard lock(stateLock_);
    std::erase_if(taps_, [&](const TapMemory& m) {
      return std::none_of(spectra_.begin(), spectra_.end(), [&](const auto& watched) {
        return watched.second == m.tap && watched.first == m.device;
      });
    });
    for (const auto& [device, tap] : spectra_) {
      if (!tap) continue;
      auto it = std::find_if(taps_.begin(), taps_.end(), [&](const TapMemory& m) {
        return m.tap == tap && m.device == device;
      });
      if (it == taps_.end()) {
        taps_.push_back(TapMemory{.device = device, .tap = tap, .lastSent = 0, .readPosition = 0});
      }
    }
    for (TapMemory& memory : taps_) {
      if (t - memory.lastSent >= kSpectrumInterval) due.push_back(&memory);
    }
  }
  // Only the sender changes `taps_`, so the pointers hold outside the lock.
  protocol::Spectrum spectrum;
  for (TapMemory* memory : due) {
    spectrum.bands.clear();
    if (!memory->tap->analyse(memory->readPosition, spectrum.bands)) continue;
    memory->lastSent = t;
    spectrum.hostTime = t;
    spectrum.device = memory->device;
    if (!send(protocol::encodeRecord(spectrum))) return false;
  }
  return true;
}

}  // namespace velk::engine
