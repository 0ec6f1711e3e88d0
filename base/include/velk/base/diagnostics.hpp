#pragma once
// Diagnostics lines on standard error. Every line carries the program's
// prefix ("velk: " in the application, "velk-engine: " in the engine) and is
// written with one write call, so lines from different threads never mix.

#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace velk::base::diagnostics {

enum class Program : unsigned char { App, Engine };

// Chooses the prefix; call once at program start (the default is the app's).
void set_program(Program program) noexcept;
std::string_view prefix() noexcept;

// Sends lines to another descriptor (standard error by default); for tests.
void set_fd(int fd) noexcept;

// Writes prefix + line + newline. A newline inside `line` is kept.
void write_line(std::string_view line) noexcept;

template <class... Args>
void log(fmt::format_string<Args...> format, Args&&... args) noexcept {
  try {
    write_line(fmt::format(format, std::forward<Args>(args)...));
  } catch (...) {
    write_line("a diagnostics line could not be formatted");
  }
}

}  // namespace velk::base::diagnostics
