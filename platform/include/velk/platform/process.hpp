#pragma once
// Child processes: a command (program, arguments, environment, standard
// streams, steps run in the child before exec) and the started child.
//
// A started child has exactly descriptors 0 to 2 plus the ones the command
// names with keep_fd open; every other descriptor of the application is
// closed before exec, whether or not it was marked close-on-exec. A Child
// that is dropped before its process was reaped hands the process to a
// background waiter, so no zombie is left behind; dropping does not kill.
//
// Command and Child are used by one thread at a time.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velk/platform/io_error.hpp"
#include "velk/platform/unique_fd.hpp"

namespace velk::platform::process {

enum class Stdio : std::uint8_t { Inherit, Null, Pipe };

// How a process ended: the exit code when it exited, the signal number when
// a signal ended it.
struct ProcessExit {
  std::optional<int> code;
  std::optional<int> signal;

  static ProcessExit from_wait_status(int status) noexcept;
  bool success() const noexcept { return code == 0; }
  bool operator==(const ProcessExit&) const = default;
};

// A step run in the child between fork and exec. It may only make
// async-signal-safe calls (no allocation, no locks); it returns 0 or the
// errno value that makes the start fail.
using PreExec = std::function<int()>;

class Child;

class Command {
 public:
  explicit Command(std::string program) : program_(std::move(program)) {}

  Command& arg(std::string value);
  Command& args(const std::vector<std::string>& values);
  Command& env(const std::string& name, std::string value);
  Command& env_remove(const std::string& name);
  Command& env_clear();
  Command& current_dir(std::string folder);
  Command& set_stdin(Stdio how);
  Command& set_stdout(Stdio how);
  Command& set_stderr(Stdio how);
  // Runs `step` in the child, after the standard streams are in place.
  Command& pre_exec(PreExec step);
  // Leaves `fd` out of the sweep that closes the child's other descriptors;
  // a close-on-exec descriptor still needs a step that clears the flag.
  Command& keep_fd(int fd);

  const std::string& program() const { return program_; }
  const std::vector<std::string>& arguments() const { return args_; }
  // The environment the child will get, as "NAME=value" entries.
  std::vector<std::string> environment() const;

  // Starts the process. A failing start (the program missing, a pre-exec
  // step failing) is the error of the call that failed, and leaves no child.
  std::expected<Child, IoError> spawn() const;

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::map<std::string, std::optional<std::string>> env_changes_;
  bool env_cleared_ = false;
  std::optional<std::string> current_dir_;
  Stdio stdin_ = Stdio::Inherit;
  Stdio stdout_ = Stdio::Inherit;
  Stdio stderr_ = Stdio::Inherit;
  std::vector<PreExec> pre_exec_;
  std::vector<int> keep_fds_;
};

class Child {
 public:
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t id() const noexcept { return pid_; }
  // The recorded exit, once the process has been reaped.
  const std::optional<ProcessExit>& exit() const noexcept { return exit_; }

  // The application's ends of the pipes, when the streams are pipes.
  UniqueFd& stdin_pipe() noexcept { return stdin_; }
  UniqueFd& stdout_pipe() noexcept { return stdout_; }
  UniqueFd& stderr_pipe() noexcept { return stderr_; }

  // SIGKILL, unless the exit is already recorded (then nothing happens).
  std::expected<void, IoError> kill();
  // The exit when the process has ended (reaping it), nothing while it runs.
  std::expected<std::optional<ProcessExit>, IoError> try_wait();
  // Waits for the end and reaps the process.
  std::expected<ProcessExit, IoError> wait();

 private:
  friend class Command;
  explicit Child(pid_t pid) noexcept : pid_(pid) {}
  void record(int status) noexcept;

  pid_t pid_ = -1;
  std::optional<ProcessExit> exit_;
  UniqueFd stdin_;
  UniqueFd stdout_;
  UniqueFd stderr_;
};

// The application's environment now, by name (entries without a name or
// "=" are left out).
std::map<std::string, std::string> current_environment();

// Whether a process with this id exists (also one of another user).
bool process_alive(pid_t pid) noexcept;

// Makes `fd` stay open, under its own number, in the process that `command`
// starts: a step in the child clears its close-on-exec flag; when that
// fails (the descriptor is not open), the start fails with the error.
void keep_open_in_child(Command& command, int fd);

}  // namespace velk::platform::process
