// A writer killed with SIGKILL at any point of a durable replace must leave
// the target holding either the whole old content or the whole new one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <string>

#include "helpers/files.hpp"
#include "helpers/temp_dir.hpp"
#include "velk/platform/fs/query.hpp"
#include "velk/platform/fs/sys.hpp"
#include "velk/platform/fs/write.hpp"

namespace velk::platform::fs {
namespace {

// Two contents of different sizes, so a mix or a cut shows as neither.
std::string content(char fill, std::size_t size) {
  std::string s(size, fill);
  s.front() = '<';
  s.back() = '>';
  return s;
}

TEST(DurableReplace, SurvivesAWriterKilledAtRandomPoints) {
  testing::TempDir dir;
  const std::string target = dir / "doc.json";
  const std::string old_content = content('o', 48 * 1024);
  const std::string new_content = content('n', 160 * 1024);
  ASSERT_TRUE(write_through_temp(target, old_content, &sys::replace));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us(0, 3000);
  int saw_old = 0;
  int saw_new = 0;
  for (int round = 0; round < 200; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The writer: replace the file again and again, alternating contents.
      for (unsigned i = 0;; ++i) {
        if (!write_through_temp(target, i % 2 ? old_content : new_content, &sys::replace)) {
          ::_exit(3);
        }
      }
    }
    const long us = delay_us(random);
    const timespec pause{.tv_sec = 0, .tv_nsec = us * 1000};
    ::nanosleep(&pause, nullptr);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own, status " << status;

    const std::string now = testing::slurp(target);
    ASSERT_TRUE(now == old_content || now == new_content)
        << "round " << round << " after " << us << " us: " << now.size() << " bytes";
    (now == old_content ? saw_old : saw_new) += 1;
    // A killed writer may leave its temporary file behind; clear them so the
    // folder stays small.
    const auto listed = list_folder(dir.path()).value();
    for (const auto& path : listed) {
      if (path != target) ::unlink(path.c_str());
    }
  }
  // Some writers got a replace through before they died, so the kills fell
  // on every stage of the write, not only before the first one.
  EXPECT_GT(saw_new, 0);
  RecordProperty("old", saw_old);
  RecordProperty("new", saw_new);
}

}  // namespace
}  // namespace velk::platform::fs
