// The session, through the real engine program and its control channel.

#include "velk/engine/session/session.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "support/engine_process.hpp"
#include "velk/engine/core/device_manager.hpp"
#include "velk/engine/core/engine.hpp"
#include "velk/engine/core/null_device.hpp"

namespace {

namespace fs = std::filesystem;
using velk::engine::testing::buildIdOf;
using velk::engine::testing::ConsentBlock;
using velk::engine::testing::EngineProcess;
using velk::engine::testing::programPath;
using velk::engine::testing::SpawnOptions;

boost::json::value error(std::string_view code, std::string_view message) {
  return boost::json::object{{"code", code}, {"message", message}};
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine.await("hello")); }
  EngineProcess engine;
};

TEST_F(SessionTest, AnswersNothingButInitBeforeInit) {
  EXPECT_EQ(engine.call("ping"), error("not-ready", "The engine needs init first."));
  EXPECT_EQ(engine.call("health.read", {{"epoch", 1}}),
            error("not-ready", "The engine needs init first."));
  EXPECT_EQ(engine.call("shutdown"), error("not-ready", "The engine needs init first."));
  EXPECT_TRUE(engine.init().is_null());
  EXPECT_TRUE(engine.call("ping").is_null());
}

TEST_F(SessionTest, ProtocolMismatchLeavesTheEngineUncreated) {
  EXPECT_EQ(engine.init(4), error("protocol-mismatch", "The engine uses protocol 5."));
  EXPECT_EQ(engine.call("ping"), error("not-ready", "The engine needs init first."));
  EXPECT_TRUE(engine.init(5).is_null());
  EXPECT_TRUE(fs::is_directory(fs::path(engine.folder()) / "cache" / "engine"));
  EXPECT_EQ(engine.init(5), error("bad-message", "The session has started already."));
}

TEST_F(SessionTest, InitStartsTheStreamWithATickOfTheStoppedSongStart) {
  EXPECT_FALSE(engine.streamRecord(std::chrono::milliseconds(0))) << "nothing before init";
  ASSERT_TRUE(engine.init().is_null());
  const auto record = engine.streamRecord();
  ASSERT_TRUE(record);
  ASSERT_GE(record->size(), 48u);
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>((*record)[at])) |
           static_cast<unsigned>(static_cast<unsigned char>((*record)[at + 1])) << 8;
  };
  const auto f64 = [&](std::size_t at) {
    double v;
    std::memcpy(&v, record->data() + at, 8);
    return v;
  };
  EXPECT_EQ(u16(0), 1u);  // a tick
  EXPECT_EQ(u16(2), 0u);  // neither playing nor recording
  EXPECT_EQ(f64(24), 0.0);
  EXPECT_EQ(f64(32), 120.0);
}

TEST_F(SessionTest, RefusesFoldersThatAreNotAbsolute) {
  const auto paths = error("bad-message", "cacheDir and outputDir must be absolute paths.");
  struct Case {
    std::string outputDir, cacheDir;
  };
  const Case cases[] = {{"out", "/tmp/velk-engine-cache"},
                        {"/tmp/velk-engine-out", "cache"},
                        {"", "/tmp/velk-engine-cache"},
                        {"~/out", "/tmp/velk-engine-cache"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputDir + " " + c.cacheDir);
    EXPECT_EQ(engine.call("init", {{"protocol", 5},
                                   {"outputDir", c.outputDir},
                                   {"cacheDir", c.cacheDir},
                                   {"tickRate", 30}}),
              paths);
  }
  EXPECT_EQ(engine.call("ping"), error("not-ready", "The engine needs init first."));
}

TEST_F(SessionTest, ACacheFolderThatCannotBeMadeIsRefusedWithTheSystemsReason) {
  const auto answer = engine.call(
      "init",
      {{"protocol", 5}, {"outputDir", "/tmp"}, {"cacheDir", "/dev/null/cache"}, {"tickRate", 30}});
  ASSERT_TRUE(answer.is_object());
  EXPECT_EQ(answer.at("code"), "bad-message");
  const std::string sentence(answer.at("message").as_string());
  EXPECT_EQ(sentence, "Not a directory.");
  EXPECT_TRUE(engine.init().is_null());
}

