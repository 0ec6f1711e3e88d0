#include "velk/engine/channels/meters_publisher.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

using velk::engine::LayoutMeter;
using velk::engine::MeterCell;
using velk::engine::MetersPublisher;
using velk::engine::StreamChannel;
using velk::engine::core::StreamMeter;
namespace protocol = velk::engine::protocol;

struct Constant : StreamMeter {
  float level;
  explicit Constant(float l) : level(l) {}
  void read(std::uint64_t, float out[4], std::span<const std::shared_ptr<StreamMeter>>) override {
    for (int i = 0; i < 4; ++i) out[i] = level;
  }
  bool hasPeak() const override { return level > 0; }
};

struct Fixture {
  int fds[2] = {-1, -1};
  std::unique_ptr<StreamChannel> stream;
  std::vector<protocol::MetersLayout> sent;
  MetersPublisher publisher;
  Fixture() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    stream = std::make_unique<StreamChannel>(fds[1]);
  }
  ~Fixture() {
    stream.reset();
    close(fds[0]);
    close(fds[1]);
  }
  bool publish(std::vector<LayoutMeter> meters) {
    return publisher.publish(std::move(meters), *stream, [this](const protocol::Message& m) {
      sent.push_back(std::get<protocol::MetersLayout>(m));
    });
  }
  // The next tick record's layout number and meter value count.
  std::pair<std::int64_t, std::uint32_t> nextTick() {
    std::string bytes;
    while (true) {
      pollfd p{.fd = fds[0], .events = POLLIN, .revents = 0};
      if (poll(&p, 1, 10000) <= 0) return {-1, 0};
      char chunk[4096];
      const ssize_t got = recv(fds[0], chunk, sizeof chunk, 0);
      if (got <= 0) return {-1, 0};
      bytes.append(chunk, static_cast<std::size_t>(got));
      while (bytes.size() >= 4) {
        std::uint32_t n;
        std::memcpy(&n, bytes.data(), 4);
        if (bytes.size() < 4 + n) break;
        const std::string record = bytes.substr(4, n);
        bytes.erase(0, 4 + n);
        std::uint16_t kind;
        std::memcpy(&kind, record.data(), 2);
        if (kind != 1) continue;
        std::uint32_t count;
        std::int64_t layout;
        std::memcpy(&count, record.data() + 4, 4);
        std::memcpy(&layout, record.data() + 8, 8);
        return {layout, count};
      }
    }
  }
};

LayoutMeter track(const std::string& id, std::shared_ptr<StreamMeter> meter) {
  return LayoutMeter{protocol::TrackMeter{.id = id, .channels = 2},
                     MeterCell{.meter = std::move(meter), .extras = {}, .reduction = nullptr}};
}

LayoutMeter device(const std::string& id, std::shared_ptr<StreamMeter> meter) {
  return LayoutMeter{protocol::DeviceMeter{.id = id, .channels = 2, .reduction = true},
                     MeterCell{.meter = std::move(meter),
                               .extras = {},
                               .reduction = std::make_shared<std::atomic<float>>(1.0f)}};
}

TEST(MetersPublisher, PublishesOnlyChangedLayoutsWithRisingNumbers) {
  Fixture f;
  auto a = std::make_shared<Constant>(0.5f);
  auto b = std::make_shared<Constant>(0.25f);
  EXPECT_TRUE(f.publish({track("t1", a), device("d1", b)}));
  EXPECT_FALSE(f.publish({track("t1", a), device("d1", b)}));
  // Same keys but a new meter part: a new layout.
  auto a2 = std::make_shared<Constant>(0.5f);
  EXPECT_TRUE(f.publish({track("t1", a2), device("d1", b)}));
  // Another order is another layout.
  EXPECT_TRUE(f.publish({device("d1", b), track("t1", a2)}));
  EXPECT_FALSE(f.publish({device("d1", b), track("t1", a2)}));
  ASSERT_EQ(f.sent.size(), 3u);
  EXPECT_EQ(f.sent[0].layout, 1);
  EXPECT_EQ(f.sent[2].layout, 3);
  EXPECT_EQ(f.publisher.version(), 3u);
  const std::vector<protocol::MeterSlot> slots = {
      protocol::DeviceMeter{.id = "d1", .channels = 2, .reduction = true},
      protocol::TrackMeter{.id = "t1", .channels = 2}};
  EXPECT_EQ(f.sent[2].slots, slots);
  EXPECT_EQ(
      protocol::encode(f.sent[0]),
      R"({"type":"meters.layout","layout":1,"slots":[{"kind":"track","id":"t1","channels":2},)"
      R"({"kind":"device","id":"d1","channels":2,"reduction":true}]})");
}

TEST(MetersPublisher, AResendRepublishesAnUnchangedLayoutUnderANewNumber) {
  Fixture f;
  auto a = std::make_shared<Constant>(0.5f);
  EXPECT_TRUE(f.publish({track("t1", a)}));
  f.publisher.requestResend();
  EXPECT_TRUE(f.publish({track("t1", a)}));
  EXPECT_FALSE(f.publish({track("t1", a)}));
  ASSERT_EQ(f.sent.size(), 2u);
  EXPECT_EQ(f.sent[1].layout, 2);
  EXPECT_EQ(f.sent[1].slots, f.sent[0].slots);
  // An empty list after meters is a change too.
  EXPECT_TRUE(f.publish({}));
  EXPECT_EQ(f.sent.back().slots.size(), 0u);
}

TEST(MetersPublisher, TheStreamCarriesTheCellsUnderThePublishedNumber) {
  Fixture f;
  auto a = std::make_shared<Constant>(0.5f);
  auto b = std::make_shared<Constant>(0.25f);
  EXPECT_TRUE(f.publish({track("t1", a), device("d1", b)}));
  f.stream->start(30);
  f.stream->setPlayhead(velk::engine::Playhead{});
  const auto [layout, count] = f.nextTick();
  EXPECT_EQ(layout, 1);
  EXPECT_EQ(count, 4u + 5u);  // a track cell and a device cell with reduction
}

TEST(MetersPublisher, KeysAreTheKindWordANewlineAndTheId) {
  EXPECT_EQ(MetersPublisher::keyOf(protocol::TrackMeter{.id = "a", .channels = 2}), "track\na");
  EXPECT_EQ(
      MetersPublisher::keyOf(protocol::DeviceMeter{.id = "d", .channels = 1, .reduction = false}),
      "device\nd");
}

}  // namespace
