#pragma once
// The environment of the user's login shell for child processes, above all
// its PATH: a desktop application started from the session does not see
// what the user's shell start-up files set. The login shell is asked once
// per process for a fixed list of variables; merged_environment combines
// its answer with the application's own environment.
//
// Layers: capture runs one command with a time limit and collects its
// output; run asks one shell; read_login_environment tries the shells in
// turn; login_environment caches that for the process.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/platform/process.hpp"

namespace velk::platform::shell {

// The variables taken from the login shell, in this order.
inline constexpr std::array<std::string_view, 29> kCapturedVariables = {
    "PATH",
    "ANDROID_HOME",
    "ANDROID_SDK_ROOT",
    "DBUS_SESSION_BUS_ADDRESS",
    "DISPLAY",
    "LANG",
    "LC_ALL",
    "LC_CTYPE",
    "SSH_AUTH_SOCK",
    "HOMEBREW_PREFIX",
    "HOMEBREW_CELLAR",
    "HOMEBREW_REPOSITORY",
    "XDG_CONFIG_HOME",
    "XDG_CURRENT_DESKTOP",
    "XDG_DATA_HOME",
    "XDG_RUNTIME_DIR",
    "XDG_SESSION_DESKTOP",
    "XDG_SESSION_TYPE",
    "WAYLAND_DISPLAY",
    "SSL_CERT_FILE",
    "SSL_CERT_DIR",
    "NODE_EXTRA_CA_CERTS",
    "DO_NOT_TRACK",
    "__MISE_DIFF",
    "JAVA_HOME",
    "PNPM_HOME",
    "AZURE_CONFIG_DIR",
    "GH_CONFIG_DIR",
    "GLAB_CONFIG_DIR",
};

// Why a capture failed; the numbers are the kinds' codes.
enum class CaptureFailure : std::uint8_t {
  Start = 0,     // could not be started, or gave no output pipe
  TimedOut = 1,  // killed at the deadline
  Status = 2,    // ended with a non-zero status, or waiting for it failed
  Read = 3,      // reading failed, or the output passed 1 MiB
};

inline constexpr std::size_t kCaptureLimit = 1024 * 1024;

std::string start_marker(std::string_view name);
std::string end_marker(std::string_view name);

// Runs `command` in a session of its own with "/" as its folder, no input
// and no standard error, and collects its standard output (not UTF-8 bytes
// become U+FFFD). With a marker, reading stops where it appears and the
// command only has to exit. A command that outlives the time limit is
// killed with its whole process group.
std::expected<std::string, CaptureFailure> capture(process::Command command,
                                                   std::chrono::milliseconds timeout,
                                                   std::optional<std::string_view> marker);

using Variables = std::map<std::string, std::string>;

// The script that prints every captured variable between its markers, for
// the shell at `shell_path`.
std::string login_script(std::string_view shell_path);

// Asks the shell, as an interactive login shell, for the captured
// variables; gives those reported with a non-empty value.
std::expected<Variables, CaptureFailure> run(const std::string& shell_path,
                                             std::chrono::milliseconds timeout);

// Picks the variables out of a shell's answer: only text between a
// variable's markers counts, less one line end at each side.
Variables parse_answer(std::string_view output);

// Where and how long the login environment is looked for.
struct LoginSearch {
  std::vector<std::string> candidates;
  std::chrono::milliseconds first_timeout{std::chrono::seconds(5)};
  // One candidate that timed out is given one more, longer chance.
  std::chrono::milliseconds retry_timeout{std::chrono::seconds(20)};
  // Asked for PATH (a "PATH=" line of its output) when no shell gave one.
  std::optional<process::Command> fallback;
  std::chrono::milliseconds fallback_timeout{std::chrono::seconds(2)};
};

// SHELL (when UTF-8), the account's login shell, then "/bin/bash"; trimmed,
// empty ones and repeats left out. The fallback asks the user's service
// manager for its environment.
LoginSearch default_login_search();

// Tries the candidates in turn until one gives PATH. Never fails: shells
// that cannot be run contribute nothing.
Variables read_login_environment(const LoginSearch& search);

// The login environment of this process, read on the first call.
const Variables& login_environment();

using Environment = std::vector<std::pair<std::string, std::string>>;

// The application's environment with the login shell's variables merged in,
// sorted by name, one entry per name.
Environment merge_environment(const Variables& application, const Variables& login);

// merge_environment of the current environment and login_environment().
Environment merged_environment();

}  // namespace velk::platform::shell
