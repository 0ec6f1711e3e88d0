#include "velk/platform/engine/engine_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "helpers/zombies.hpp"
#include "velk/platform/engine/spawn.hpp"

namespace velk::platform::engine {
namespace {

using namespace std::chrono_literals;
using process::ProcessExit;

sys::Spawned start(std::vector<std::string> args, const std::string& program = "/bin/sh") {
  process::Command command(program);
  command.args(args);
  auto spawned = sys::spawn(std::move(command), std::nullopt);
  EXPECT_TRUE(spawned) << spawned.error().message();
  return std::move(*spawned);
}

// Polls try_wait until the process has ended.
std::optional<ProcessExit> wait_exit(EngineProcess& process) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    auto exit = process.try_wait();
    EXPECT_TRUE(exit);
    if (!exit || *exit) return exit ? *exit : std::nullopt;
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

TEST(EngineProcess, ReportsExitCodesAndSignalsAndRepeatsThem) {
  auto exited = start({"-c", "exit 3"});
  EXPECT_EQ(wait_exit(exited.process), (ProcessExit{.code = 3, .signal = {}}));
  EXPECT_EQ(exited.process.try_wait().value(), (ProcessExit{.code = 3, .signal = {}}));
  EXPECT_TRUE(exited.process.kill());  // no-op once recorded

  auto killed = start({"30"}, "/bin/sleep");
  EXPECT_EQ(killed.process.try_wait().value(), std::nullopt);
  ASSERT_TRUE(killed.process.kill());
  EXPECT_EQ(wait_exit(killed.process), (ProcessExit{.code = {}, .signal = SIGKILL}));
  EXPECT_EQ(killed.process.try_wait().value(), (ProcessExit{.code = {}, .signal = SIGKILL}));
}

TEST(EngineProcess, KillOfAnExitedButUnreapedProcessStillSucceeds) {
  auto spawned = start({"-c", "exit 0"});
  ASSERT_TRUE(testing::wait_for_state(
      static_cast<pid_t>(spawned.process.id()), [](char s) { return s == 'Z'; }, 10s));
  EXPECT_TRUE(spawned.process.kill());
  EXPECT_EQ(wait_exit(spawned.process), (ProcessExit{.code = 0, .signal = {}}));
}

TEST(EngineProcess, ADroppedProcessLeavesNoZombie) {
  pid_t pid = 0;
  {
    auto spawned = start({"30"}, "/bin/sleep");
    pid = static_cast<pid_t>(spawned.process.id());
  }
  EXPECT_TRUE(process::process_alive(pid));  // dropping does not kill
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_TRUE(testing::wait_for_state(
      pid, [](char s) { return s == 0; }, 10s))
      << "state " << testing::proc_state(pid);
}

TEST(EngineProcess, CrashReportsAreTakenWithoutWaiting) {
  auto spawned = start({"crash", R"({"type":"crash","signal":"SIGSEGV"})"}, VELK_TEST_CHILD);
  EXPECT_EQ(wait_exit(spawned.process), (ProcessExit{.code = 0, .signal = {}}));
  EXPECT_EQ(spawned.process.crash_report(), R"({"type":"crash","signal":"SIGSEGV"})");
  const auto start_time = std::chrono::steady_clock::now();
  EXPECT_EQ(spawned.process.crash_report(), std::nullopt);  // nothing waits: no blocking
  EXPECT_LT(std::chrono::steady_clock::now() - start_time, 1s);

  // A datagram longer than the limit would arrive cut: none is given.
  for (const int size : {4096, 4097, 6000}) {
    SCOPED_TRACE(size);
    auto sized = start({"crash-size", std::to_string(size)}, VELK_TEST_CHILD);
    EXPECT_EQ(wait_exit(sized.process), (ProcessExit{.code = 0, .signal = {}}));
    const auto report = sized.process.crash_report();
    if (size <= 4096) {
      ASSERT_TRUE(report);
      EXPECT_EQ(report->size(), static_cast<std::size_t>(size));
    } else {
      EXPECT_EQ(report, std::nullopt);
    }
  }
}

TEST(EngineProcess, MeasuresTheMainThread) {
  EXPECT_EQ(measure_main_thread(0), std::nullopt);
  EXPECT_EQ(measure_main_thread(-5), std::nullopt);

  auto busy = start({"-c", "while :; do :; done"});
  // A spinning thread is seen running and gains processor time.
  bool saw_running = false;
  std::uint64_t cpu = 0;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while ((!saw_running || cpu == 0) && std::chrono::steady_clock::now() < until) {
    const auto measure = busy.process.main_thread();
    ASSERT_TRUE(measure);
    saw_running = saw_running || measure->running;
    cpu = measure->cpu_ns;
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(saw_running);
  EXPECT_GT(cpu, 0u);

  // A sleeping one is seen waiting once it has started up.
  auto idle = start({"30"}, "/bin/sleep");
  bool saw_waiting = false;
  const auto idle_until = std::chrono::steady_clock::now() + 10s;
  while (!saw_waiting && std::chrono::steady_clock::now() < idle_until) {
    const auto measure = idle.process.main_thread();
    ASSERT_TRUE(measure);
    saw_waiting = !measure->running;
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(saw_waiting);

  const pid_t gone = static_cast<pid_t>(busy.process.id());
  ASSERT_TRUE(busy.process.kill());
  ASSERT_TRUE(wait_exit(busy.process));
  EXPECT_EQ(measure_main_thread(gone), std::nullopt);
  ASSERT_TRUE(idle.process.kill());
  ASSERT_TRUE(wait_exit(idle.process));
}

int nice_of(pid_t pid) {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
}
int io_class_of(pid_t pid) { return static_cast<int>(::syscall(SYS_ioprio_get, 1, pid)) >> 13; }

TEST(EngineProcess, MovesToTheBackgroundAndBack) {
  auto spawned = start({"30"}, "/bin/sleep");
  const pid_t pid = static_cast<pid_t>(spawned.process.id());
  ASSERT_TRUE(spawned.process.set_background(true));
  EXPECT_EQ(nice_of(pid), 19);
  EXPECT_EQ(io_class_of(pid), 3);                     // idle
  EXPECT_TRUE(spawned.process.set_background(true));  // again: still fine
  if (::geteuid() == 0) {
    // Raising the priority again needs the right to; root has it.
    ASSERT_TRUE(spawned.process.set_background(false));
    EXPECT_EQ(nice_of(pid), 0);
    EXPECT_EQ(io_class_of(pid), 0);
  }
  const auto refused = set_process_background(0, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), IoError::Kind::InvalidInput);
  ASSERT_TRUE(spawned.process.kill());
  ASSERT_TRUE(wait_exit(spawned.process));
  EXPECT_EQ(set_process_background(pid, true).error().raw_os_error(), ESRCH);
}

}  // namespace
}  // namespace velk::platform::engine
