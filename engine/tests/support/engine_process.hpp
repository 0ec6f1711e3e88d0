#pragma once
// Test support: runs a real engine program (or a test program built beside
// it) as a child with the descriptors the application gives it, and talks to
// it over them.
//
//   fd 3  control channel (stream socket pair): u32 little-endian length + JSON
//   fd 4  stream channel (stream socket pair): binary records
//   fd 5  crash report datagram socket
//   fd 6  consent block, when a test hands one in
//
// Every wait has a timeout so a broken engine fails a test instead of hanging
// it; no test measures time.

#include <boost/json.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/engine/shell/crash_capture.hpp"

namespace velk::engine::testing {

using namespace std::chrono_literals;

// The build folder's program `name` (velk-engine or a test program beside it).
std::string programPath(std::string_view name = "velk-engine");

struct SpawnOptions {
  std::string program = programPath();
  std::vector<std::string> args;  // after argv[0]
  bool control = true;            // fd 3
  bool stream = true;             // fd 4
  bool crash = true;              // fd 5
  int consentFd = -1;             // placed at fd 6 when not -1
  std::vector<std::pair<std::string, std::string>> setEnv;
  std::vector<std::string> unsetEnv = {"VELK_CONSENT_FD", "VELK_HIDDEN", "VELK_LOG_APPLIED"};
};

struct Exit {
  bool exited = false;  // normal exit with `code`
  int code = -1;
  int signal = 0;  // when killed by a signal
  bool timedOut = false;
};

class EngineProcess {
 public:
  explicit EngineProcess(SpawnOptions options = {});
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Control channel, application side.
  void sendFrame(std::string_view payload);
  // Sends {"type":type,"id":id, ...fields} and returns the id.
  std::int64_t send(std::string_view type, boost::json::object fields = {});
  // The next message in arrival order (already read ones first).
  std::optional<boost::json::object> next(std::chrono::milliseconds timeout = 10s);
  // The "reply" to `id`; messages that arrive before it stay queued for
  // `next` and are also recorded in `seen()`.
  std::optional<boost::json::object> reply(std::int64_t id,
                                           std::chrono::milliseconds timeout = 10s);
  // The first message of `type`, skipping others (they stay in `seen()`).
  std::optional<boost::json::object> await(std::string_view type,
                                           std::chrono::milliseconds timeout = 10s);
  // Sends and waits for the reply; the reply's "error" (null on success).
  boost::json::value call(std::string_view type, boost::json::object fields = {},
                          std::chrono::milliseconds timeout = 10s);
  // Every message read so far, in order.
  const std::vector<boost::json::object>& seen() const { return seen_; }
  // Sends "init" with protocol 5 and folders inside a fresh temporary folder.
  boost::json::value init(std::int64_t protocol = 5);
  const std::string& folder() const { return folder_; }
  void closeControl();

  // Stream channel: up to `n` bytes, waiting at most `timeout` for the first.
  std::string readStream(std::size_t n, std::chrono::milliseconds timeout = 10s);
  // Stream channel: the next whole record (its frame's payload).
  std::optional<std::string> streamRecord(std::chrono::milliseconds timeout = 10s);

  // Crash channel: one datagram, or none within the timeout.
  std::optional<std::string> datagram(std::chrono::milliseconds timeout = 10s);

  // Waits for the child to end; kills it after the timeout.
  Exit wait(std::chrono::milliseconds timeout = 20s);
  // Standard error of the child (complete once it has ended).
  std::string errors();

  int pid() const { return pid_; }
  // The app's end of the control channel, for raw writes.
  int controlFd() const { return control_; }

 private:
  bool readFrame(std::chrono::milliseconds timeout);
  std::optional<boost::json::object> take(
      const std::function<bool(const boost::json::object&)>& wanted,
      std::chrono::milliseconds timeout);

  int pid_ = -1;
  int control_ = -1;
  int stream_ = -1;
  int crash_ = -1;
  int stderr_ = -1;
  std::string errors_;
  std::string pending_;  // bytes of a partly read frame
  std::string streamPending_;
  std::deque<boost::json::object> queue_;
  std::vector<boost::json::object> seen_;
  std::int64_t nextId_ = 1;
  std::optional<Exit> exit_;
  std::string folder_;
};

// A diagnostics consent block made as the application makes it.
class ConsentBlock {
 public:
  ConsentBlock();
  ~ConsentBlock();
  ConsentBlock(const ConsentBlock&) = delete;
  ConsentBlock& operator=(const ConsentBlock&) = delete;
  void publish(std::string_view generation32);  // exactly 32 bytes
  void withdraw();
  int readOnlyFd() const { return fd_; }
  bool ok() const { return block_ != nullptr; }

 private:
  velk_consent* block_ = nullptr;
  int fd_ = -1;
};

// The first 16 bytes of an ELF file's GNU build id, as 32 hex digits, read
// from its section headers.
std::string buildIdOf(const std::string& path);

}  // namespace velk::engine::testing
