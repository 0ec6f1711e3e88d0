#include "velk/platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "helpers/read_all.hpp"
#include "helpers/zombies.hpp"

namespace velk::platform::process {
namespace {

using namespace std::chrono_literals;
using testing::read_all;

std::string run_for_output(Command command) {
  command.set_stdout(Stdio::Pipe);
  auto child = command.spawn();
  EXPECT_TRUE(child) << child.error().message();
  if (!child) return {};
  std::string out = read_all(child->stdout_pipe().get());
  EXPECT_TRUE(child->wait());
  return out;
}

TEST(Spawn, TheChildGetsOnlyTheStandardStreamsAndKeptDescriptors) {
  // Descriptors left open across exec by mistake must not reach the child.
  const int leaky = ::open("/dev/null", O_RDONLY);  // no close-on-exec
  ASSERT_GE(leaky, 0);
  const int kept = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(kept, 0);
  Command command(VELK_TEST_CHILD);
  command.set_stdin(Stdio::Null).set_stderr(Stdio::Null);
  keep_open_in_child(command, kept);
  const std::string out = run_for_output(std::move(command));
  EXPECT_EQ(out, "0 chr rw\n1 fifo wo\n2 chr rw\n" + std::to_string(kept) +
                     " chr ro\nenv VELK_CONSENT_FD=unset\n");
  ::close(leaky);
  ::close(kept);
}

TEST(Spawn, StandardStreamsArePlacedEvenWhenTheApplicationClosedItsOwn) {
  // Run in a child of the test, which closes its standard input and output
  // so that the new pipes take those numbers.
  const pid_t tester = ::fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    const int keep_err = ::dup(2);
    ::close(0);
    ::close(1);
    Command command("/bin/sh");
    command.args({"-c", "read line; echo \"got $line\""})
        .set_stdin(Stdio::Pipe)
        .set_stdout(Stdio::Pipe)
        .set_stderr(Stdio::Null);
    auto child = command.spawn();
    if (!child) ::_exit(10);
    if (::write(child->stdin_pipe().get(), "hi\n", 3) != 3) ::_exit(11);
    child->stdin_pipe().reset();
    const std::string out = read_all(child->stdout_pipe().get());
    ::close(keep_err);
    ::_exit(out == "got hi\n" ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(tester, &status, 0), tester);
  EXPECT_EQ(ProcessExit::from_wait_status(status), (ProcessExit{.code = 0, .signal = {}}));
}

TEST(Spawn, KeepingADescriptorThatIsNotOpenFailsTheStart) {
  Command command("/bin/true");
  const int unused = 900;
  ASSERT_EQ(::fcntl(unused, F_GETFD), -1);
  keep_open_in_child(command, unused);
  const auto child = command.spawn();
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().raw_os_error(), EBADF);
}

TEST(Spawn, AMissingProgramFailsWithTheSystemError) {
  for (const char* program : {"/no/such/program", "no-such-program-velk", ""}) {
    SCOPED_TRACE(program);
    const auto child = Command(program).spawn();
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().raw_os_error(), ENOENT);
  }
}

TEST(Spawn, SetsArgumentsEnvironmentAndFolder) {
  ::setenv("VELK_TEST_INHERITED", "from parent", 1);
  ::setenv("VELK_TEST_REMOVED", "gone", 1);
  Command command("/bin/sh");
  command
      .args({"-c",
             "printf '%s|%s|%s|%s|%s' \"$0\" \"$VELK_TEST_INHERITED\" "
             "\"${VELK_TEST_REMOVED-unset}\" \"$VELK_TEST_SET\" \"$(pwd)\"",
             "zero"})
      .env("VELK_TEST_SET", "a b")
      .env_remove("VELK_TEST_REMOVED")
      .current_dir("/");
  EXPECT_EQ(run_for_output(std::move(command)), "zero|from parent|unset|a b|/");
}