TEST_F(SessionTest, FramesThatDoNotDecodeAreAnsweredByIdOrAsAnError) {
  // A usable id gets a reply.
  engine.sendFrame(R"({"type":"nope","id":7})");
  const auto reply = engine.reply(7);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->at("error").at("code"), "bad-message");
  EXPECT_NE(std::string_view(reply->at("error").at("message").as_string()).find("nope"),
            std::string_view::npos);

  // No usable id: an "error" message without a target.
  for (const std::string frame :
       {R"({"type":"nope","id":-1})", R"({"type":"ping","id":"7"})", "{", "[1]", "\xff"}) {
    SCOPED_TRACE(frame);
    engine.sendFrame(frame);
    const auto message = engine.await("error");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->at("code"), "bad-message");
    EXPECT_FALSE(message->at("message").as_string().empty());
    EXPECT_TRUE(message->at("target").is_null());
  }
  // None of it ends the engine.
  EXPECT_TRUE(engine.init().is_null());
  EXPECT_TRUE(engine.call("ping").is_null());
}

TEST_F(SessionTest, HealthReadReportsOnlyOnTheSecondReadOfAnEpoch) {
  ASSERT_TRUE(engine.init().is_null());
  const auto first = engine.send("health.read", {{"epoch", 9}});
  ASSERT_TRUE(engine.reply(first));
  const auto second = engine.send("health.read", {{"epoch", 9}});
  ASSERT_TRUE(engine.reply(second));
  const auto zero = engine.send("health.read", {{"epoch", 0}});
  ASSERT_TRUE(engine.reply(zero));
  const auto zeroAgain = engine.send("health.read", {{"epoch", 0}});
  ASSERT_TRUE(engine.reply(zeroAgain));

  // Exactly one report, and it came before the second read's reply.
  std::vector<std::string> order;
  for (const auto& m : engine.seen()) {
    const std::string type(m.at("type").as_string());
    if (type == "reply") order.push_back("reply " + std::to_string(m.at("id").as_int64()));
    if (type == "audio.health") order.push_back("health");
  }
  const std::vector<std::string> expected = {
      "reply " + std::to_string(first), "health", "reply " + std::to_string(second),
      "reply " + std::to_string(zero), "reply " + std::to_string(zeroAgain)};
  // The replies to init and the hello are not part of this list.
  ASSERT_GE(order.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(order.end() - expected.size(), order.end()), expected);

  const auto health = engine.await("audio.health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->at("epoch"), 9);
  EXPECT_EQ(health->at("callbacks").as_array().size(), 11u);
  EXPECT_EQ(health->at("running"), false);  // no audio device is open
  EXPECT_TRUE(!health->contains("xruns") || health->at("xruns").is_null());
  EXPECT_EQ(health->at("observedMs"), 0);
  EXPECT_EQ(health->at("longestGapMs"), 0);
  EXPECT_EQ(health->at("sinceCallbackMs"), 0);
}

TEST_F(SessionTest, EveryCommandGetsExactlyOneReply) {
  ASSERT_TRUE(engine.init().is_null());
  EXPECT_TRUE(engine.call("app.active", {{"active", true}}).is_null());
  EXPECT_TRUE(engine.call("app.active", {{"active", false}}).is_null());
  EXPECT_EQ(engine.call("midi.panic"),
            error("unsupported", "This engine cannot run \"midi.panic\" yet."));
  EXPECT_TRUE(engine.call("ping").is_null());
  std::map<std::int64_t, int> replies;
  for (const auto& m : engine.seen()) {
    if (m.at("type") == "reply") ++replies[m.at("id").as_int64()];
  }
  for (const auto& [id, count] : replies) EXPECT_EQ(count, 1) << "id " << id;
  EXPECT_EQ(replies.size(), 5u);
}

TEST_F(SessionTest, ShutdownRepliesAndEndsTheProcess) {
  ASSERT_TRUE(engine.init().is_null());
  ASSERT_TRUE(engine.call("health.read", {{"epoch", 4}}).is_null());
  const auto id = engine.send("shutdown");
  // The remembered epoch gets one last report before the reply.
  const auto health = engine.next();
  ASSERT_TRUE(health);
  EXPECT_EQ(health->at("type"), "audio.health");
  const auto reply = engine.next();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->at("id"), id);
  EXPECT_TRUE(reply->at("error").is_null());
  const auto exit = engine.wait();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0);
}

