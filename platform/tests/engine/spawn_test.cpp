#include "velk/platform/engine/spawn.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "helpers/read_all.hpp"

namespace velk::platform::engine::sys {
namespace {

// Starts the test child, which lists its descriptors on standard output.
std::string listing_of_child(std::optional<int> consent) {
  process::Command command(VELK_TEST_CHILD);
  command.set_stdin(process::Stdio::Null)
      .set_stdout(process::Stdio::Pipe)
      .set_stderr(process::Stdio::Null);
  auto spawned = spawn(std::move(command), consent);
  EXPECT_TRUE(spawned) << spawned.error().message();
  if (!spawned) return {};
  const std::string out = testing::read_all(spawned->process.child().stdout_pipe().get());
  EXPECT_TRUE(spawned->process.child().wait());
  return out;
}

// A read-only descriptor of a small shared-memory block, like the consent
// block of the diagnostics service.
UniqueFd consent_block() {
  UniqueFd memory(::memfd_create("consent", MFD_CLOEXEC));
  EXPECT_TRUE(memory);
  EXPECT_EQ(::write(memory.get(), "consent", 7), 7);
  const std::string self = "/proc/self/fd/" + std::to_string(memory.get());
  return UniqueFd(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
}

TEST(EngineSpawn, TheEngineSeesExactlyItsDescriptors) {
  // Descriptors of the application, inheritable or not, stay behind.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  UniqueFd consent = consent_block();
  ASSERT_TRUE(consent);
  EXPECT_EQ(listing_of_child(consent.get()),
            "0 chr rw\n"
            "1 fifo wo\n"
            "2 chr rw\n"
            "3 stream rw\n"
            "4 stream rw\n"
            "5 dgram rw nonblock\n"
            "6 file ro\n"
            "env VELK_CONSENT_FD=6\n");
  ::close(leaky);
}

TEST(EngineSpawn, WithoutAConsentBlockThereIsNoDescriptorSixNorItsVariable) {
  ::setenv("VELK_CONSENT_FD", "9", 1);
  const std::string listing = listing_of_child(std::nullopt);
  ::unsetenv("VELK_CONSENT_FD");
  EXPECT_EQ(listing,
            "0 chr rw\n"
            "1 fifo wo\n"
            "2 chr rw\n"
            "3 stream rw\n"
            "4 stream rw\n"
            "5 dgram rw nonblock\n"
            "env VELK_CONSENT_FD=unset\n");
}

TEST(EngineSpawn, AFailedStartLeavesNoDescriptorBehind) {
  auto count_fds = [] {
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd) n += ::fcntl(fd, F_GETFD) >= 0;
    return n;
  };
  const int before = count_fds();
  const auto spawned = spawn(process::Command("/no/such/engine"), std::nullopt);
  ASSERT_FALSE(spawned);
  EXPECT_EQ(spawned.error().raw_os_error(), ENOENT);
  EXPECT_EQ(count_fds(), before);
  // A consent descriptor that is not open fails before anything starts.
  const auto bad_consent = spawn(process::Command("/bin/true"), 1000);
  ASSERT_FALSE(bad_consent);
  EXPECT_EQ(bad_consent.error().raw_os_error(), EBADF);
  EXPECT_EQ(count_fds(), before);
}

TEST(EngineSpawn, TheChannelsReachTheEngine) {
  // The child copies what arrives on the control channel to the stream
  // channel, as an echo.
  process::Command command("/bin/sh");
  command.args({"-c", "cat <&3 >&4"});
  auto spawned = spawn(std::move(command), std::nullopt);
  ASSERT_TRUE(spawned) << spawned.error().message();
  const std::string hello = "hello engine";
  ASSERT_TRUE(spawned->control.write_all(std::as_bytes(std::span(hello))));
  ASSERT_TRUE(spawned->control.shutdown());
  std::string got(hello.size(), '\0');
  ASSERT_TRUE(spawned->stream.read_exact(std::as_writable_bytes(std::span(got))));
  EXPECT_EQ(got, hello);
  std::byte more[1];
  EXPECT_EQ(spawned->stream.read(more).value(), 0u);
  EXPECT_EQ(spawned->process.child().wait().value(),
            (process::ProcessExit{.code = 0, .signal = {}}));
}

TEST(DupAboveChannels, GivesACloseOnExecCopyAboveSix) {
  const auto copy = dup_above_channels(0);
  ASSERT_TRUE(copy);
  EXPECT_GE(copy->get(), 7);
  EXPECT_EQ(::fcntl(copy->get(), F_GETFD), FD_CLOEXEC);
  EXPECT_EQ(dup_above_channels(1000).error().raw_os_error(), EBADF);
}

}  // namespace
}  // namespace velk::platform::engine::sys
