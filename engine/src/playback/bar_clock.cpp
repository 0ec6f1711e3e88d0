#include "velk/engine/playback/bar_clock.hpp"

#include <chrono>
#include <cmath>
#include <thread>

#include "velk/base/sat_cast.hpp"
#include "velk/engine/protocol/host_time.hpp"

namespace velk::engine {

namespace {

std::uint64_t steadyNow() noexcept {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

std::uint64_t hostNow() noexcept { return protocol::hostTime(); }

// Rounds half away from zero and saturates at the ends of the range.
std::int64_t roundToInt(double v) noexcept { return sat_cast<std::int64_t>(std::round(v)); }

constexpr double kBeatEpsilon = 1e-9;

}  // namespace

BarClock::BarClock(TimeSource hostTime, TimeSource steadyTime) noexcept
    : hostTime_(hostTime ? hostTime : &hostNow), steadyTime_(steadyTime ? steadyTime : &steadyNow) {
  baseClock_ = hostTime_();
  clockNow_.store(baseClock_, std::memory_order_release);
}

// ----- message thread --------------------------------------------------------

void BarClock::setTiming(const ClockTiming& timing) noexcept {
  const ClockTiming& last = lastSet_.timing;
  bool loopChanged = false;
  if (!timingSet_) {
    loopChanged = timing.loop;
  } else if (timing.loop != last.loop) {
    loopChanged = true;
  } else if (timing.loop && (timing.loopStart != last.loopStart || timing.loopEnd != last.loopEnd ||
                             timing.secondsPerBeat * timing.loopStartBeat !=
                                 last.secondsPerBeat * last.loopStartBeat)) {
    loopChanged = true;
  }
  if (timingSet_ && !loopChanged && timing == last) return;
  lastSet_.timing = timing;
  if (loopChanged) ++lastSet_.loopGeneration;
  timingSet_ = true;
  timing_.write(lastSet_);
}

void BarClock::noteLatency(std::uint64_t graphNumber, double seconds) noexcept {
  Latencies& l = latencies_;
  const std::uint64_t live = liveGraph_.load(std::memory_order_acquire);
  constexpr std::size_t kRetired = kLatencySlots;
  if (l.graph[kRetired] < live) {
    l.graph[kRetired] = 0;
    l.seconds[kRetired] = 0.0;
  }
  bool found = false;
  for (std::size_t i = 0; i < kLatencySlots; ++i) {
    if (l.graph[i] == graphNumber && graphNumber != 0) {
      if (l.seconds[i] < seconds) l.seconds[i] = seconds;
      found = true;
      break;
    }
  }
  if (!found) {
    std::size_t smallest = 0;
    for (std::size_t i = 1; i < kLatencySlots; ++i) {
      if (l.graph[i] < l.graph[smallest]) smallest = i;
    }
    if (l.graph[smallest] != 0 && l.graph[smallest] >= live) {
      if (l.graph[kRetired] < l.graph[smallest]) l.graph[kRetired] = l.graph[smallest];
      if (l.seconds[kRetired] < l.seconds[smallest]) l.seconds[kRetired] = l.seconds[smallest];
    }
    l.graph[smallest] = graphNumber;
    l.seconds[smallest] = seconds;
  }
  latencyRecord_.write(l);
}

double BarClock::longestOf(const Latencies& l, std::uint64_t liveGraph) noexcept {
  double longest = 0.0;
  for (std::size_t i = 0; i <= kLatencySlots; ++i) {
    if (l.graph[i] != 0 && l.graph[i] >= liveGraph && l.seconds[i] > longest) {
      longest = l.seconds[i];
    }
  }
  return longest;
}

std::uint64_t BarClock::latency() const noexcept {
  const double s = longestOf(latencies_, liveGraph_.load(std::memory_order_acquire));
  return static_cast<std::uint64_t>(std::max<std::int64_t>(roundToInt(s * 1e9), 0));
}

void BarClock::requestSeek(std::uint64_t generation, double target) noexcept {
  seekRequest_.write(SeekRequest{.generation = generation, .target = target});
}

namespace {
// Reads a record the audio thread writes, yielding while a write is under way.
template <class T>
T readStable(const SeqRecord<T>& record) noexcept {
  T value{};
  while (!record.tryRead(value)) std::this_thread::yield();
  return value;
}
}  // namespace

Following BarClock::following() const noexcept { return readStable(followingRecord_); }
LoopWrap BarClock::wrap() const noexcept { return readStable(wrapRecord_); }
BarClock::ShiftLog BarClock::shiftLog() const noexcept { return readStable(shiftLogRecord_); }

bool BarClock::nextCrossing(BarCrossing& out) noexcept {
  const std::uint64_t read = crossingRead_.load(std::memory_order_relaxed);
  if (read == crossingWrite_.load(std::memory_order_acquire)) return false;
  out = crossings_[read % kCrossings];
  crossingRead_.store(read + 1, std::memory_order_release);
  return true;
}

// ----- audio thread ------------------------------------------------------------

void BarClock::noteLive(std::uint64_t build) noexcept { raiseTo(liveBuild_, build); }

void BarClock::noteBuildLive(std::uint64_t graphNumber) noexcept {
  raiseTo(liveGraph_, graphNumber);
}

std::uint64_t BarClock::timeAt(double offset) const noexcept {
  if (rate_ <= 0.0) return baseClock_;
  const double ns = (offset + static_cast<double>(sinceBase_)) * 1e9 / rate_;
  return baseClock_ + static_cast<std::uint64_t>(std::max<std::int64_t>(roundToInt(ns), 0));
}

std::optional<std::uint64_t> BarClock::selectionCut(double beat) const noexcept {
  if (!beatValid_) return std::nullopt;
  // The block's stretches: from the start with the block's beat pair, then
  // from each tempo piece on.
  for (std::size_t i = 0; i <= pieceCount_; ++i) {
    const double start = i == 0 ? 0.0 : pieces_[i - 1].offset;
    const double startBeat = i == 0 ? blockBeat_ : pieces_[i - 1].beat;
    const double perSample = i == 0 ? blockBeatsPerSample_ : pieces_[i - 1].beatsPerSample;
    const double end = i < pieceCount_ ? pieces_[i].offset : static_cast<double>(blockLength_);
    if (perSample <= 0.0) continue;
    const double offset = (beat - startBeat) / perSample;
    if (start + offset <= end) {
      return blockStart_ + static_cast<std::uint64_t>(roundToInt(start + std::max(offset, 0.0)));
    }
  }
  return std::nullopt;
}

void BarClock::process(double x, int n, double sampleRate, bool playing,
                       double engineSecondsPerBeat) noexcept {
  if (n <= 0 || !(sampleRate > 0.0)) return;
  blocks_.fetch_add(1);
  blockLength_ = n;
  blockStart_ = total_;

  Latencies l;
  if (latencyRecord_.tryRead(l)) {
    const double s = longestOf(l, liveGraph_.load(std::memory_order_acquire));
    latencyNs_.store(static_cast<std::uint64_t>(std::max<std::int64_t>(roundToInt(s * 1e9), 0)),
                     std::memory_order_release);
  }
  const std::uint64_t lat = latencyNs_.load(std::memory_order_relaxed);
  const std::uint64_t startClock = timeAt(0.0);
  ring_.startPart(startClock > lat ? startClock - lat : 0);

  fire_.position = static_cast<std::int64_t>(total_);
  fire_.time = x;
  fire_.sampleRate = sampleRate;
  fire_.switchCount = 0;

  if (sampleRate != rate_) {
    if (rate_ > 0.0) {
      baseClock_ = timeAt(0.0);
    }
    sinceBase_ = 0;
    rate_ = sampleRate;
  }
  steadyStart_ = steadyTime_();
  clockStart_ = timeAt(0.0);

  // Timing: a tempo change is taken only once the playback engine plays it.
  bool taken = false;
  PublishedTiming t;
  if (timing_.tryRead(t) && (!haveApplied_ || !(t.timing == applied_.timing) ||
                             t.loopGeneration != applied_.loopGeneration)) {
    const bool sameTempo =
        haveApplied_ && t.timing.secondsPerBeat == applied_.timing.secondsPerBeat;
    const bool engineThere =
        std::fabs(t.timing.secondsPerBeat - engineSecondsPerBeat) <= t.timing.secondsPerBeat * 1e-9;
    if (sameTempo || engineThere || !haveApplied_) {
      const double oldApplied = applied_.timing.secondsPerBeat;
      if (haveApplied_ && playSpb_ != oldApplied && playSpb_ == t.timing.secondsPerBeat) {
        oldSpb_ = oldApplied;
      } else {
        setShift(0.0, 0.0);
      }
      countSwitch();
      if (t.timing.loop && t.timing.secondsPerBeat != applied_.timing.secondsPerBeat) {
        loopPushPending_ = true;
        loopPushStart_ = t.timing.loopStart;
        loopPushEnd_ = t.timing.loopEnd;
      }
      playSpb_ = t.timing.secondsPerBeat;
      playBpb_ = t.timing.beatsPerBar;
      if (t.loopGeneration != applied_.loopGeneration) clearWrap();
      applied_ = t;
      haveApplied_ = true;
      taken = true;
    }
  }

  if (!playing) {
    playSpb_ = applied_.timing.secondsPerBeat;
    playBpb_ = applied_.timing.beatsPerBar;
    setShift(0.0, 0.0);
    oldSpb_ = 0.0;
  }

  pieceCount_ = 0;
  beatValid_ = false;

  if (playing && playSpb_ > 0.0 && playBpb_ > 0.0) {
    follow(x, n, taken);
  } else {
    following_ = false;
    carried_ = false;
    clearWrap();
  }

  publishFollowing();
  sinceBase_ += static_cast<std::uint64_t>(n);
  total_ += static_cast<std::uint64_t>(n);
  clockNow_.store(timeAt(0.0), std::memory_order_release);
}

void BarClock::follow(double x, int n, bool timingTaken) noexcept {
  const double sample = 1.0 / rate_;
  const ClockTiming& timing = applied_.timing;
  const double appliedSpb = timing.secondsPerBeat;

  bool continuous = false;
  bool clearShiftAfter = false;
  if (following_) {
    if (std::fabs(x - expected_) <= 2.5 * sample) {
      continuous = true;
    } else if (oldSpb_ > 0.0 && std::fabs(x - expected_ * appliedSpb / oldSpb_) <= 2.5 * sample) {
      // The playback engine rescaled its time to the new tempo.
      setShift(expected_ + shift_ - x, 0.0);
      jumpTarget_ = x + shift_;
      jumpPending_ = true;
      continuous = true;
      clearShiftAfter = true;
      oldSpb_ = 0.0;
    } else {
      oldSpb_ = 0.0;
      countSwitch();
    }
  }
  if (!continuous) {
    restarts_.fetch_add(1, std::memory_order_acq_rel);
    clearWrap();
    setShift(playSpb_ == appliedSpb ? 0.0 : x * playSpb_ / appliedSpb - x, 0.0);
  }
  following_ = true;
  blockBeat_ = (x + shift_) / playSpb_;
  blockBeatsPerSample_ = sample / playSpb_;
  beatValid_ = true;

  // A seek lands where playback continues from its target, or at the
  // discontinuity that moved it.
  SeekRequest seek;
  if (seekRequest_.tryRead(seek) &&
      seek.generation != landedSeek_.load(std::memory_order_relaxed) &&
      (!continuous || std::fabs(x - seek.target) <= 2.5 * sample)) {
    landedSeek_.store(seek.generation, std::memory_order_release);
  }

  bool skipStart = false;
  if (carried_) {
    carried_ = false;
    if (continuous && !timingTaken) {
      record(0.0, carriedBeat_, carriedTime_);
      skipStart = true;
    }
  }
  if (timingTaken || !continuous) skipStart = true;

  const bool loopOn = timing.loop && (timing.loopEnd - timing.loopStart) * rate_ >= 1.0;
  const bool loopAhead = loopOn && x < timing.loopEnd - 0.5 * sample;
  double left = static_cast<double>(n);
  double count = 0.0;
  for (;;) {
    if (loopAhead && x >= timing.loopEnd - 0.5 * sample) {
      // Wrap at the loop end; a loop that is not a whole number of bars
      // breaks the bar grid.
      const double loopSeconds = (timing.loopEnd + shift_) - timing.loopStartBeat * playSpb_;
      const double barSeconds = playSpb_ * playBpb_;
      const double whole = std::round(loopSeconds / barSeconds);
      if (whole < 1.0 || std::fabs(loopSeconds - whole * barSeconds) * rate_ > 0.5) countSwitch();
      const bool atStart = count <= 0.5;
      x = timing.loopStart;
      setShift(playSpb_ == appliedSpb ? 0.0 : timing.loopStartBeat * playSpb_ - timing.loopStart,
               count);
      setWrap(LoopWrap{.looping = true,
                       .loopStart = timing.loopStart,
                       .loopEnd = timing.loopEnd,
                       .loopGeneration = applied_.loopGeneration});
      fire_.loopAt = static_cast<std::int64_t>(total_) + roundToInt(count);
      fire_.loopStart = timing.loopStart;
      fire_.loopEnd = timing.loopEnd;
      if (!(atStart && skipStart)) {
        const double offset = std::round(count);
        if (offset < static_cast<double>(n)) {
          record(offset, timing.loopStartBeat, x);
        } else {
          carried_ = true;
          carriedBeat_ = timing.loopStartBeat;
          carriedTime_ = x;
        }
      }
      skipStart = true;
    }
    if (left <= 1e-6) break;
    double pieceSamples = left;
    if (loopAhead) pieceSamples = std::min(left, (timing.loopEnd - x) * rate_);

    const double spb = playSpb_;
    const double bpb = playBpb_;
    const double t = (x + shift_) / spb;
    const double endBeat = (x + pieceSamples * sample + shift_) / spb - kBeatEpsilon;
    double bar = bpb * std::ceil((t - kBeatEpsilon) / bpb);
    if (skipStart && std::fabs(bar - t) <= kBeatEpsilon) bar += bpb;
    skipStart = false;
    bool split = false;
    for (; bar < endBeat; bar += bpb) {
      const double rel = (bar - t) * spb;
      const double offset = std::round(count + rel * rate_);
      const double time = x + rel;
      if (offset >= static_cast<double>(n)) {
        carried_ = true;
        carriedBeat_ = bar;
        carriedTime_ = time;
        break;
      }
      if (record(offset, bar, time)) {
        // The tempo or meter switched here: go on from this bar line.
        left -= offset - count;
        count = offset;
        x = time;
        skipStart = true;
        split = true;
        break;
      }
    }
    if (split) continue;
    x += pieceSamples * sample;
    left -= pieceSamples;
    count += pieceSamples;
  }
  expected_ = x;
  if (clearShiftAfter) {
    expected_ = x + shift_;
    setShift(0.0, static_cast<double>(n));
  }
}

void BarClock::setShift(double shift, double offset) noexcept {
  if (shift == shift_) return;
  shift_ = shift;
  ShiftLog& log = shiftLogNow_;
  if (log.count == kShiftLog) {
    for (std::size_t i = 1; i < kShiftLog; ++i) log.entries[i - 1] = log.entries[i];
    --log.count;
  }
  log.entries[log.count++] = ShiftChange{
      .position =
          total_ + static_cast<std::uint64_t>(std::max<std::int64_t>(roundToInt(offset), 0)),
      .shift = shift};
  shiftLogRecord_.write(log);
}

void BarClock::setWrap(const LoopWrap& wrap) noexcept {
  if (wrap == wrapNow_) return;
  wrapNow_ = wrap;
  wrapRecord_.write(wrap);
}

void BarClock::publishFollowing() noexcept {
  const Following now{.shifted = shift_ != 0.0 || playSpb_ != applied_.timing.secondsPerBeat,
                      .shift = shift_,
                      .playingSecondsPerBeat = playSpb_};
  if (now == followingNow_) return;
  followingNow_ = now;
  followingRecord_.write(now);
}

bool BarClock::takeJump(double& target) noexcept {
  if (!jumpPending_) return false;
  jumpPending_ = false;
  target = jumpTarget_;
  return true;
}

bool BarClock::takeLoopPush(double& start, double& end) noexcept {
  if (!loopPushPending_) return false;
  loopPushPending_ = false;
  start = loopPushStart_;
  end = loopPushEnd_;
  return true;
}

bool BarClock::record(double offset, double beat, double time) noexcept {
  const std::uint64_t clock = timeAt(offset);
  const std::uint64_t steady = clock + steadyStart_ - clockStart_;
  bool switched = false;
  if (fire_.switchCount < FireFrame::kSwitches) {
    const std::uint64_t fired =
        ring_.fireDue(clock, beat, steady, liveBuild_.load(std::memory_order_acquire));
    if (fired != 0) {
      const std::int64_t at = static_cast<std::int64_t>(total_) + roundToInt(offset);
      fire_.addFiring(FiredRange{.after = stage_, .through = fired, .at = at});
      fire_.switches[fire_.switchCount++] =
          StageSwitch{.offset = roundToInt(offset), .stage = fired};
      stage_ = fired;
      switched = switchSong(offset, beat, time);
    }
  }
  const std::uint64_t write = crossingWrite_.load(std::memory_order_relaxed);
  if (write - crossingRead_.load(std::memory_order_acquire) >= kCrossings) {
    crossingOverflow_.store(true, std::memory_order_release);
  } else {
    crossings_[write % kCrossings] =
        BarCrossing{.clockTime = clock, .beat = beat, .steadyTime = steady};
    crossingWrite_.store(write + 1, std::memory_order_release);
  }
  return switched;
}

bool BarClock::switchSong(double offset, double beat, double time) noexcept {
  const VersionSlot<SongTiming>* slot = songTiming_.load(std::memory_order_acquire);
  if (!slot) return false;
  const Versions<SongTiming>* set = slot->current();
  if (!set) return false;
  const SongTiming& next = *set->select(stage_, fire_).frame;
  if (!(next.secondsPerBeat > 0.0) || !(next.beatsPerBar > 0.0)) return false;
  if (next.secondsPerBeat != playSpb_) {
    setShift(beat * next.secondsPerBeat - time, offset);
    if (pieceCount_ < kTempoPieces) {
      pieces_[pieceCount_++] = TempoPiece{
          .offset = offset, .beat = beat, .beatsPerSample = 1.0 / (rate_ * next.secondsPerBeat)};
    }
  } else if (next.beatsPerBar == playBpb_) {
    return false;
  }
  countSwitch();
  playSpb_ = next.secondsPerBeat;
  playBpb_ = next.beatsPerBar;
  return true;
}

}  // namespace velk::engine
