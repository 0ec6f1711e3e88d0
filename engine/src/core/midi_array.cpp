#include "velk/engine/core/midi_array.hpp"

#include <algorithm>
#include <cstring>

namespace velk::engine::core {

namespace rm = renderMidi;

namespace {

void countDropped() noexcept { rm::dropped.fetch_add(1, std::memory_order_relaxed); }

MidiMessageWithSource allNotesOff(int channelIndex, std::uint32_t source) noexcept {
  const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(0xB0 | (channelIndex & 15)), 123, 0};
  auto m = MidiMessageWithSource::fromBytes(bytes, 0.0, source);
  m.recovery = 1;
  return m;
}

}  // namespace

// ---------------------------------------------------------------------------
// MidiMessageWithSource

MidiMessageWithSource MidiMessageWithSource::fromBytes(std::span<const std::uint8_t> bytes,
                                                       double time, std::uint32_t source) noexcept {
  MidiMessageWithSource m;
  m.size = static_cast<std::uint32_t>(bytes.size());
  if (bytes.size() <= 8) {
    if (!bytes.empty()) std::memcpy(m.inlineBytes, bytes.data(), bytes.size());
  } else {
    m.external = bytes.data();
  }
  m.timestamp = time;
  m.sourceId = source;
  return m;
}

MidiMessageWithSource MidiMessageWithSource::fromMidi(const juce::MidiMessage& message, double time,
                                                      std::uint32_t source) noexcept {
  return fromBytes({message.getRawData(), static_cast<std::size_t>(message.getRawDataSize())}, time,
                   source);
}

int MidiMessageWithSource::channel() const noexcept {
  if (size == 0) return 0;
  const std::uint8_t status = data()[0];
  if (status < 0x80 || status >= 0xF0) return 0;
  return (status & 0x0F) + 1;
}

bool MidiMessageWithSource::isNoteOn() const noexcept {
  return size >= 3 && (data()[0] & 0xF0) == 0x90 && data()[2] > 0;
}

bool MidiMessageWithSource::isNoteOff() const noexcept {
  if (size < 3) return false;
  const std::uint8_t kind = data()[0] & 0xF0;
  return kind == 0x80 || (kind == 0x90 && data()[2] == 0);
}

bool MidiMessageWithSource::isAllNotesOff() const noexcept {
  return size >= 3 && (data()[0] & 0xF0) == 0xB0 && data()[1] == 123;
}

juce::MidiMessage MidiMessageWithSource::toMidiMessage() const {
  if (size == 0) return juce::MidiMessage();
  return juce::MidiMessage(data(), static_cast<int>(size), timestamp);
}

// ---------------------------------------------------------------------------
// MidiMessageArray

MidiMessageArray::MidiMessageArray()
    : sysexPool_(new std::uint8_t[rm::kPoolBytes]()),
      sparePool_(new std::uint8_t[rm::kPoolBytes]()),
      recoveryChannels_(std::make_unique<rm::RecoveryChannels>()) {
  releases_.reserve(rm::kReleaseRuns);
  heldReleases_.reserve(rm::kReleaseRuns);
  due_.reserve(rm::kLimit);
  messages_.reserve(rm::kLimit);
  scratch_.reserve(rm::kLimit);
}

MidiMessageArray::~MidiMessageArray() = default;

bool MidiMessageArray::sameRun(const MidiMessageWithSource& a,
                               const MidiMessageWithSource& b) noexcept {
  return a.sourceId == b.sourceId && a.recovery == b.recovery && a.carriedFlag == b.carriedFlag &&
         a.timestamp == b.timestamp && a.size == b.size &&
         std::memcmp(a.data(), b.data(), a.size) == 0;
}

void MidiMessageArray::clear() noexcept {
  isAllNotesOff = false;
  messages_.clear();
  sysexUsed_ = 0;
}

void MidiMessageArray::reset() noexcept {
  clear();
  releases_.clear();
  recoveryChannels_->reset();
}