// The session in this process, for what the app cannot see from outside.
class SessionInProcess : public ::testing::Test {
 protected:
  SessionInProcess() {
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, control), 0);
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stream), 0);
    folder = fs::temp_directory_path() / ("velk-session-" + std::to_string(getpid()));
  }
  ~SessionInProcess() override {
    session.reset();
    streamChannel.reset();
    controlChannel.reset();
    for (int fd : {control[0], control[1], stream[0], stream[1]}) close(fd);
    fs::remove_all(folder);
  }
  void make(velk::engine::TestSupport support) {
    controlChannel = std::make_unique<velk::engine::ControlChannel>(control[1]);
    streamChannel = std::make_unique<velk::engine::StreamChannel>(stream[1]);
    session = std::make_unique<velk::engine::Session>(*controlChannel, *streamChannel,
                                                      std::move(support), false);
  }
  void receive(std::string_view text) {
    session->receive(juce::MemoryBlock(text.data(), text.size()));
  }
  // Every message the session wrote so far.
  std::vector<boost::json::object> messages() {
    std::string bytes;
    char chunk[65536];
    while (true) {
      const ssize_t got = recv(control[0], chunk, sizeof chunk, MSG_DONTWAIT);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    std::vector<boost::json::object> out;
    while (bytes.size() >= 4) {
      std::uint32_t n;
      std::memcpy(&n, bytes.data(), 4);
      if (bytes.size() < 4 + n) break;
      out.push_back(boost::json::parse(bytes.substr(4, n)).as_object());
      bytes.erase(0, 4 + n);
    }
    return out;
  }
  void init() {
    receive(R"({"type":"init","id":1,"protocol":5,"outputDir":")" + folder.string() +
            R"(","cacheDir":")" + folder.string() + R"(","tickRate":30})");
  }

  juce::ScopedJuceInitialiser_GUI juce;
  int control[2] = {-1, -1};
  int stream[2] = {-1, -1};
  fs::path folder;
  std::unique_ptr<velk::engine::ControlChannel> controlChannel;
  std::unique_ptr<velk::engine::StreamChannel> streamChannel;
  std::unique_ptr<velk::engine::Session> session;
};

TEST_F(SessionInProcess, TheTimerStartsAtInitEveryFiftyMillisecondsWhileStopped) {
  make({});
  EXPECT_FALSE(session->isTimerRunning());
  receive(R"({"type":"ping","id":1})");
  EXPECT_FALSE(session->isTimerRunning());
  init();
  ASSERT_NE(session->engine(), nullptr);
  EXPECT_TRUE(session->isTimerRunning());
  EXPECT_EQ(session->getTimerInterval(), 50);
  receive(R"({"type":"shutdown","id":2})");
  EXPECT_TRUE(session->stopped());
  EXPECT_FALSE(session->isTimerRunning());
  session->updateTimer();
  EXPECT_FALSE(session->isTimerRunning()) << "a stopped session never ticks again";
}

TEST_F(SessionInProcess, ManualTicksNeverStartTheTimer) {
  velk::engine::TestSupport support;
  support.manualTicks = true;
  bool initCalled = false;
  support.onInit = [&](velk::engine::core::Engine& engine) {
    initCalled = true;
    EXPECT_EQ(engine.getStorage().applicationName, "velk-engine");
    EXPECT_EQ(engine.getStorage().folder.getFullPathName().toStdString(),
              (folder / "engine").string());
    EXPECT_FALSE(engine.getEngineBehaviour().isPrint);
  };
  make(std::move(support));
  init();
  EXPECT_TRUE(initCalled);
  ASSERT_NE(session->engine(), nullptr);
  EXPECT_FALSE(session->isTimerRunning());
  EXPECT_EQ(session->currentCommandId(), 1);
}

