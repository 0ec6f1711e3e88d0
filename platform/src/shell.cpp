#include "velk/platform/shell.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <set>

#include "velk/base/utf8.hpp"
#include "velk/platform/clock.hpp"

namespace velk::platform::shell {

namespace {

constexpr std::string_view kWhitespace = " \t\n\r\f\v";

std::string_view trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kWhitespace);
  return s.substr(first, last - first + 1);
}

void sleep_ms(long ms) {
  timespec left{.tv_sec = ms / 1000, .tv_nsec = (ms % 1000) * 1'000'000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Kills the command's whole process group, then the command itself in case
// it left the group, and reaps it.
void kill_child(process::Child& child) {
  ::kill(-child.id(), SIGKILL);
  if (!child.exit()) (void)child.kill();
  (void)child.wait();
}

}  // namespace

std::string start_marker(std::string_view name) {
  return fmt::format("__VELK_ENV_{}_START__", name);
}
std::string end_marker(std::string_view name) { return fmt::format("__VELK_ENV_{}_END__", name); }

std::expected<std::string, CaptureFailure> capture(process::Command command,
                                                   std::chrono::milliseconds timeout,
                                                   std::optional<std::string_view> marker) {
  // A session of its own, so a timed-out command dies with everything it
  // started.
  command.pre_exec([] {
    ::setsid();
    return 0;
  });
  command.current_dir("/")
      .set_stdin(process::Stdio::Null)
      .set_stdout(process::Stdio::Pipe)
      .set_stderr(process::Stdio::Null);
  auto started = command.spawn();
  if (!started) return std::unexpected(CaptureFailure::Start);
  process::Child child = std::move(*started);
  UniqueFd out = std::move(child.stdout_pipe());
  if (!out) {
    kill_child(child);
    return std::unexpected(CaptureFailure::Start);
  }
  const std::uint64_t deadline =
      clock::uptime_ns() + static_cast<std::uint64_t>(std::max<std::int64_t>(
                               0, std::chrono::nanoseconds(timeout).count()));
  auto ms_left = [&]() -> int {
    const std::uint64_t now = clock::uptime_ns();
    const std::uint64_t left = deadline > now ? (deadline - now) / 1'000'000 : 0;
    return static_cast<int>(std::clamp<std::uint64_t>(left, 1, INT_MAX));
  };

  std::string output;
  char buffer[8192];
  // Reading: until the end of the output or the marker.
  for (;;) {
    if (clock::uptime_ns() >= deadline) {
      kill_child(child);
      return std::unexpected(CaptureFailure::TimedOut);
    }
    pollfd p{.fd = out.get(), .events = POLLIN, .revents = 0};
    const int ready = ::poll(&p, 1, ms_left());
    if (ready < 0) {
      if (errno == EINTR) continue;
      kill_child(child);
      return std::unexpected(CaptureFailure::Read);
    }
    if (ready == 0) continue;
    const ssize_t n = ::read(out.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      kill_child(child);
      return std::unexpected(CaptureFailure::Read);
    }
    if (n == 0) break;
    const std::size_t old_size = output.size();
    output.append(buffer, static_cast<std::size_t>(n));
    if (output.size() > kCaptureLimit) {
      kill_child(child);
      return std::unexpected(CaptureFailure::Read);
    }
    if (marker) {
      const std::size_t from = old_size > marker->size() ? old_size - marker->size() : 0;
      if (output.find(*marker, from) != std::string::npos) break;
    }
  }
  // Waiting: a background process of the shell may hold the pipe open, so
  // the end of the output may never come; only the command's exit counts.
  bool draining = true;
  for (;;) {
    auto exited = child.try_wait();
    if (!exited) {
      kill_child(child);
      return std::unexpected(CaptureFailure::Status);
    }
    if (*exited) {
      out.reset();
      if (!(*exited)->success()) return std::unexpected(CaptureFailure::Status);
      return base::utf8::decode_lossy(output);
    }
    if (clock::uptime_ns() >= deadline) {
      kill_child(child);
      return std::unexpected(CaptureFailure::TimedOut);
    }
    if (draining) {
      pollfd p{.fd = out.get(), .events = POLLIN, .revents = 0};
      const int ready = ::poll(&p, 1, 10);
      if (ready > 0) {
        const ssize_t n = ::read(out.get(), buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR)) draining = false;
      } else if (ready < 0 && errno != EINTR) {
        draining = false;
      }
    } else {
      sleep_ms(10);
    }
  }
}

