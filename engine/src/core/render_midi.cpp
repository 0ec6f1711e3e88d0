#include "velk/engine/core/render_midi.hpp"

#include <algorithm>
#include <bit>

namespace velk::engine::core::renderMidi {

std::atomic<std::uint64_t> dropped{0};
std::atomic<std::uint64_t> recoveries{0};

Priority classify(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.empty()) return Priority::ordinary;
  const std::uint8_t status = bytes[0];
  if (bytes.size() < 3) return status == 0xF0 ? Priority::onset : Priority::ordinary;
  if (status >= 0x80 && status <= 0x8F) return Priority::release;
  if (status >= 0x90 && status <= 0x9F) return bytes[2] == 0 ? Priority::release : Priority::onset;
  if (status >= 0xB0 && status <= 0xBF) {
    const std::uint8_t number = bytes[1];
    if (number == 120 || number == 121 || number == 123) return Priority::release;
    if ((number == 64 || number == 66 || number == 67) && bytes[2] < 64) return Priority::release;
    return Priority::ordinary;
  }
  if (status == 0xF0) return Priority::onset;
  return Priority::ordinary;
}

Priority classify(const juce::MidiMessage& message) noexcept {
  return classify(std::span<const std::uint8_t>(
      message.getRawData(), static_cast<std::size_t>(std::max(0, message.getRawDataSize()))));
}

int position(int count, Priority p, base::FunctionRef<Priority(int)> at, int limit,
             int reserve) noexcept {
  const int shared = limit - reserve;
  if (count < limit) {
    if (p == Priority::release || count < shared) return count;
    // Ordinary messages and onsets together never hold more than `shared`
    // places: count the releases from the end until enough are found.
    const int needed = count - shared + 1;
    int found = 0;
    for (int i = count - 1; i >= 0; --i) {
      if (at(i) == Priority::release && ++found >= needed) return count;
    }
  }
  switch (p) {
    case Priority::ordinary:
      return -1;
    case Priority::onset:
      for (int i = count - 1; i >= 0; --i) {
        if (at(i) == Priority::ordinary) return i;
      }
      return -1;
    case Priority::release: {
      int latestOnset = -1;
      for (int i = count - 1; i >= 0; --i) {
        const Priority q = at(i);
        if (q == Priority::ordinary) return i;
        if (q == Priority::onset && latestOnset < 0) latestOnset = i;
      }
      return latestOnset;
    }
  }
  return -1;
}

namespace {

template <class M>
void addControllerImpl(juce::Array<juce::MidiMessage>& array, M&& message) {
  const int size = array.size();
  const int i =
      position(size, classify(message), [&](int k) { return classify(array.getReference(k)); });
  if (i == size) {
    array.add(std::forward<M>(message));
    return;
  }
  dropped.fetch_add(1, std::memory_order_relaxed);
  if (i < 0) return;
  array.remove(i);
  array.add(std::forward<M>(message));
}

}  // namespace

void addController(juce::Array<juce::MidiMessage>& array, const juce::MidiMessage& message) {
  addControllerImpl(array, message);
}

void addController(juce::Array<juce::MidiMessage>& array, juce::MidiMessage&& message) {
  addControllerImpl(array, std::move(message));
}

void sendRecoveries(std::uint16_t& mask, base::FunctionRef<void(const juce::MidiMessage&)> emit) {
  for (int bit = 0; bit < 16; ++bit) {
    const auto flag = static_cast<std::uint16_t>(1u << bit);
    if ((mask & flag) == 0) continue;
    emit(juce::MidiMessage::allNotesOff(bit + 1));
    mask = static_cast<std::uint16_t>(mask & ~flag);
  }
  mask = 0;
}

// ---------------------------------------------------------------------------
// RecoveryChannels

struct RecoveryChannels::Registry {
  std::mutex mutex;
  std::uint32_t sources = 0;
  std::vector<RecoveryChannels*> members;
};

RecoveryChannels::Registry& RecoveryChannels::registry() {
  // Never destroyed: records of static arrays may unregister during exit.
  static Registry* instance = new Registry();  // NOLINT: process-lifetime registry
  return *instance;
}

