#include "velk/engine/channels/stream_channel.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "channels/socket_pair.hpp"
#include "velk/engine/protocol/frame.hpp"
#include "velk/engine/protocol/host_time.hpp"

namespace velk::engine {
namespace {

using namespace std::chrono_literals;

using testing::SocketPair;

// One record as the app's stream reader sees it.
struct Record {
  std::string bytes;
  template <class T>
  T at(std::size_t offset) const {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
  std::uint16_t kind() const { return at<std::uint16_t>(0); }
  std::uint16_t flags() const { return at<std::uint16_t>(2); }
  std::uint32_t count() const { return at<std::uint32_t>(4); }
  // Tick fields.
  std::int64_t layout() const { return at<std::int64_t>(8); }
  std::int64_t time() const { return at<std::int64_t>(16); }
  double beat() const { return at<double>(24); }
  double tempo() const { return at<double>(32); }
  float meter(std::size_t i) const { return at<float>((flags() & 4 ? 56 : 48) + 4 * i); }
};

// Reads records from the app's end, one frame at a time.
class AppReader {
 public:
  explicit AppReader(int fd, std::size_t chunk = 65536) : fd_(fd), buffer_(chunk) {}

  // The next record, or none at the end of the stream.
  std::optional<Record> next() {
    juce::MemoryBlock payload;
    while (!frames_.next(payload)) {
      const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n <= 0) return std::nullopt;
      EXPECT_TRUE(frames_.push(buffer_.data(), static_cast<std::size_t>(n)).has_value());
    }
    return Record{std::string(static_cast<const char*>(payload.getData()), payload.getSize())};
  }
  // The next record of a kind, skipping the others.
  Record nextOf(protocol::RecordKind kind) {
    for (;;) {
      auto record = next();
      if (!record) {
        ADD_FAILURE() << "the stream ended";
        return {};
      }
      if (record->kind() == static_cast<std::uint16_t>(kind)) return *record;
    }
  }

 private:
  int fd_;
  std::vector<char> buffer_;
  protocol::FrameReader frames_;
};

Playhead stopped(double position, double tempo = 120) {
  Playhead p;
  p.position = position;
  p.tempo = tempo;
  return p;
}

class FixedMeter : public core::StreamMeter {
 public:
  explicit FixedMeter(float level) : level_(level) {}
  void read(std::uint64_t, float out[4],
            std::span<const std::shared_ptr<core::StreamMeter>>) override {
    out[0] = level_;
    out[1] = level_ / 2;
    out[2] = level_;
    out[3] = level_ / 2;
  }
  bool hasPeak() const override { return level_ > 0; }

