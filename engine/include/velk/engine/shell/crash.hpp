#pragma once
// The engine's crash handler and crash labels.
//
// On a fatal signal the engine sends one crash report datagram on descriptor 5
// before the signal ends the process: the signal, the device the crashing
// thread worked in, the type of an uncaught exception that led to an abort,
// and, when the user consented to diagnostics, the diagnostics generation and
// a stack of code offsets.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velk/engine/shell/crash_capture.hpp"

namespace velk::engine::crash {

// Installs the handlers; once per process, before JUCE starts. With
// `consentRequired` no report is sent unless the user has consented.
void install(bool consentRequired);

// A device's text as a JSON string literal (quotes and escapes included).
std::string label(const juce::String& text);

// Flags the calling thread as working in a device for the scope's lifetime.
// The label must outlive the scope.
class ScopedDevice {
 public:
  explicit ScopedDevice(const std::string& label) noexcept;
  ~ScopedDevice();
  ScopedDevice(const ScopedDevice&) = delete;
  ScopedDevice& operator=(const ScopedDevice&) = delete;

 private:
  const void* previous_ = nullptr;
};

// Marks a hosted device as pending (loading, or with a reported change not
// yet settled), so a crash on the main thread outside any device can still
// name it when it is the only one.
class Pending {
 public:
  explicit Pending(std::string label);
  ~Pending();
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  void set();
  void clear();
  void report(bool onMessageThread);
  std::uint64_t reports() const;
  bool clearIf(std::uint64_t count);

 private:
  bool claim();

  std::string label_;
  std::atomic<std::int32_t> slot_{-1};
  std::atomic<std::uint64_t> reports_{0};
};

// The label of the one pending device, or none when there are none or more
// than one, or when the picture is ambiguous.
std::optional<std::string> pendingDevice();

// 6 when the consent block is mapped, else -1.
int consentFd();

// The diagnostics generation from the consent block; empty when none.
std::string generation();

// The values of one crash report.
struct Report {
  std::string_view signal = {};
  std::optional<std::string_view> device = {};  // a crash label (JSON string literal)
  std::string_view exception = {};              // escaped type name; empty when none
  std::string_view generation = {};             // empty without consent
  const velk_stack* stack = nullptr;            // captured with consent
};

constexpr std::size_t kReportSize = 4096;

// Writes the report's JSON into `buffer` without allocating; returns its length.
std::size_t buildReport(char (&buffer)[kReportSize], const Report& report) noexcept;

// The report's name of a signal number ("unknown" for others than the six).
std::string_view signalName(int signal) noexcept;

// The exception record's form of a type name: quotes and backslashes
// escaped, bytes outside 32..126 as "?", cut to fit 255 bytes.
std::size_t escapeTypeName(const char* name, char (&out)[256]) noexcept;

}  // namespace velk::engine::crash