int MidiMessageArray::positionFor(rm::Priority p) const noexcept {
  return rm::position(size(), p,
                      [this](int i) { return messages_[static_cast<std::size_t>(i)].priority(); });
}

void MidiMessageArray::removeAt(int index) noexcept {
  messages_.erase(messages_.begin() + index);
  if (messages_.empty()) sysexUsed_ = 0;
}

void MidiMessageArray::append(const MidiMessageWithSource& m, double time,
                              std::uint32_t source) noexcept {
  appendImpl(m, time, source, true);
}

void MidiMessageArray::append(const juce::MidiMessage& m, double time,
                              std::uint32_t source) noexcept {
  appendImpl(MidiMessageWithSource::fromMidi(m, time, source), time, source, false);
}

void MidiMessageArray::appendImpl(const MidiMessageWithSource& m, double time, std::uint32_t source,
                                  bool keepFlags) noexcept {
  const rm::Priority p = m.priority();
  int i = positionFor(p);
  // A recovery All Notes Off makes room by deferring the latest message that
  // is not one itself.
  if (keepFlags && i < 0 && m.recovery != 0 && m.isAllNotesOff()) {
    for (int k = size() - 1; k >= 0; --k) {
      if (messages_[static_cast<std::size_t>(k)].recovery == 0) {
        defer(messages_[static_cast<std::size_t>(k)], 1);
        removeAt(k);
        i = size();
        break;
      }
    }
  }
  if (i < 0) {
    if (p == rm::Priority::release) {
      MidiMessageWithSource copy = m;
      copy.timestamp = time;
      copy.sourceId = source;
      if (!keepFlags) copy.recovery = copy.carriedFlag = 0;
      defer(copy, 1);
    } else {
      countDropped();
    }
    return;
  }
  if (m.size <= 8) {
    if (i < size()) {
      removeAt(i);
      countDropped();
    }
    MidiMessageWithSource stored = m;
    stored.external = nullptr;
    stored.timestamp = time;
    stored.sourceId = source;
    if (!keepFlags) stored.recovery = stored.carriedFlag = 0;
    messages_.push_back(stored);
    return;
  }
  if (m.size > rm::kPoolBytes) {
    countDropped();
    return;
  }
  if (rm::kPoolBytes - sysexUsed_ < m.size) {
    // Compact: copy the long messages still held into the spare pool.
    spareUsed_ = 0;
    for (auto& held : messages_) {
      if (held.size <= 8) continue;
      if (rm::kPoolBytes - spareUsed_ < held.size) continue;  // cannot happen: see header
      std::memcpy(sparePool_.get() + spareUsed_, held.external, held.size);
      held.external = sparePool_.get() + spareUsed_;
      spareUsed_ += held.size;
    }
    std::swap(sysexPool_, sparePool_);
    std::swap(sysexUsed_, spareUsed_);
    if (rm::kPoolBytes - sysexUsed_ < m.size) {
      countDropped();
      return;
    }
  }
  std::uint8_t* bytes = sysexPool_.get() + sysexUsed_;
  std::memcpy(bytes, m.data(), m.size);
  if (i < size()) {
    // The victim never frees the pool here: the new bytes are already in it.
    messages_.erase(messages_.begin() + i);
    countDropped();
  }
  sysexUsed_ += m.size;
  MidiMessageWithSource stored;
  stored.external = bytes;
  stored.size = m.size;
  stored.timestamp = time;
  stored.sourceId = source;
  messages_.push_back(stored);
}

void MidiMessageArray::defer(const MidiMessageWithSource& m, std::uint64_t count) noexcept {
  if (m.size > 8) {
    // The bytes of a long message live in a pool that the next block reuses;
    // such a message cannot wait.
    rm::dropped.fetch_add(count, std::memory_order_relaxed);
    return;
  }
  if (releases_.addRun(m, count, sameRun)) return;
  recoveryChannels_->arm(m.sourceId, m.channel());
}

