// The engine program's entry, run as a real child process.

#include "velk/engine/shell/run.hpp"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/engine_process.hpp"

namespace {

using velk::engine::testing::EngineProcess;
using velk::engine::testing::programPath;
using velk::engine::testing::SpawnOptions;

std::string lastLine(const std::string& text) {
  if (text.empty()) return {};
  const auto end = text.back() == '\n' ? text.size() - 1 : text.size();
  const auto start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1));
}

// The nice value of a running process (field 19 of /proc/<pid>/stat).
int niceOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 19; ++i) fields >> field;
  return std::stoi(field);
}

TEST(EngineEntry, GreetsWithHelloAndEndsWhenTheAppClosesTheControlChannel) {
  EngineProcess engine;
  const auto hello = engine.next();
  ASSERT_TRUE(hello);
  EXPECT_EQ(boost::json::serialize(*hello),
            R"({"type":"hello","protocol":5,"engineVersion":"0.1.0"})");
  engine.closeControl();
  const auto exit = engine.wait();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(engine.errors().find("velk-engine:"), std::string::npos) << engine.errors();
}

TEST(EngineEntry, OnlyAFramingErrorEndsTheEngineNotAMalformedCommand) {
  EngineProcess engine;
  ASSERT_TRUE(engine.await("hello"));
  engine.sendFrame("not json");
  ASSERT_TRUE(engine.await("error"));
  EXPECT_TRUE(engine.init().is_null());
  // A length header above the frame limit closes the channel.
  const char header[4] = {0x01, 0x00, 0x00, 0x04};  // 0x04000001 bytes
  ASSERT_EQ(::write(engine.controlFd(), header, 4), 4);
  const auto exit = engine.wait();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0);
}

TEST(EngineEntry, WrongArgumentsPrintTheUsageLineAndExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--verbose"},
      {"--print", "--background"},
      {"--print", "x"},
      {"a", "b"},
      {"scan", "VST3", "file"},
      {"scan", "VST3", "file", "result", "more"},
      {"scan2", "VST3", "file", "result"},
      {"--PRINT"},
  };
  const std::string path = programPath();
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front() + " ... (" + std::to_string(args.size()) + ")");
    SpawnOptions options;
    options.args = args;
    EngineProcess engine(options);
    const auto exit = engine.wait();
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 2);
    EXPECT_EQ(lastLine(engine.errors()),
              "Usage: " + path +
                  " [--background | --print], with the control channel on fd 3 and the stream on "
                  "fd 4");
    EXPECT_FALSE(engine.next(std::chrono::milliseconds(0))) << "no hello after a usage error";
  }
}

TEST(EngineEntry, ScanModeNeedsNoDescriptors) {
  SpawnOptions options;
  options.args = {"scan", "VST3", "/nowhere/plugin.vst3", "/nowhere/result.xml"};
  options.control = false;
  options.stream = false;
  options.crash = false;
  EngineProcess engine(options);
  const auto exit = engine.wait();
  EXPECT_TRUE(exit.exited);
  EXPECT_NE(exit.code, 2);
  EXPECT_EQ(engine.errors().find("is not open"), std::string::npos) << engine.errors();
  EXPECT_EQ(engine.errors().find("Usage:"), std::string::npos) << engine.errors();
}

TEST(EngineEntry, MissingDescriptorsAreNamedAndExitWithTwo) {
  struct Case {
    bool control;
    bool stream;
    std::string line;
  };
  const Case cases[] = {
      {true, false, "velk-engine: fd 4 is not open. The app starts the engine with fds 3 and 4."},
      {false, true, "velk-engine: fd 3 is not open. The app starts the engine with fds 3 and 4."},
      {false, false, "velk-engine: fd 3 is not open. The app starts the engine with fds 3 and 4."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SpawnOptions options;
    options.control = c.control;
    options.stream = c.stream;
    EngineProcess engine(options);
    const auto exit = engine.wait();
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 2);
    const std::string errors = engine.errors();
    EXPECT_EQ(lastLine(errors), c.line);
    EXPECT_EQ(errors.find("fd 4") != std::string::npos, !c.stream && c.control) << errors;
  }
}

TEST(EngineEntry, PrintAndBackgroundRunsLowerThePriorityAndStillServe) {
  for (const std::string mode : {"--print", "--background"}) {
    SCOPED_TRACE(mode);
    SpawnOptions options;
    options.args = {mode};
    EngineProcess engine(options);
    ASSERT_TRUE(engine.await("hello"));
    EXPECT_EQ(niceOf(engine.pid()), 10);
    EXPECT_TRUE(engine.init().is_null());
    EXPECT_TRUE(engine.call("ping").is_null());
    engine.closeControl();
    EXPECT_EQ(engine.wait().code, 0);
  }
  EngineProcess interactive;
  ASSERT_TRUE(interactive.await("hello"));
  EXPECT_EQ(niceOf(interactive.pid()), niceOf(getpid()));
}

TEST(EngineEntry, HiddenIsOnlyTheExactValueOne) {
  struct Case {
    const char* value;  // null: unset
    bool hidden;
  };
  const Case cases[] = {{"1", true}, {"true", false}, {"01", false}, {"", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    // The value is read once per process: ask a fresh one each time.
    const pid_t pid = fork();
    if (pid == 0) {
      if (c.value != nullptr) {
        setenv("VELK_HIDDEN", c.value, 1);
      } else {
        unsetenv("VELK_HIDDEN");
      }
      const bool first = velk::engine::hidden();
      setenv("VELK_HIDDEN", first ? "0" : "1", 1);  // later changes are not seen
      _exit(first == velk::engine::hidden() ? (first ? 11 : 10) : 12);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.hidden ? 11 : 10);
  }
}

}  // namespace
