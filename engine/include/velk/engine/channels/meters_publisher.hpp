#pragma once
// The meters layout: which meters the stream's tick records carry, in which
// order. A new layout is published (a "meters.layout" message and the stream
// channel's cells, under a new layout number) only when the list of meters
// changed, or when a graph load asked for it to be sent again.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velk/engine/channels/stream_channel.hpp"
#include "velk/engine/protocol/messages.hpp"

namespace velk::engine {

// One meter as the projection lists it: its slot in the layout (a track or a
// device meter) and the cell the stream reads.
struct LayoutMeter {
  protocol::MeterSlot slot;
  MeterCell cell;
};

class MetersPublisher {
 public:
  using Send = std::function<void(const protocol::Message&)>;

  // Publishes `meters` when they differ from the last published list (by
  // key and by the identity of their first and last meter parts) or when a
  // resend was asked for. Returns whether it published.
  bool publish(std::vector<LayoutMeter> meters, StreamChannel& stream, const Send& send);

  // The next publish sends the layout even when it is unchanged.
  void requestResend() noexcept { resend_ = true; }

  // Layouts published so far (the number of the last one).
  std::uint64_t version() const noexcept { return version_; }

  // A meter's key: its kind word, a newline and its id.
  static std::string keyOf(const protocol::MeterSlot& slot);

 private:
  struct Key {
    std::string key;
    const void* first = nullptr;
    const void* last = nullptr;
    friend bool operator==(const Key&, const Key&) = default;
  };

  std::vector<Key> keys_;
  std::uint64_t version_ = 0;
  bool resend_ = false;
};

}  // namespace velk::engine
