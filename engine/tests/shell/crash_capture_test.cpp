#include "velk/engine/shell/crash_capture.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/engine_process.hpp"

namespace {

using velk::engine::testing::buildIdOf;

std::string gen32(char fill) { return std::string(32, fill); }

TEST(ConsentBlock, StartsWithoutConsentAndReadsWhatIsPublished) {
  int fd = -1;
  velk_consent* block = velk_consent_create("/velk-capture-test-a", &fd);
  ASSERT_NE(block, nullptr);
  ASSERT_GE(fd, 0);
  char text[33];
  EXPECT_EQ(velk_consent_read(block, text), 0);

  const std::string g = "0123456789abcdef0123456789abcdef";
  velk_consent_publish(block, g.data());
  ASSERT_EQ(velk_consent_read(block, text), 1);
  EXPECT_EQ(std::string(text), g);
  EXPECT_EQ(block->sequence, 2u);

  // A reader maps the inherited read-only descriptor and sees the same.
  velk_consent* reader = velk_consent_open(fd);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(velk_consent_read(reader, text), 1);
  EXPECT_EQ(std::string(text), g);

  velk_consent_publish(block, nullptr);
  EXPECT_EQ(velk_consent_read(reader, text), 0);
  velk_consent_publish(block, gen32('z').data());
  ASSERT_EQ(velk_consent_read(reader, text), 1);
  EXPECT_EQ(std::string(text), gen32('z'));

  velk_consent_close(reader);
  velk_consent_close(block);
  close(fd);
}

TEST(ConsentBlock, NameIsGoneAfterCreateAndTheReadOnlyMappingCannotBeWritten) {
  int fd = -1;
  velk_consent* block = velk_consent_create("/velk-capture-test-b", &fd);
  ASSERT_NE(block, nullptr);
  EXPECT_LT(shm_open("/velk-capture-test-b", O_RDONLY, 0), 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  // A second create under the same name works: the first left no name behind.
  int fd2 = -1;
  velk_consent* again = velk_consent_create("/velk-capture-test-b", &fd2);
  ASSERT_NE(again, nullptr);
  velk_consent_close(again);
  close(fd2);
  velk_consent_close(block);
  close(fd);
}

TEST(ConsentBlock, CreateFailsWhenTheNameExists) {
  const char* name = "/velk-capture-test-c";
  const int taken = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(taken, 0);
  int fd = -7;
  EXPECT_EQ(velk_consent_create(name, &fd), nullptr);
  EXPECT_EQ(fd, -7);
  shm_unlink(name);
  close(taken);
}

TEST(ConsentBlock, ReadsAsNoConsentWhenOddTornEmptyOrMissing) {
  velk_consent block{};
  char text[33];
  EXPECT_EQ(velk_consent_read(nullptr, text), 0);

  std::memcpy(block.generation, gen32('a').data(), 32);
  block.sequence = 3;  // a write in progress
  EXPECT_EQ(velk_consent_read(&block, text), 0);

  block.sequence = 4;
  EXPECT_EQ(velk_consent_read(&block, text), 1);

  block.generation[0] = '\0';  // an empty generation, even counter
  EXPECT_EQ(velk_consent_read(&block, text), 0);
}

TEST(ConsentBlock, OpenRefusesObjectsSmallerThanTheBlock) {
  const int fd = memfd_create("small", 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 35), 0);
  EXPECT_EQ(velk_consent_open(fd), nullptr);
  ASSERT_EQ(ftruncate(fd, 36), 0);
  velk_consent* block = velk_consent_open(fd);
  EXPECT_NE(block, nullptr);
  velk_consent_close(block);
  EXPECT_EQ(velk_consent_open(-1), nullptr);
  close(fd);
}

// Stack capture --------------------------------------------------------------

struct MainProgram {
  std::uintptr_t load = 0;
  std::uintptr_t text_start = 0;
  std::uintptr_t text_end = 0;
};

MainProgram mainProgram() {
  MainProgram out;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* p = static_cast<MainProgram*>(data);
        p->load = info->dlpi_addr;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& h = info->dlpi_phdr[i];
          if (h.p_type == PT_LOAD && (h.p_flags & PF_X) && p->text_start == 0) {
            p->text_start = info->dlpi_addr + h.p_vaddr;
            p->text_end = p->text_start + h.p_memsz;
          }
        }
        return 1;
      },
      &out);
  return out;
}

std::string hex(const unsigned char (&module)[16]) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : module) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

velk_stack captured;