 private:
  float level_;
};

TEST(TickPeriod, DividesASecondByTheRate) {
  EXPECT_EQ(tickPeriod(60), 16'666'666u);
  EXPECT_EQ(tickPeriod(1), 1'000'000'000u);
  EXPECT_EQ(tickPeriod(0), 1'000'000'000u);
  EXPECT_EQ(tickPeriod(-5), 1'000'000'000u);
  // Beyond a tick a millisecond the period stays a millisecond; it never
  // reaches 0, which would make the sender spin.
  EXPECT_EQ(tickPeriod(1000), 1'000'000u);
  EXPECT_EQ(tickPeriod(1'000'000'001), 1'000'000u);
  EXPECT_EQ(tickPeriod(9007199254740991), 1'000'000u);
}

TEST(TickBeat, ExtrapolatesWhilePlayingAndWrapsIntoTheLoop) {
  struct Case {
    std::string_view what;
    Playhead p;
    std::uint64_t t;
    double beat;
  };
  auto playing = [](double position, double latency) {
    Playhead p;
    p.position = position;
    p.latency = latency;
    p.tempo = 120;
    p.anchorTime = 1'000'000'000;
    p.playing = true;
    return p;
  };
  auto looped = [&](double position, double latency, bool inEffect) {
    Playhead p = playing(position, latency);
    p.looping = true;
    p.loopStart = 4;
    p.loopEnd = 8;
    p.loopInEffect = inEffect;
    return p;
  };
  Playhead idle = stopped(3);
  idle.latency = 0.5;
  const Case cases[] = {
      {"stopped: position less latency", idle, 5'000'000'000, 2.5},
      {"playing half a second at 120 bpm", playing(2, 0.5), 1'500'000'000, 2.5},
      {"before the anchor", playing(2, 0), 500'000'000, 1.0},
      {"past the loop end wraps", looped(7, 0, true), 2'500'000'000, 6.0},
      {"latency before the loop start, loop in effect", looped(4.25, 0.5, true), 1'000'000'000,
       7.75},
      {"latency before the loop start, loop not yet in effect", looped(4.25, 0.5, false),
       1'000'000'000, 4.0},
      {"playhead before the loop", looped(2, 0, false), 1'000'000'000, 2.0},
      {"playhead after the loop is not wrapped", looped(9, 0, true), 1'000'000'000, 9.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(tickBeat(c.p, c.t), c.beat);
  }
}

TEST(StreamChannel, AnIdleEngineTicksOncePerChange) {
  SocketPair pair;
  AppReader app(pair.app);
  StreamChannel channel(pair.engine);
  channel.setPlayhead(stopped(1));
  channel.start(60);
  Record first = app.nextOf(protocol::RecordKind::Tick);
  EXPECT_EQ(first.beat(), 1.0);
  EXPECT_EQ(first.flags(), 0);
  EXPECT_EQ(first.bytes.size(), 48u);

  // Re-published unchanged: no tick. The next tick is the seek's.
  channel.setPlayhead(stopped(1));
  channel.setPlayhead(stopped(1));
  channel.wake();
  channel.setPlayhead(stopped(3));
  EXPECT_EQ(app.next()->beat(), 3.0);
  channel.setPlayhead(stopped(3, 90));
  const Record tempo = *app.next();
  EXPECT_EQ(tempo.beat(), 3.0);
  EXPECT_EQ(tempo.tempo(), 90.0);
  channel.wake();
  channel.setPlayhead(stopped(5, 90));
  EXPECT_EQ(app.next()->beat(), 5.0);
}

TEST(StreamChannel, PlayingTicksUntilStoppedThenSendsOneStoppedTick) {
  SocketPair pair;
  AppReader app(pair.app);
  StreamChannel channel(pair.engine);
  channel.start(200);
  EXPECT_EQ(app.next()->beat(), 0.0);  // the first, idle tick

  Playhead play = stopped(2);
  play.playing = true;
  play.anchorTime = protocol::hostTime();
  play.generation = 4;
  channel.setPlayhead(play);
  std::int64_t lastTime = 0;
  double lastBeat = 0;
  for (int i = 0; i < 5; ++i) {
    const Record tick = app.nextOf(protocol::RecordKind::Tick);
    EXPECT_EQ(tick.flags() & 1, 1);
    EXPECT_EQ(tick.at<std::int64_t>(40), 4);
    EXPECT_GT(tick.time(), lastTime);
    EXPECT_GE(tick.beat(), lastBeat);
    EXPECT_GE(tick.beat(), 2.0);
    lastTime = tick.time();
    lastBeat = tick.beat();
  }
  channel.setPlayhead(stopped(8));
  for (;;) {
    const Record tick = app.nextOf(protocol::RecordKind::Tick);
    if ((tick.flags() & 1) == 0) {
      EXPECT_EQ(tick.beat(), 8.0);
      break;
    }
  }
  channel.setPlayhead(stopped(9));
  EXPECT_EQ(app.next()->beat(), 9.0);
}

TEST(StreamChannel, ACountInMakesTheTickEightBytesLonger) {
  SocketPair pair;
  AppReader app(pair.app);
  StreamChannel channel(pair.engine);
  Playhead p = stopped(0);
  p.recording = true;
  p.countIn = 4;
  channel.setPlayhead(p);
  channel.start(100);
  const Record tick = *app.next();
  EXPECT_EQ(tick.flags(), 2 | 4);
  ASSERT_EQ(tick.bytes.size(), 56u);
  EXPECT_EQ(tick.at<double>(48), 4.0);
}

TEST(StreamChannel, MeterCellsGiveFourValuesAndAFifthForGainReduction) {
  SocketPair pair;
  AppReader app(pair.app);
  StreamChannel channel(pair.engine);
  channel.start(100);
  app.next();
  auto reduction = std::make_shared<std::atomic<float>>(0.25f);
  std::vector<MeterCell> cells(3);
  cells[0].meter = std::make_shared<FixedMeter>(0.5f);
  cells[1].meter = std::make_shared<FixedMeter>(0.0f);
  cells[1].reduction = reduction;
  cells[2].meter = std::make_shared<FixedMeter>(0.0f);
  channel.setMeters(4, std::move(cells));
  const Record tick = *app.next();
  ASSERT_EQ(tick.count(), 13u);
  EXPECT_EQ(tick.layout(), 4);
  EXPECT_EQ(tick.bytes.size(), 48u + 13 * 4);
  EXPECT_EQ(tick.meter(0), 0.5f);
  EXPECT_EQ(tick.meter(1), 0.25f);
  EXPECT_EQ(tick.meter(8), 0.75f);  // 1 less the lowest gain factor
  // Reading the slot reset it; the signal keeps the sender ticking.
  const Record next = *app.next();
  EXPECT_EQ(next.meter(8), 0.0f);
  EXPECT_EQ(reduction->load(), 1.0f);
}

TEST(StreamChannel, APreviewSendsPlayingRecordsThenExactlyOneStoppedRecord) {
  SocketPair pair;
  AppReader app(pair.app);
  StreamChannel channel(pair.engine);
  channel.start(200);
  app.next();
  auto progress = std::make_shared<PreviewProgress>();
  progress->preview = 7;
  progress->position = 1.5f;  // clamped into 0..1
  progress->playTicket = 1;
  channel.setPreview(progress);
  channel.wake();
  Record playing = app.nextOf(protocol::RecordKind::Preview);
  ASSERT_EQ(playing.bytes.size(), 16u);
  EXPECT_EQ(playing.flags(), 1);
  EXPECT_EQ(playing.at<float>(4), 1.0f);
  EXPECT_EQ(playing.at<std::int64_t>(8), 7);

  progress->position = -1.0f;
  progress->endedPreview = 7;
  progress->endedTicket = 1;
  for (;;) {
    const Record record = app.nextOf(protocol::RecordKind::Preview);
    if (record.flags() == 0) {
      EXPECT_EQ(record.at<float>(4), 0.0f);
      EXPECT_EQ(record.at<std::int64_t>(8), 7);
      break;
    }
  }
  // Nothing more about the preview: the next record is the seek's tick.
  channel.setPlayhead(stopped(6));
  for (;;) {
    const Record record = *app.next();
    ASSERT_EQ(record.kind(), 1) << "a second stopped preview record";
    if (record.beat() == 6.0) break;
  }
}

class OneSpectrum : public StreamSpectrum {
 public:
  explicit OneSpectrum(int times) : times_(times) {}
  bool analyse(std::uint64_t& readPosition, std::vector<float>& bands) override {
    if (times_ == 0) return false;
    --times_;
    readPosition += 1024;
    bands = {0.5f, 0.25f};
    return true;
  }

 private:
  int times_;
};

TEST(StreamChannel, SendsSpectraOnlyForTapsWithNewSamples) {
  SocketPair pair;
  AppReader app(pair.app);
  StreamChannel channel(pair.engine);
  channel.start(100);
  app.next();
  channel.setSpectra(
      {{"silent", std::make_shared<OneSpectrum>(0)}, {"dev", std::make_shared<OneSpectrum>(1)}});
  channel.setPlayhead(stopped(2));
  const Record spectrum = app.nextOf(protocol::RecordKind::Spectrum);
  EXPECT_EQ(spectrum.count(), 2u);
  EXPECT_EQ(spectrum.at<double>(16), 20.0);
  EXPECT_EQ(spectrum.at<double>(24), 20000.0);
  EXPECT_EQ(spectrum.at<std::int64_t>(32), 3);
  EXPECT_EQ(spectrum.at<float>(40), 0.5f);
  EXPECT_EQ(spectrum.bytes.substr(48), "dev");
  channel.setPlayhead(stopped(3));
  for (;;) {
    const Record record = *app.next();
    ASSERT_NE(record.kind(), 3) << "a spectrum without new samples";
    if (record.beat() == 3.0) break;
  }
}

protocol::Peaks bigPeaks(std::int64_t request, std::size_t peaks) {
  protocol::Peaks p;
  p.request = request;
  p.channels = 2;
  p.sampleRate = 48000;
  p.samplesPerPeak = 1;
  p.length = static_cast<std::int64_t>(peaks);
  p.values.assign(peaks * 4, static_cast<std::int16_t>(request));
  return p;
}

TEST(StreamChannel, PeakRecordsAndTicksFromTwoThreadsArriveWhole) {
  SocketPair pair;
  pair.smallSendBuffer();
  AppReader app(pair.app, 333);  // a slow reader: small reads
  StreamChannel channel(pair.engine);
  Playhead play = stopped(0);
  play.playing = true;
  play.anchorTime = protocol::hostTime();
  channel.setPlayhead(play);
  channel.start(1000);
  constexpr int kReads = 20;
  std::thread peaks([&] {
    for (int i = 1; i <= kReads; ++i) {
      protocol::Peaks p = bigPeaks(i, 5000);
      p.last = i == kReads;
      ASSERT_TRUE(channel.send(protocol::encodeRecord(p)));
    }
  });
  int seen = 0;
  while (seen < kReads) {
    const auto record = app.next();
    ASSERT_TRUE(record.has_value());
    if (record->kind() == 1) {
      ASSERT_EQ(record->bytes.size(), 48u + 4 * record->count());
      continue;
    }
    ASSERT_EQ(record->kind(), 2);
    ++seen;
    ASSERT_EQ(record->bytes.size(), 72u + 5000 * 4 * 2);
    EXPECT_EQ(record->at<std::int64_t>(8), seen);
    EXPECT_EQ(record->at<std::int16_t>(72 + 5000 * 8 - 2), seen);
  }
  peaks.join();
  EXPECT_FALSE(channel.broken());
}

TEST(StreamChannel, AnAppThatClosesMidRecordStopsEverySender) {
  SocketPair pair;
  pair.smallSendBuffer();
  StreamChannel channel(pair.engine);
  std::thread app([&] {
    char some[100];
    ASSERT_GT(::read(pair.app, some, sizeof some), 0);
    pair.closeApp();
  });
  EXPECT_FALSE(channel.send(protocol::encodeRecord(bigPeaks(1, 200000))));
  app.join();
  EXPECT_TRUE(channel.broken());
  // The sender's first tick fails too, and it ends.
  channel.start(100);
  for (int i = 0; i < 10000 && !channel.senderEnded(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(channel.senderEnded());
  EXPECT_FALSE(channel.send(protocol::encodeRecord(protocol::Preview{})));
}

TEST(StreamChannel, StoppingReleasesAPeakJobStuckOnAnAppThatDoesNotRead) {
  SocketPair pair;
  pair.smallSendBuffer();
  StreamChannel channel(pair.engine);
  channel.start(100);
  std::optional<bool> sent;
  // The record is far larger than the socket buffer and the app never reads:
  // the job blocks until the channel stops, whenever that comes.
  std::thread job([&] { sent = channel.send(protocol::encodeRecord(bigPeaks(1, 200000))); });
  channel.stop();
  job.join();
  ASSERT_TRUE(sent.has_value());
  EXPECT_FALSE(*sent);
  EXPECT_FALSE(channel.send(protocol::encodeRecord(protocol::Preview{})));
}

}  // namespace
}  // namespace velk::engine
