#pragma once
// The engine's one-way feed of fast-changing facts to the app (descriptor 4
// in the engine): tick, peaks, spectrum and preview records (see
// protocol/stream_records.hpp), each in one frame.
//
// A sender thread ticks at the tick rate while the transport plays, records
// or meters show signal; an idle engine sends one tick per change and then
// sleeps until woken. With each tick it also sends the audio preview's
// progress and the spectra that are due. Peak readers send their records
// through `send` from their own threads.
//
// Every record goes out whole: the frame writer holds one lock per record,
// and a record cut off part-way (the app closing mid-record, the channel
// being destroyed while a peak job writes) breaks the channel for every
// sender, so no byte ever follows half a record.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "velk/engine/channels/frame_writer.hpp"
#include "velk/engine/core/stream_meter.hpp"
#include "velk/engine/protocol/stream_records.hpp"

namespace velk::engine {

// The playhead as the session publishes it.
struct Playhead {
  double position = 0;           // song beat at the anchor time
  double latency = 0;            // output latency in beats while playing, else 0
  double tempo = 120;            // beats per minute
  double loopStart = 0;          // beats
  double loopEnd = 0;            // beats
  std::uint64_t anchorTime = 0;  // host nanoseconds at which the position held
  bool playing = false;
  bool recording = false;
  bool looping = false;
  bool loopInEffect = false;  // the playback already loops this very loop
  double countIn = 0;         // count-in length in beats while a count-in runs, else 0
  std::int64_t generation = 0;
  friend bool operator==(const Playhead&, const Playhead&) = default;
};

// The beat heard at the output at host time `t`: the position less the
// latency, moved on by the tempo while playing and wrapped into the loop.
double tickBeat(const Playhead& playhead, std::uint64_t t);

// Nanoseconds between two ticks at a tick rate: 1e9 / rate, the rate taken
// from 1 to 1000, truncated (60 ticks per second give 16,666,666 ns).
std::uint64_t tickPeriod(std::int64_t tickRate);

// One cell of the meter layout: four values per tick, five with a
// gain-reduction slot (the lowest gain factor since it was last reset to 1).
struct MeterCell {
  std::shared_ptr<core::StreamMeter> meter;
  std::vector<std::shared_ptr<core::StreamMeter>> extras;
  std::shared_ptr<std::atomic<float>> reduction;  // null when the cell has none
};

// The spectrum of one watched device: its sample ring and the analysis of
// the samples that arrived after a read position.
class StreamSpectrum {
 public:
  virtual ~StreamSpectrum() = default;
  // When samples arrived after `readPosition`, fills `bands`, moves
  // `readPosition` on and returns true; otherwise returns false.
  virtual bool analyse(std::uint64_t& readPosition, std::vector<float>& bands) = 0;
};

// The audio preview's progress, stored by the preview voice with atomic
// stores and read by the sender.
struct PreviewProgress {
  std::atomic<std::uint64_t> playTicket{0};  // non-zero while a preview plays
  std::atomic<std::int64_t> preview{0};
  std::atomic<std::uint64_t> endedTicket{0};
  std::atomic<std::int64_t> endedPreview{0};
  std::atomic<float> position{0};  // fraction played, -1 after the end
};

class StreamChannel {
 public:
  // Nothing is sent until `start`. The channel never closes the descriptor.
  explicit StreamChannel(int fd);
  StreamChannel(const StreamChannel&) = delete;
  StreamChannel& operator=(const StreamChannel&) = delete;
  // Stops the channel (see `stop`).
  ~StreamChannel();

  // Starts the sender with the tick rate of "init" (ticks per second; below
  // 1 counts as 1). Called once.
  void start(std::int64_t tickRate);

  // Stores the playhead and wakes the sender when the tick would change.
  // Called from one thread only (the message thread).
  void setPlayhead(const Playhead& playhead);
  // Replaces the meter cells and the layout number they follow.
  void setMeters(std::int64_t layout, std::vector<MeterCell> cells);
  // Replaces the watched spectra; does not wake the sender.
  void setSpectra(std::vector<std::pair<std::string, std::shared_ptr<StreamSpectrum>>> spectra);
  // Replaces the preview progress (null for none).
  void setPreview(std::shared_ptr<PreviewProgress> progress);
  // Wakes the sender at once (the session does so when a preview starts).
  void wake();

  // Stops the sender, shuts the writing side of the socket and waits for the
  // sender. A peak job blocked writing to an app that stopped reading is
  // released too, its record failing; so whoever owns peak jobs stops the
  // channel before waiting for them. Every later `send` fails.
  void stop();

  // Frames and writes one record whole. False when it was not written (the
  // app has gone, or an earlier record was cut off).
  bool send(const juce::MemoryBlock& record);

  bool broken() const noexcept { return writer_.broken(); }

  // The sender stopped after a record it could not write; the channel sends
  // nothing more.
  bool senderEnded() const noexcept { return senderEnded_.load(std::memory_order_acquire); }

 private:
  static constexpr std::size_t kPlayheadWords = 9;

  struct TapMemory {
    std::string device;
    std::shared_ptr<StreamSpectrum> tap;
    std::uint64_t lastSent = 0;
    std::uint64_t readPosition = 0;
  };

  Playhead readPlayhead() const;
  void storePlayhead(const Playhead& playhead);
  bool anyPeakHeld();
  void run(std::uint64_t periodNs);
  bool sendPreview();
  bool sendSpectra();
  // Sleeps until woken or until `deadline` (steady nanoseconds; none waits
  // without a limit). True when woken.
  bool sleep(std::optional<std::chrono::steady_clock::time_point> deadline);

  int fd_;
  FrameWriter writer_;

  // The playhead behind a sequence counter, odd while it is written.
  std::atomic<std::uint64_t> sequence_{0};
  std::array<std::atomic<std::uint64_t>, kPlayheadWords> words_{};

  std::mutex stateLock_;  // guards the four below
  std::int64_t layout_ = 0;
  std::vector<MeterCell> cells_;
  std::vector<std::pair<std::string, std::shared_ptr<StreamSpectrum>>> spectra_;
  std::shared_ptr<PreviewProgress> preview_;

  std::mutex wakeLock_;
  std::condition_variable wakeCondition_;
  bool woken_ = false;  // an automatically resetting event

  std::atomic<bool> metersActive_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> senderEnded_{false};

  // The sender's own memory.
  std::vector<TapMemory> taps_;
  bool sentPlaying_ = false;
  std::int64_t lastPreview_ = 0;
  std::uint64_t lastEnded_ = 0;

  std::thread sender_;
};

}  // namespace velk::engine