[[gnu::noinline]] void level3() {
  velk_stack_capture(nullptr, &captured);
  asm volatile("");
}
[[gnu::noinline]] void level2() {
  level3();
  asm volatile("");
}
[[gnu::noinline]] void level1() {
  level2();
  asm volatile("");
}

bool within(std::uint32_t offset, void (*fn)(), const MainProgram& p) {
  const auto start = reinterpret_cast<std::uintptr_t>(fn) - p.load;
  return offset >= start && offset < start + 512;
}

TEST(StackCapture, WalksTheCallersFramesInnermostFirstWithTheBuildId) {
  ASSERT_EQ(velk_stack_prepare(), 0);
  const MainProgram p = mainProgram();
  std::memset(&captured, 0, sizeof captured);
  level1();
  EXPECT_EQ(hex(captured.module), buildIdOf("/proc/self/exe"));
  ASSERT_GE(captured.count, 3u);
  EXPECT_TRUE(within(captured.offsets[0], level3, p)) << captured.offsets[0];
  EXPECT_TRUE(within(captured.offsets[1], level2, p)) << captured.offsets[1];
  EXPECT_TRUE(within(captured.offsets[2], level1, p)) << captured.offsets[2];
}

// A fake stack of frame records for walks with a hand-made context.
struct FakeStack {
  std::vector<std::uintptr_t> words = std::vector<std::uintptr_t>(4096, 0);
  std::uintptr_t at(std::size_t i) { return reinterpret_cast<std::uintptr_t>(&words[i]); }
  // Frame i lives at word 2*i: {caller frame, return address}.
  void frame(std::size_t i, std::uintptr_t caller, std::uintptr_t ret) {
    words[2 * i] = caller;
    words[2 * i + 1] = ret;
  }
};

ucontext_t contextAt(std::uintptr_t pc, std::uintptr_t fp, std::uintptr_t sp) {
  ucontext_t context{};
  context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(pc);
  context.uc_mcontext.gregs[REG_RBP] = static_cast<greg_t>(fp);
  context.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(sp);
  return context;
}