void MidiMessageArray::cancelArmedReleases() noexcept {
  if (!recoveryChannels_->hasPending()) return;
  releases_.cancel([this](const MidiMessageWithSource& m) {
    return recoveryChannels_->isArmed(m.sourceId, m.channel());
  });
}

std::uint64_t MidiMessageArray::beginOutputBlock() noexcept {
  if (recoveryChannels_->hasPending()) {
    cancelArmedReleases();
    recoveryChannels_->drain([this](std::uint32_t source, int channelIndex) {
      if (due_.size() >= static_cast<std::size_t>(rm::kLimit)) return false;
      due_.push_back(allNotesOff(channelIndex, source));
      return true;
    });
  }
  return releases_.total();
}

void MidiMessageArray::finishOutputBlock(std::uint64_t n) noexcept {
  if (recoveryChannels_->hasPending()) {
    for (auto& m : messages_) {
      if (m.isNoteOff() && recoveryChannels_->isArmed(m.sourceId, m.channel())) m.recovery = 1;
    }
  }
  if (n == 0 && due_.empty()) {
    // Producers may write out of order (merged inputs, delayed messages):
    // every finished block is in time order.
    sortByTimestamp();
    return;
  }

  releases_.swapWith(heldReleases_);
  const std::uint64_t room = static_cast<std::uint64_t>(rm::kLimit) - due_.size();
  const std::uint64_t k = std::min(n, room);
  heldReleases_.takeRuns(k, [this](const MidiMessageWithSource& m, std::uint64_t copies) {
    for (std::uint64_t c = 0; c < copies; ++c) due_.push_back(m);
  });
  heldReleases_.takeRuns(
      n - k, [this](const MidiMessageWithSource& m, std::uint64_t copies) { defer(m, copies); });

  // Budget the block so that its messages and the due ones fit.
  const auto total = static_cast<std::int64_t>(messages_.size() + due_.size());
  std::int64_t excess = std::max<std::int64_t>(0, total - rm::kLimit);
  std::int64_t budget[3] = {0, 0, 0};
  for (const auto& m : messages_) ++budget[static_cast<int>(m.priority())];
  for (int c = 0; c < 3 && excess > 0; ++c) {
    const std::int64_t take = std::min(excess, budget[c]);
    budget[c] -= take;
    excess -= take;
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    const MidiMessageWithSource m = messages_[i];
    const int c = static_cast<int>(m.priority());
    if (budget[c] > 0) {
      --budget[c];
      messages_[out++] = m;
    } else if (c == static_cast<int>(rm::Priority::release)) {
      defer(m, 1);
    } else {
      countDropped();
    }
  }
  messages_.resize(out);

  heldReleases_.takeRuns(heldReleases_.total(), [this](const MidiMessageWithSource& m,
                                                       std::uint64_t copies) { defer(m, copies); });

  const std::size_t kept = messages_.size();
  messages_.insert(messages_.end(), due_.begin(), due_.end());
  std::rotate(messages_.begin(), messages_.begin() + static_cast<std::ptrdiff_t>(kept),
              messages_.end());
  sortByTimestamp();
  due_.clear();
}

void MidiMessageArray::restoreDueReleases() noexcept {
  if (recoveryChannels_->hasPending()) {
    beginOutputBlock();
    finishOutputBlock(0);
  }
  if (!releases_.empty()) {
    releases_.drain(
        [this](const MidiMessageWithSource& m) {
          if (positionFor(m.priority()) < 0) return false;
          appendImpl(m, m.timestamp, m.sourceId, true);
          return true;
        },
        static_cast<std::uint64_t>(rm::kLimit));
  }
  if (messages_.size() >= 2) sortByTimestamp();
}