std::string login_script(std::string_view shell_path) {
  std::string script;
  for (const auto name : kCapturedVariables) {
    if (!script.empty()) script += "; ";
    script += fmt::format("printf '%s\\n' '{}'; printenv {} || true; printf '%s\\n' '{}'",
                          start_marker(name), name, end_marker(name));
  }
  const std::size_t slash = shell_path.rfind('/');
  std::string file = base::utf8::decode_lossy(
      slash == std::string_view::npos ? shell_path : shell_path.substr(slash + 1));
  std::transform(file.begin(), file.end(), file.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A DEBUG trap of the user's start-up files would run before each command.
  static constexpr std::string_view kTrapShells[] = {"sh", "zsh", "ksh", "bash", "ksh93"};
  if (std::find(std::begin(kTrapShells), std::end(kTrapShells), file) != std::end(kTrapShells)) {
    script = "(trap - DEBUG) 2>/dev/null && trap - DEBUG; " + script;
  }
  return script;
}

Variables parse_answer(std::string_view output) {
  Variables found;
  for (const auto name : kCapturedVariables) {
    const std::string start = start_marker(name);
    const std::size_t at = output.find(start);
    if (at == std::string_view::npos) continue;
    const std::size_t value_start = at + start.size();
    const std::size_t end = output.find(end_marker(name), value_start);
    if (end == std::string_view::npos) continue;
    std::string_view value = output.substr(value_start, end - value_start);
    if (value.starts_with("\r\n")) {
      value.remove_prefix(2);
    } else if (value.starts_with("\n")) {
      value.remove_prefix(1);
    }
    if (value.ends_with("\r\n")) {
      value.remove_suffix(2);
    } else if (value.ends_with("\n")) {
      value.remove_suffix(1);
    }
    // An unset variable and one set to the empty text look alike.
    if (!value.empty()) found.emplace(std::string(name), std::string(value));
  }
  return found;
}

std::expected<Variables, CaptureFailure> run(const std::string& shell_path,
                                             std::chrono::milliseconds timeout) {
  process::Command command(shell_path);
  command.args({"-ilc", login_script(shell_path)});
  auto output = capture(std::move(command), timeout, end_marker(kCapturedVariables.back()));
  if (!output) return std::unexpected(output.error());
  return parse_answer(*output);
}

LoginSearch default_login_search() {
  LoginSearch search;
  std::vector<std::string> raw;
  if (const char* shell = std::getenv("SHELL"); shell && base::utf8::is_valid(shell)) {
    raw.emplace_back(shell);
  }
  if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_shell) {
    raw.push_back(base::utf8::decode_lossy(account->pw_shell));
  }
  raw.emplace_back("/bin/bash");
  for (const auto& candidate : raw) {
    const std::string trimmed(trim(candidate));
    if (trimmed.empty()) continue;
    if (std::find(search.candidates.begin(), search.candidates.end(), trimmed) !=
        search.candidates.end()) {
      continue;
    }
    search.candidates.push_back(trimmed);
  }
  process::Command fallback("/usr/bin/systemctl");
  fallback.args({"--user", "show-environment"});
  search.fallback = std::move(fallback);
  return search;
}

Variables read_login_environment(const LoginSearch& search) {
  Variables result;
  bool retried = false;
  for (const auto& candidate : search.candidates) {
    auto answer = run(candidate, search.first_timeout);
    if (!answer && answer.error() == CaptureFailure::TimedOut && !retried) {
      retried = true;
      answer = run(candidate, search.retry_timeout);
    }
    if (answer) {
      for (auto& [name, value] : *answer) result[name] = std::move(value);
    }
    if (result.contains("PATH")) break;
  }
  if (!result.contains("PATH") && search.fallback) {
    auto output = capture(*search.fallback, search.fallback_timeout, std::nullopt);
    if (output) {
      std::string_view rest = *output;
      while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (line.starts_with("PATH=")) {
          const std::string_view path = trim(line.substr(5));
          if (!path.empty()) result["PATH"] = std::string(path);
          break;
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
      }
    }
  }
  return result;
}

const Variables& login_environment() {
  static const Variables read = read_login_environment(default_login_search());
  return read;
}

Environment merge_environment(const Variables& application, const Variables& login) {
  std::map<std::string, std::string> merged(application.begin(), application.end());
  auto is_set = [&](const char* name) {
    const auto it = application.find(name);
    return it != application.end() && !trim(base::utf8::decode_lossy(it->second)).empty();
  };
  const bool android_set = is_set("ANDROID_HOME") || is_set("ANDROID_SDK_ROOT");
  const bool locale_set = is_set("LANG") || is_set("LC_ALL") || is_set("LC_CTYPE");

  // PATH: the login shell's entries first, then the application's.
  std::vector<std::string> entries;
  bool any_path = false;
  for (const auto* side : {&login, &application}) {
    const auto it = side->find("PATH");
    if (it == side->end()) continue;
    any_path = true;
    const std::string text = base::utf8::decode_lossy(it->second);
    std::string_view rest = text;
    for (;;) {
      const std::size_t colon = rest.find(':');
      std::string_view entry = trim(rest.substr(0, colon));
      if (entry.size() > 1) {
        while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
      }
      if (!entry.empty() && std::find(entries.begin(), entries.end(), entry) == entries.end()) {
        entries.emplace_back(entry);
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (any_path && !entries.empty()) {
    std::string joined;
    for (const auto& entry : entries) {
      if (!joined.empty()) joined += ':';
      joined += entry;
    }
    merged["PATH"] = joined;
  }

  static const std::set<std::string_view> kAlwaysTaken = {
      "__MISE_DIFF", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
      "DBUS_SESSION_BUS_ADDRESS"};
  for (const auto& [name, value] : login) {
    if (name == "PATH") continue;
    if (name == "LANG" || name == "LC_ALL" || name == "LC_CTYPE") {
      if (!locale_set) merged[name] = value;
    } else if (name == "ANDROID_HOME" || name == "ANDROID_SDK_ROOT") {
      if (!android_set && !trim(value).empty()) merged[name] = value;
    } else if (kAlwaysTaken.contains(name)) {
      merged[name] = value;
    } else if (!is_set(name.c_str())) {
      merged[name] = value;
    }
  }
  return Environment(merged.begin(), merged.end());
}

Environment merged_environment() {
  return merge_environment(process::current_environment(), login_environment());
}

}  // namespace velk::platform::shell
