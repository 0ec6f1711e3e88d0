#include "velk/engine/shell/run.hpp"

#include <fcntl.h>
#include <juce_events/juce_events.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "velk/base/diagnostics.hpp"
#include "velk/engine/channels/control_channel.hpp"
#include "velk/engine/channels/stream_channel.hpp"
#include "velk/engine/session/session.hpp"
#include "velk/engine/session/test_support.hpp"
#include "velk/engine/shell/crash.hpp"

namespace velk::engine {
namespace {

constexpr const char* kEngineVersion = "0.1.0";
constexpr int kSliceMs = 50;

bool setCloseOnExec(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  return flags != -1 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != -1;
}

// Writes one whole line to standard error in one call.
void errorLine(const std::string& line) {
  const std::string text = line + "\n";
  (void)!write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

int run(int argc, char** argv, const TestSupport& support) {
  bool print = false;
  bool accessory = false;
  bool recognised = argc < 2;
  if (argc == 2) {
    if (std::strcmp(argv[1], "--print") == 0) {
      print = true;
      accessory = true;
      recognised = true;
    } else if (std::strcmp(argv[1], "--background") == 0) {
      accessory = true;
      recognised = true;
    }
    if (recognised) {
      // Lower the process before any other thread exists: Linux keeps the
      // nice value per thread and new threads inherit their creator's, so
      // this covers the whole process, the main thread included.
      setpriority(PRIO_PROCESS, 0, 10);
    }
  }
  if (argc == 5 && std::strcmp(argv[1], "scan") == 0) {
    // Plug-in scanning is its own part of the engine; this build has none.
    base::diagnostics::write_line("this engine cannot scan plug-ins.");
    return 1;
  }
  if (!recognised) {
    errorLine(std::string("Usage: ") + argv[0] +
              " [--background | --print], with the control channel on fd 3 and the stream on fd 4");
    return 2;
  }
  for (int fd : {3, 4}) {
    if (!setCloseOnExec(fd)) {
      base::diagnostics::log("fd {} is not open. The app starts the engine with fds 3 and 4.", fd);
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  crash::install(false);

  juce::ScopedJuceInitialiser_GUI juce;
  finishLaunching(accessory);
  {
    // Declared in reverse teardown order: session, then the channels.
    ControlChannel control(3);
    StreamChannel stream(4);
    Session session(control, stream, support, print);
    bool running = true;
    control.send(protocol::Hello{.protocol = kProtocolVersion, .engineVersion = kEngineVersion});
    control.start([&session](const juce::MemoryBlock& frame) { session.receive(frame); },
                  [&running] { running = false; });
    auto* messages = juce::MessageManager::getInstance();
    while (running && !session.stopped()) messages->runDispatchLoopUntil(kSliceMs);
  }
  return 0;
}

}  // namespace velk::engine