void MidiMessageArray::transferRuns(MidiMessageArray& d, bool useOffset, double value) noexcept {
  cancelArmedReleases();
  const std::uint64_t waiting = releases_.total() + recoveryChannels_->pending();
  const auto w = static_cast<std::int64_t>(std::min<std::uint64_t>(rm::kLimit, waiting));
  const std::int64_t x = static_cast<std::int64_t>(d.messages_.size()) + w - rm::kLimit;
  if (x > 0) {
    std::int64_t ordinary = 0;
    for (const auto& m : d.messages_) ordinary += m.priority() == rm::Priority::ordinary ? 1 : 0;
    std::int64_t dropOrdinary = std::min(x, ordinary);
    std::int64_t dropOnset = std::max<std::int64_t>(x - ordinary, 0);
    std::size_t out = 0;
    for (std::size_t i = 0; i < d.messages_.size(); ++i) {
      const MidiMessageWithSource m = d.messages_[i];
      const rm::Priority p = m.priority();
      if (p == rm::Priority::ordinary && dropOrdinary > 0) {
        --dropOrdinary;
        countDropped();
        continue;
      }
      if (p == rm::Priority::onset && dropOnset > 0) {
        --dropOnset;
        countDropped();
        continue;
      }
      d.messages_[out++] = m;
    }
    d.messages_.resize(out);
  }
  recoveryChannels_->drain([&d](std::uint32_t source, int channelIndex) {
    if (d.messages_.size() >= static_cast<std::size_t>(rm::kLimit)) return false;
    d.messages_.push_back(allNotesOff(channelIndex, source));
    return true;
  });
  releases_.takeRuns(releases_.total(), [&](const MidiMessageWithSource& m, std::uint64_t count) {
    MidiMessageWithSource moved = m;
    moved.timestamp = useOffset ? m.timestamp + value : value;
    while (count > 0 && d.messages_.size() < static_cast<std::size_t>(rm::kLimit)) {
      d.messages_.push_back(moved);
      --count;
    }
    if (count > 0) d.defer(moved, count);
  });
  if (!d.recoveryChannels_->hasPending()) std::swap(recoveryChannels_, d.recoveryChannels_);
}

void MidiMessageArray::transferDeferredReleases(MidiMessageArray& destination,
                                                double time) noexcept {
  transferRuns(destination, false, time);
}

void MidiMessageArray::transferDeferredReleasesWithOffset(MidiMessageArray& destination,
                                                          double offset) noexcept {
  transferRuns(destination, true, offset);
}

void MidiMessageArray::mergeFromAndClear(MidiMessageArray& other) noexcept {
  mergeFromAndClearWithOffset(other, 0.0);
}

void MidiMessageArray::mergeFromAndClearWithOffset(MidiMessageArray& other,
                                                   double offset) noexcept {
  isAllNotesOff = isAllNotesOff || other.isAllNotesOff;
  if (messages_.empty()) {
    messages_.swap(other.messages_);
    std::swap(sysexPool_, other.sysexPool_);
    std::swap(sysexUsed_, other.sysexUsed_);
    if (offset != 0.0) addToTimestamps(offset);
  } else {
    for (const auto& m : other.messages_) appendImpl(m, m.timestamp + offset, m.sourceId, true);
  }
  other.clear();
}

void MidiMessageArray::addToTimestamps(double delta) noexcept {
  for (auto& m : messages_) m.timestamp += delta;
}

void MidiMessageArray::sortByTimestamp() noexcept {
  const std::size_t n = messages_.size();
  bool ordered = true;
  for (std::size_t i = 1; i < n && ordered; ++i) {
    ordered = !(messages_[i].timestamp < messages_[i - 1].timestamp);
  }
  if (ordered) return;
  // Bottom-up merge sort through the reserved scratch list: stable and
  // without allocation.
  scratch_.resize(n);
  auto* a = messages_.data();
  auto* b = scratch_.data();
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, o = lo;
      while (i < mid && j < hi) b[o++] = (a[j].timestamp < a[i].timestamp) ? a[j++] : a[i++];
      while (i < mid) b[o++] = a[i++];
      while (j < hi) b[o++] = a[j++];
    }
    std::swap(a, b);
  }
  if (a != messages_.data()) std::copy(a, a + n, messages_.data());
  scratch_.clear();
}

}  // namespace velk::engine::core