TEST_F(SessionInProcess, HealthCountsTheCyclesOfARunningDevice) {
  velk::engine::core::NullAudioIODevice::setManualMode(true);
  make({});
  init();
  ASSERT_NE(session->engine(), nullptr);
  auto& devices = session->engine()->getDeviceManager();
  devices.initialise(0, 2);
  devices.deviceManager.setCurrentAudioDeviceType("Null", true);
  auto* device = dynamic_cast<velk::engine::core::NullAudioIODevice*>(
      devices.deviceManager.getCurrentAudioDevice());
  ASSERT_NE(device, nullptr);

  receive(R"({"type":"health.read","id":2,"epoch":5})");  // baseline
  ASSERT_TRUE(device->step(3));
  receive(R"({"type":"health.read","id":3,"epoch":5})");

  std::optional<boost::json::object> health;
  for (const auto& m : messages()) {
    if (m.at("type") == "audio.health") health = m;
  }
  velk::engine::core::NullAudioIODevice::setManualMode(false);
  ASSERT_TRUE(health);
  EXPECT_EQ(health->at("running"), true);
  EXPECT_EQ(health->at("deviceCycles"), 3);
  EXPECT_EQ(health->at("missedCycles"), 0);
  EXPECT_EQ(health->at("epoch"), 5);
  // Every cycle's load was measured once the epoch registered the device.
  std::int64_t measured = 0;
  for (const auto& bin : health->at("callbacks").as_array()) measured += bin.as_int64();
  EXPECT_EQ(measured, 3);
}

TEST_F(SessionInProcess, TheAliveTokenFallsWithTheSession) {
  make({});
  const auto token = session->aliveToken();
  EXPECT_TRUE(token->load());
  session.reset();
  EXPECT_FALSE(token->load());
}

// A real engine crash, through the hooked engine.
struct Crashed {
  std::optional<boost::json::object> report;
  std::optional<std::string> second;
  int signal = 0;
};

Crashed crashAtInit(ConsentBlock* consent) {
  SpawnOptions options;
  options.program = programPath("velk_engine_hooked");
  options.setEnv = {{"VELK_TEST_CRASH_AT_INIT", "1"}};
  if (consent != nullptr) {
    options.consentFd = consent->readOnlyFd();
    options.setEnv.emplace_back("VELK_CONSENT_FD", "6");
  }
  EngineProcess engine(options);
  EXPECT_TRUE(engine.await("hello"));
  engine.send("init", {{"protocol", 5},
                       {"outputDir", "/tmp"},
                       {"cacheDir", (fs::temp_directory_path() / "velk-crash-cache").string()},
                       {"tickRate", 30}});
  Crashed out;
  out.signal = engine.wait().signal;
  if (auto text = engine.datagram(std::chrono::milliseconds(0))) {
    out.report = boost::json::parse(*text).as_object();
    out.second = engine.datagram(std::chrono::milliseconds(0));
  }
  return out;
}

TEST(EngineCrash, SendsOneReportWithGenerationAndStackUnderConsent) {
  ConsentBlock consent;
  ASSERT_TRUE(consent.ok());
  consent.publish("00112233445566778899aabbccddeeff");
  const Crashed crashed = crashAtInit(&consent);
  EXPECT_EQ(crashed.signal, SIGSEGV);
  ASSERT_TRUE(crashed.report);
  EXPECT_FALSE(crashed.second);
  const auto& r = *crashed.report;
  EXPECT_EQ(r.at("type"), "crash");
  EXPECT_EQ(r.at("signal"), "SIGSEGV");
  EXPECT_TRUE(r.at("device").is_null());
  EXPECT_EQ(r.at("generation"), "00112233445566778899aabbccddeeff");
  EXPECT_EQ(r.at("stack").at("module").as_string(), buildIdOf(programPath("velk_engine_hooked")));
  EXPECT_GE(r.at("stack").at("offsets").as_array().size(), 2u);
}

TEST(EngineCrash, WithoutConsentTheReportHasNoGenerationAndNoStack) {
  ConsentBlock consent;  // handed in, but nothing published
  ASSERT_TRUE(consent.ok());
  for (ConsentBlock* block : {&consent, static_cast<ConsentBlock*>(nullptr)}) {
    SCOPED_TRACE(block != nullptr ? "empty block" : "no block");
    const Crashed crashed = crashAtInit(block);
    EXPECT_EQ(crashed.signal, SIGSEGV);
    ASSERT_TRUE(crashed.report);
    EXPECT_FALSE(crashed.second);
    EXPECT_EQ(boost::json::serialize(*crashed.report),
              R"({"type":"crash","signal":"SIGSEGV","device":null})");
  }
}

}  // namespace
