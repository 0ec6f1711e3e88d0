#include "velk/platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

extern char** environ;

namespace velk::platform::process {

ProcessExit ProcessExit::from_wait_status(int status) noexcept {
  ProcessExit exit;
  const int low = status & 0x7f;
  if (low == 0) exit.code = (status >> 8) & 0xff;
  if (low != 0 && low != 0x7f) exit.signal = low;
  return exit;
}

Command& Command::arg(std::string value) {
  args_.push_back(std::move(value));
  return *this;
}

Command& Command::args(const std::vector<std::string>& values) {
  args_.insert(args_.end(), values.begin(), values.end());
  return *this;
}

Command& Command::env(const std::string& name, std::string value) {
  env_changes_[name] = std::move(value);
  return *this;
}

Command& Command::env_remove(const std::string& name) {
  env_changes_[name] = std::nullopt;
  return *this;
}

Command& Command::env_clear() {
  env_cleared_ = true;
  env_changes_.clear();
  return *this;
}

Command& Command::current_dir(std::string folder) {
  current_dir_ = std::move(folder);
  return *this;
}

Command& Command::set_stdin(Stdio how) {
  stdin_ = how;
  return *this;
}
Command& Command::set_stdout(Stdio how) {
  stdout_ = how;
  return *this;
}
Command& Command::set_stderr(Stdio how) {
  stderr_ = how;
  return *this;
}

Command& Command::pre_exec(PreExec step) {
  pre_exec_.push_back(std::move(step));
  return *this;
}

Command& Command::keep_fd(int fd) {
  if (fd > 2) keep_fds_.push_back(fd);
  return *this;
}

std::map<std::string, std::string> current_environment() {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    variables.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return variables;
}

std::vector<std::string> Command::environment() const {
  std::map<std::string, std::string> merged;
  if (!env_cleared_) merged = current_environment();
  for (const auto& [name, value] : env_changes_) {
    if (value) {
      merged[name] = *value;
    } else {
      merged.erase(name);
    }
  }
  std::vector<std::string> out;
  out.reserve(merged.size());
  for (const auto& [name, value] : merged) out.push_back(name + "=" + value);
  return out;
}

namespace {

// The program as exec takes it: a name without a slash is looked up in PATH.
std::expected<std::string, IoError> resolve(const std::string& program) {
  if (program.empty()) return std::unexpected(IoError::os(ENOENT));
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::unexpected(IoError::os(ENOENT));
}

struct StreamEnds {
  UniqueFd child;   // what becomes 0, 1 or 2 in the child (none: inherit)
  UniqueFd parent;  // the application's end of a pipe
};

std::expected<StreamEnds, IoError> stream_ends(Stdio how, bool child_reads) {
  StreamEnds ends;
  if (how == Stdio::Null) {
    ends.child.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!ends.child) return std::unexpected(IoError::last_os());
  } else if (how == Stdio::Pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(IoError::last_os());
    ends.child.reset(child_reads ? fds[0] : fds[1]);
    ends.parent.reset(child_reads ? fds[1] : fds[0]);
  }
  return ends;
}

// Async-signal-safe: writes the errno value for the parent and ends.
[[noreturn]] void fail_in_child(int report_fd, int error) {
  ssize_t ignored = ::write(report_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

void close_from(unsigned first, unsigned last) {
  if (first > last) return;
  if (::close_range(first, last, 0) == 0) return;
  // Kernels without close_range: close one by one up to the descriptor limit.
  const long limit = ::sysconf(_SC_OPEN_MAX);
  const unsigned end = limit > 0 && static_cast<unsigned long>(limit) - 1 < last
                           ? static_cast<unsigned>(limit - 1)
                           : last;
  for (unsigned fd = first; fd <= end; ++fd) ::close(static_cast<int>(fd));
}

}  // namespace

std::expected<Child, IoError> Command::spawn() const {
  auto path = resolve(program_);
  if (!path) return std::unexpected(path.error());

  // Everything the child needs is built before fork: the child may not
  // allocate.
  std::vector<std::string> env_entries = environment();
  std::vector<char*> envp;
  for (auto& entry : env_entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings;
  argv_strings.push_back(program_);
  argv_strings.insert(argv_strings.end(), args_.begin(), args_.end());
  std::vector<char*> argv;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  auto in = stream_ends(stdin_, true);
  if (!in) return std::unexpected(in.error());
  auto out = stream_ends(stdout_, false);
  if (!out) return std::unexpected(out.error());
  auto err = stream_ends(stderr_, false);
  if (!err) return std::unexpected(err.error());

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(IoError::last_os());
  UniqueFd report_read(report[0]);
  UniqueFd report_write(report[1]);

  std::vector<int> keep = keep_fds_;
  std::sort(keep.begin(), keep.end());
  keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
  const int report_floor = keep.empty() ? 3 : keep.back() + 1;
  const int stream_sources[3] = {in->child.get(), out->child.get(), err->child.get()};
  const char* cwd = current_dir_ ? current_dir_->c_str() : nullptr;

  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(IoError::last_os());
  if (pid == 0) {
    // The child: only async-signal-safe calls from here to exec.
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // Keep the report pipe above every number a step may place a descriptor on.
    int report_fd = ::fcntl(report_write.get(), F_DUPFD_CLOEXEC, report_floor);
    if (report_fd < 0) fail_in_child(report_write.get(), errno);
    // A source that sits on another standard number (the application had
    // closed its own) is moved out of the way before any dup2 lands on it.
    int sources[3] = {stream_sources[0], stream_sources[1], stream_sources[2]};
    for (int target = 0; target < 3; ++target) {
      if (sources[target] >= 0 && sources[target] < 3 && sources[target] != target) {
        sources[target] = ::fcntl(sources[target], F_DUPFD_CLOEXEC, 3);
        if (sources[target] < 0) fail_in_child(report_fd, errno);
      }
    }
    for (int target = 0; target < 3; ++target) {
      const int source = sources[target];
      if (source < 0) continue;
      if (source == target) {
        if (::fcntl(target, F_SETFD, 0) != 0) fail_in_child(report_fd, errno);
      } else if (::dup2(source, target) < 0) {
        fail_in_child(report_fd, errno);
      }
    }
    if (cwd && ::chdir(cwd) != 0) fail_in_child(report_fd, errno);
    for (const auto& step : pre_exec_) {
      if (const int error = step(); error != 0) fail_in_child(report_fd, error);
    }
    // Close every descriptor but 0 to 2, the kept ones and the report pipe
    // (which closes itself at exec).
    unsigned next = 3;
    auto close_below = [&](int fd) {
      if (fd >= static_cast<int>(next)) {
        close_from(next, static_cast<unsigned>(fd) - 1);
        next = static_cast<unsigned>(fd) + 1;
      }
    };
    for (int fd : keep) {
      if (fd < report_fd) close_below(fd);
    }
    close_below(report_fd);
    for (int fd : keep) {
      if (fd > report_fd) close_below(fd);
    }
    close_from(next, UINT_MAX);
    ::execve(path->c_str(), argv.data(), envp.data());
    fail_in_child(report_fd, errno);
  }

  report_write.reset();
  Child child(pid);
  child.stdin_ = std::move(in->parent);
  child.stdout_ = std::move(out->parent);
  child.stderr_ = std::move(err->parent);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    // The start failed in the child; reap it here, nothing is left running.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.exit_ = ProcessExit::from_wait_status(status);
    return std::unexpected(IoError::os(got == sizeof error ? error : EIO));
  }
  return child;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      exit_(std::move(other.exit_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    Child old(std::move(*this));
    pid_ = std::exchange(other.pid_, -1);
    exit_ = std::move(other.exit_);
    stdin_ = std::move(other.stdin_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
  }
  return *this;
}

Child::~Child() {
  if (pid_ <= 0 || exit_) return;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != 0) return;  // reaped now, or not ours
  // Still running: a waiter thread reaps it whenever it ends. It owns
  // nothing but the id, so it may outlive everything else.
  try {
    std::thread([pid = pid_] {
      int ignored = 0;
      while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the process stays a zombie until we exit.
  }
}

void Child::record(int status) noexcept { exit_ = ProcessExit::from_wait_status(status); }

std::expected<void, IoError> Child::kill() {
  if (exit_) return {};
  if (::kill(pid_, SIGKILL) != 0) return std::unexpected(IoError::last_os());
  return {};
}

std::expected<std::optional<ProcessExit>, IoError> Child::try_wait() {
  if (exit_) return exit_;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::unexpected(IoError::last_os());
  if (got == 0) return std::optional<ProcessExit>();
  record(status);
  return exit_;
}

std::expected<ProcessExit, IoError> Child::wait() {
  if (exit_) return *exit_;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::unexpected(IoError::last_os());
  record(status);
  return *exit_;
}

bool process_alive(pid_t pid) noexcept {
  if (pid <= 0) return false;
  if (::kill(pid, 0) == 0) return true;
  return errno == EPERM;
}

void keep_open_in_child(Command& command, int fd) {
  command.keep_fd(fd);
  command.pre_exec([fd] { return ::fcntl(fd, F_SETFD, 0) == 0 ? 0 : errno; });
}

}  // namespace velk::platform::process