void RecoveryChannels::publishPage(std::uint32_t page) {
  const std::uint32_t outerIndex = page >> 16;
  const std::uint32_t innerIndex = (page >> 8) & 255;
  Directory* outer = top_[outerIndex].load(std::memory_order_acquire);
  if (outer == nullptr) {
    outer_.push_back(std::make_unique<Directory>());
    outer = outer_.back().get();
    top_[outerIndex].store(outer, std::memory_order_release);
  }
  auto* inner = static_cast<Directory*>(outer->entries[innerIndex].load(std::memory_order_acquire));
  if (inner == nullptr) {
    inner_.push_back(std::make_unique<Directory>());
    inner = inner_.back().get();
    outer->entries[innerIndex].store(inner, std::memory_order_release);
  }
  if (inner->entries[page & 255].load(std::memory_order_acquire) == nullptr) {
    pages_.push_back(std::make_unique<Page>());
    inner->entries[page & 255].store(pages_.back().get(), std::memory_order_release);
  }
}

RecoveryChannels::RecoveryChannels() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const std::uint32_t last = r.sources >> 8;
  for (std::uint32_t page = 0; page <= last; ++page) publishPage(page);
  r.members.push_back(this);
}

RecoveryChannels::~RecoveryChannels() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase(r.members, this);
}

std::uint32_t RecoveryChannels::newSource() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if ((r.sources & 255) == 255) {
    const std::uint32_t page = (r.sources + 1) >> 8;
    for (RecoveryChannels* member : r.members) member->publishPage(page);
  }
  ++r.sources;
  return r.sources;
}

RecoveryChannels::Slot* RecoveryChannels::lookup(std::uint32_t source) const noexcept {
  const Directory* outer = top_[source >> 24].load(std::memory_order_acquire);
  if (outer == nullptr) return nullptr;
  const auto* inner = static_cast<const Directory*>(
      outer->entries[(source >> 16) & 255].load(std::memory_order_acquire));
  if (inner == nullptr) return nullptr;
  auto* page =
      static_cast<Page*>(inner->entries[(source >> 8) & 255].load(std::memory_order_acquire));
  if (page == nullptr) return nullptr;
  return &page->slots[source & 255];
}

void RecoveryChannels::arm(std::uint32_t source, int channel) noexcept {
  if (channel < 1 || channel > 16) return;
  Slot* slot = lookup(source);
  if (slot == nullptr) return;  // an id never given out: nothing can be remembered
  const auto bit = static_cast<std::uint16_t>(1u << (channel - 1));
  if (slot->generation != generation_) {
    slot->generation = generation_;
    slot->channels = 0;
  } else {
    if ((slot->channels & bit) != 0) return;
    if (slot->channels != 0) {
      slot->channels = static_cast<std::uint16_t>(slot->channels | bit);
      ++pending_;
      recoveries.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  slot->source = source;
  slot->next = nullptr;
  if (tail_ == nullptr) {
    head_ = slot;
  } else {
    tail_->next = slot;
  }
  tail_ = slot;
  slot->channels = bit;
  ++pending_;
  recoveries.fetch_add(1, std::memory_order_relaxed);
}

bool RecoveryChannels::isArmed(std::uint32_t source, int channel) const noexcept {
  if (channel < 1 || channel > 16) return false;
  const Slot* slot = lookup(source);
  return slot != nullptr && slot->generation == generation_ &&
         (slot->channels & (1u << (channel - 1))) != 0;
}

void RecoveryChannels::drain(base::FunctionRef<bool(std::uint32_t, int)> visitor) noexcept {
  while (head_ != nullptr) {
    const int index = std::countr_zero(static_cast<unsigned>(head_->channels));
    if (!visitor(head_->source, index)) return;
    --pending_;
    head_->channels = static_cast<std::uint16_t>(head_->channels & ~(1u << index));
    if (head_->channels == 0) {
      head_ = head_->next;
      if (head_ == nullptr) {
        tail_ = nullptr;
        return;
      }
    }
  }
}

void RecoveryChannels::reset() noexcept {
  ++generation_;
  pending_ = 0;
  head_ = nullptr;
  tail_ = nullptr;
}

}  // namespace velk::engine::core::renderMidi