TEST(Spawn, PipesCarryStandardInputAndOutput) {
  Command command("/bin/cat");
  command.set_stdin(Stdio::Pipe).set_stdout(Stdio::Pipe);
  auto child = command.spawn();
  ASSERT_TRUE(child);
  ASSERT_EQ(::write(child->stdin_pipe().get(), "hello", 5), 5);
  child->stdin_pipe().reset();
  EXPECT_EQ(read_all(child->stdout_pipe().get()), "hello");
  const auto exit = child->wait();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->success());
}

TEST(Child, ReportsTheExitCodeOrSignalAndRepeatsIt) {
  struct Case {
    const char* script;
    ProcessExit expected;
  };
  const Case cases[] = {
      {"exit 3", {.code = 3, .signal = std::nullopt}},
      {"exit 0", {.code = 0, .signal = std::nullopt}},
      {"kill -9 $$", {.code = std::nullopt, .signal = 9}},
      {"kill -TERM $$", {.code = std::nullopt, .signal = SIGTERM}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto child = Command("/bin/sh").args({"-c", c.script}).spawn();
    ASSERT_TRUE(child);
    std::optional<ProcessExit> exit;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!exit && std::chrono::steady_clock::now() < until) {
      auto polled = child->try_wait();
      ASSERT_TRUE(polled);
      exit = *polled;
      if (!exit) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, c.expected);
    EXPECT_EQ(child->try_wait().value(), c.expected);
    EXPECT_EQ(child->wait().value(), c.expected);
    EXPECT_TRUE(child->kill());  // a recorded exit makes kill a no-op
  }
}

TEST(Child, KillEndsARunningChild) {
  auto child = Command("/bin/sleep").arg("30").spawn();
  ASSERT_TRUE(child);
  EXPECT_EQ(child->try_wait().value(), std::nullopt);
  ASSERT_TRUE(child->kill());
  EXPECT_EQ(child->wait().value(), (ProcessExit{.code = std::nullopt, .signal = SIGKILL}));
}

TEST(Child, ADroppedHandleLeavesNoZombie) {
  // Dropped while running: the process goes on, and is reaped when it ends.
  pid_t running = 0;
  {
    auto child = Command("/bin/sleep").arg("30").spawn();
    ASSERT_TRUE(child);
    running = child->id();
  }
  // Dropping neither killed it nor left it unwaited.
  EXPECT_TRUE(process_alive(running));
  EXPECT_NE(testing::proc_state(running), 'Z');
  ASSERT_EQ(::kill(running, SIGKILL), 0);
  EXPECT_TRUE(testing::wait_for_state(
      running, [](char s) { return s == 0; }, 10s))
      << "state " << testing::proc_state(running);

  // Dropped after the end but before anyone waited.
  pid_t ended = 0;
  {
    auto child = Command("/bin/true").spawn();
    ASSERT_TRUE(child);
    ended = child->id();
    ASSERT_TRUE(testing::wait_for_state(
        ended, [](char s) { return s == 'Z'; }, 10s));
  }
  EXPECT_EQ(testing::proc_state(ended), 0);
}

TEST(ProcessAlive, TellsLiveProcessesFromGoneOnes) {
  EXPECT_FALSE(process_alive(0));
  EXPECT_FALSE(process_alive(-1));
  EXPECT_TRUE(process_alive(::getpid()));
  EXPECT_TRUE(process_alive(1));
  auto child = Command("/bin/true").spawn();
  ASSERT_TRUE(child);
  const pid_t pid = child->id();
  ASSERT_TRUE(child->wait());
  EXPECT_FALSE(process_alive(pid));
}

TEST(ProcessExit, DecodesWaitStatuses) {
  EXPECT_EQ(ProcessExit::from_wait_status(3 << 8),
            (ProcessExit{.code = 3, .signal = std::nullopt}));
  EXPECT_EQ(ProcessExit::from_wait_status(9), (ProcessExit{.code = std::nullopt, .signal = 9}));
  // A stopped child's status (low bits 127) is neither.
  EXPECT_EQ(ProcessExit::from_wait_status((19 << 8) | 0x7f),
            (ProcessExit{.code = std::nullopt, .signal = std::nullopt}));
}

}  // namespace
}  // namespace velk::platform::process
