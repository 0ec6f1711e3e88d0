// Test-only program: installs the engine's crash handler and then dies in the
// way its arguments ask, so the tests can read the report a real crash sends.
//
//   velk_engine_crash_probe <consent required: 0|1> <how>

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "velk/engine/shell/crash.hpp"

namespace crash = velk::engine::crash;

namespace {

struct ProbeFailure {};

std::atomic<bool> parked{false};

// A store to a page with no access (not to null, which the undefined
// behaviour checks would catch first).
[[gnu::noinline]] void segv() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

// A few real frames between main and the fault, for the stack walk.
[[gnu::noinline]] void inner() {
  segv();
  asm volatile("");
}
[[gnu::noinline]] void outer() {
  inner();
  asm volatile("");
}

int die(std::string_view how) {
  if (how == "segv") {
    outer();
  } else if (how == "segv-in-device") {
    static const std::string label = crash::label("Synth \"One\"");
    crash::ScopedDevice scope(label);
    outer();
  } else if (how == "nested-devices") {
    static const std::string a = crash::label("Outer");
    static const std::string b = crash::label("Inner");
    crash::ScopedDevice first(a);
    crash::ScopedDevice second(b);
    outer();
  } else if (how == "thread-device") {
    crash::Pending one(crash::label("Loading A"));
    crash::Pending two(crash::label("Loading B"));
    one.set();
    two.set();
    std::thread worker([] {
      static const std::string label = crash::label("Worker device");
      crash::ScopedDevice scope(label);
      outer();
    });
    worker.join();
  } else if (how == "pending-one") {
    crash::Pending one(crash::label("Loading A"));
    one.set();
    outer();
  } else if (how == "pending-two") {
    crash::Pending one(crash::label("Loading A"));
    crash::Pending two(crash::label("Loading B"));
    one.set();
    two.set();
    outer();
  } else if (how == "pending-unslotted") {
    crash::Pending one(crash::label("Loading A"));
    crash::Pending other(crash::label("Changed elsewhere"));
    one.set();
    std::thread([&other] { other.report(false); }).join();
    outer();
  } else if (how == "long-label") {
    static const std::string label = crash::label(juce::String::repeatedString("x", 4000));
    crash::ScopedDevice scope(label);
    outer();
  } else if (how == "exception") {
    throw ProbeFailure{};
  } else if (how == "exception-elsewhere") {
    // The thread that throws records the exception and then parks in the
    // earlier terminate handler; the main thread aborts on its own.
    std::thread([] { throw std::runtime_error("elsewhere"); }).detach();
    while (!parked.load()) std::this_thread::yield();
    std::abort();
  } else if (how == "abort") {
    std::abort();
  } else if (how == "raise-ill") {
    raise(SIGILL);
  } else if (how == "raise-trap") {
    raise(SIGTRAP);
  } else if (how == "raise-fpe") {
    raise(SIGFPE);
  } else if (how == "raise-bus") {
    raise(SIGBUS);
  }
  std::fprintf(stderr, "crash probe: unknown way to die: %.*s\n", static_cast<int>(how.size()),
               how.data());
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <consent required: 0|1> <how>\n", argv[0]);
    return 2;
  }
  const std::string_view how = argv[2];
  if (how == "exception-elsewhere") {
    // Stands in for a terminate handler that does not return at once.
    std::set_terminate([] {
      parked.store(true);
      while (true) pause();
    });
  }
  crash::install(std::strcmp(argv[1], "1") == 0);
  return die(how);
}