TEST(StackCapture, SkipsFramesOutsideTheProgramAndStopsOnLoopsAndDownwardChains) {
  ASSERT_EQ(velk_stack_prepare(), 0);
  const MainProgram p = mainProgram();
  const std::uintptr_t text = p.text_start + 16;
  const std::uintptr_t outside = reinterpret_cast<std::uintptr_t>(&strlen);  // libc
  ASSERT_TRUE(outside < p.text_start || outside >= p.text_end);

  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::uintptr_t>> chain;  // next frame index, return
    std::uint32_t expected;                                     // offsets, pc included
  };
  // Frame indices: a chain whose next index equals or goes below the current
  // one loops back or goes downward.
  const std::vector<Case> cases = {
      {"upward through foreign frames",
       {{1, outside}, {2, text + 1}, {3, outside}, {3, text + 1}},
       3},
      {"loops back", {{1, text + 1}, {1, text + 1}, {2, text + 1}}, 3},
      {"goes downward", {{2, text + 1}, {0, text + 1}, {0, text + 1}}, 3},
      {"every frame foreign", {{1, outside}, {2, outside}, {2, outside}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStack s;
    for (std::size_t i = 0; i < c.chain.size(); ++i) {
      s.frame(i, s.at(2 * c.chain[i].first), c.chain[i].second);
    }
    ucontext_t context = contextAt(text, s.at(0), s.at(0));
    velk_stack out{};
    velk_stack_capture(&context, &out);
    EXPECT_EQ(out.count, c.expected);
    EXPECT_EQ(out.offsets[0], text - p.load);
    for (std::uint32_t i = 1; i < out.count; ++i) EXPECT_EQ(out.offsets[i], text - p.load);
  }
}

TEST(StackCapture, StopsAtTwentyFourOffsetsAndAfterSixtyFourSteps) {
  ASSERT_EQ(velk_stack_prepare(), 0);
  const MainProgram p = mainProgram();
  const std::uintptr_t text = p.text_start + 16;
  const std::uintptr_t outside = reinterpret_cast<std::uintptr_t>(&strlen);
  {
    FakeStack s;
    for (std::size_t i = 0; i < 100; ++i) s.frame(i, s.at(2 * (i + 1)), text + 1 + i);
    ucontext_t context = contextAt(0, s.at(0), s.at(0));  // pc 0 is stored nowhere
    velk_stack out{};
    velk_stack_capture(&context, &out);
    EXPECT_EQ(out.count, 24u);
    EXPECT_EQ(out.offsets[23], text + 23 - p.load);
  }
  {
    // 64 foreign frames, then program frames that the walk never reaches.
    FakeStack s;
    for (std::size_t i = 0; i < 100; ++i)
      s.frame(i, s.at(2 * (i + 1)), i < 64 ? outside : text + 1);
    ucontext_t context = contextAt(0, s.at(0), s.at(0));
    velk_stack out{};
    velk_stack_capture(&context, &out);
    EXPECT_EQ(out.count, 0u);
    // One fewer foreign frame and the 64th step stores the program frame.
    s.frame(63, s.at(2 * 64), text + 1);
    velk_stack_capture(&context, &out);
    EXPECT_EQ(out.count, 1u);
  }
}

TEST(StackCapture, EndsOnMisalignedOutOfWindowAndUnreadableFrames) {
  ASSERT_EQ(velk_stack_prepare(), 0);
  const MainProgram p = mainProgram();
  const std::uintptr_t text = p.text_start + 16;
  const long page = sysconf(_SC_PAGESIZE);
  // Two pages; the second unreadable. The chain leads into it.
  auto* region = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(region, MAP_FAILED);
  ASSERT_EQ(mprotect(region + page, page, PROT_NONE), 0);
  auto* words = reinterpret_cast<std::uintptr_t*>(region);
  const auto base = reinterpret_cast<std::uintptr_t>(region);

  struct Case {
    const char* name;
    std::uintptr_t next;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"into unreadable memory", base + page + 64, 1},
      {"misaligned", base + 68, 1},
      {"beyond 8 MiB above the stack pointer", base + 9 * 1024 * 1024, 1},
      {"half readable at a page edge", base + page - 8, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    words[0] = c.next;
    words[1] = text + 1;
    ucontext_t context = contextAt(0, base, base);
    velk_stack out{};
    velk_stack_capture(&context, &out);
    EXPECT_EQ(out.count, c.expected);
  }
  // The probe pipe is left clean: a normal walk afterwards still works.
  words[0] = base + 16;
  words[1] = text + 1;
  words[2] = base + 16;
  words[3] = text + 2;
  ucontext_t context = contextAt(0, base, base);
  velk_stack out{};
  velk_stack_capture(&context, &out);
  EXPECT_EQ(out.count, 2u);
  EXPECT_EQ(out.offsets[1], text + 1 - p.load);
  munmap(region, 2 * page);
}

// Application signal chaining: each case runs in a child process.

int childStatus(void (*body)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

volatile sig_atomic_t callback_ran = 0;

int callback_pipe = -1;

TEST(AppSignals, DefaultActionEndsTheProcessWithTheSignalAfterTheCallback) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  callback_pipe = ends[1];
  const int status = childStatus([] {
    signal(SIGFPE, SIG_DFL);
    velk_app_signals([](int signal, void*) {
      const char byte = static_cast<char>(signal);
      (void)!write(callback_pipe, &byte, 1);
    });
    raise(SIGFPE);
    _exit(9);
  });
  close(ends[1]);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGFPE);
  char seen = 0;
  EXPECT_EQ(read(ends[0], &seen, 1), 1);
  EXPECT_EQ(seen, SIGFPE);
  close(ends[0]);
}

TEST(AppSignals, IgnoredSignalsAreLeftAloneAndEarlierHandlersChained) {
  const int status = childStatus([] {
    signal(SIGTRAP, SIG_IGN);
    struct sigaction earlier {};
    earlier.sa_handler = [](int) { _exit(callback_ran == 1 ? 42 : 43); };
    sigaction(SIGBUS, &earlier, nullptr);
    velk_app_signals([](int, void*) { callback_ran = callback_ran + 1; });
    raise(SIGTRAP);  // still ignored: no callback
    if (callback_ran != 0) _exit(44);
    raise(SIGBUS);
    _exit(45);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

TEST(AppSignals, ResetHandlersAreChainedOnceThenTheDefaultEndsTheProcess) {
  const int status = childStatus([] {
    struct sigaction earlier {};
    earlier.sa_handler = [](int) { callback_ran = callback_ran + 10; };
    earlier.sa_flags = SA_RESETHAND;
    sigaction(SIGILL, &earlier, nullptr);
    velk_app_signals([](int, void*) { callback_ran = callback_ran + 1; });
    raise(SIGILL);
    if (callback_ran != 11) _exit(46);
    raise(SIGILL);
    _exit(47);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGILL);
}

}  // namespace
