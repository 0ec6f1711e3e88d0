#include "velk/engine/shell/crash.hpp"

#include <cxxabi.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <typeinfo>

namespace velk::engine::crash {
namespace {

constexpr std::size_t kLabelLimit = 3584;  // device and exception must end by here
constexpr std::size_t kSlotCount = 16;
constexpr std::size_t kSlotText = 128;
constexpr std::size_t kAltStackSize = 65536;

enum SlotIndex : std::int32_t { kNone = -1, kClaiming = -2, kOverflow = -3 };
enum SlotState : int { kFree = 0, kWriting = 1, kReady = 2 };

// Process-wide crash state; everything the signal handler touches is static.
int report_fd = -1;
const velk_consent* consent_block = nullptr;
bool consent_required = false;
pthread_t main_thread{};
bool main_thread_known = false;
alignas(16) char alternate_stack[kAltStackSize];
std::terminate_handler previous_terminate = nullptr;
bool terminate_replaced = false;

char exception_name[256];
pthread_t exception_thread{};
std::atomic<bool> exception_claimed{false};
std::atomic<bool> exception_recorded{false};

std::atomic<bool> report_sent{false};
char report_buffer[kReportSize];

// Device labels are per thread; the key is made when the program loads so a
// label can be set from any thread without a start-up race.
struct LabelKey {
  pthread_key_t key{};
  bool ok = false;
  LabelKey() { ok = pthread_key_create(&key, nullptr) == 0; }
};
LabelKey label_key;

struct Slot {
  std::atomic<int> state{kFree};
  char text[kSlotText] = {};
};
Slot slots[kSlotCount];
std::atomic<int> overflow_count{0};
std::atomic<int> unslotted_count{0};

bool on_main_thread() { return main_thread_known && pthread_equal(pthread_self(), main_thread); }

// The text of the one pending device, or null; safe in a signal handler.
const char* pending_text() {
  if (overflow_count.load(std::memory_order_acquire) > 0) return nullptr;
  if (unslotted_count.load(std::memory_order_acquire) > 0) return nullptr;
  const char* found = nullptr;
  for (auto& slot : slots) {
    const int state = slot.state.load(std::memory_order_acquire);
    if (state == kWriting) return nullptr;
    if (state != kReady) continue;
    if (found != nullptr) return nullptr;
    found = slot.text;
  }
  return found;
}

void terminate_handler() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type != nullptr && !exception_claimed.exchange(true, std::memory_order_acq_rel)) {
    escapeTypeName(type->name(), exception_name);
    exception_thread = pthread_self();
    exception_recorded.store(true, std::memory_order_release);
  }
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void signal_handler(int signal, siginfo_t*, void* context) {
  char generation_text[33];
  const bool consent = velk_consent_read(consent_block, generation_text) == 1;
  if (report_fd >= 0 && (consent || !consent_required) &&
      !report_sent.exchange(true, std::memory_order_acq_rel)) {
    Report report{.signal = signalName(signal)};
    if (label_key.ok) {
      const auto* own = static_cast<const std::string*>(pthread_getspecific(label_key.key));
      if (own != nullptr) {
        report.device = std::string_view(*own);
      } else if (on_main_thread()) {
        if (const char* pending = pending_text()) report.device = std::string_view(pending);
      }
    }
    if (signal == SIGABRT && exception_recorded.load(std::memory_order_acquire) &&
        pthread_equal(exception_thread, pthread_self())) {
      report.exception = exception_name;
    }
    velk_stack stack;
    std::memset(&stack, 0, sizeof stack);
    if (consent) {
      report.generation = generation_text;
      velk_stack_capture(context, &stack);
      report.stack = &stack;
    }
    const std::size_t length = buildReport(report_buffer, report);
    // MSG_NOSIGNAL: a closed peer must not turn the crash into a SIGPIPE.
    send(report_fd, report_buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

bool set_close_on_exec(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  return flags != -1 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != -1;
}

// Appends pieces while they fit; the report never grows past the buffer.
struct Writer {
  char* out;
  std::size_t at = 0;
  void put(std::string_view piece) {
    if (at + piece.size() > kReportSize) return;
    std::memcpy(out + at, piece.data(), piece.size());
    at += piece.size();
  }
};

}  // namespace

std::string_view signalName(int signal) noexcept {
  switch (signal) {
    case SIGILL:
      return "SIGILL";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGABRT:
      return "SIGABRT";
    case SIGFPE:
      return "SIGFPE";
    case SIGBUS:
      return "SIGBUS";
    case SIGSEGV:
      return "SIGSEGV";
    default:
      return "unknown";
  }
}

std::size_t escapeTypeName(const char* name, char (&out)[256]) noexcept {
  std::size_t at = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    const bool escaped = byte == '"' || byte == '\\';
    if (at + (escaped ? 2 : 1) > sizeof out - 1) break;
    if (escaped) out[at++] = '\\';
    out[at++] = (byte < 32 || byte > 126) ? '?' : static_cast<char>(byte);
  }
  out[at] = '\0';
  return at;
}

std::size_t buildReport(char (&buffer)[kReportSize], const Report& report) noexcept {
  Writer w{buffer};
  w.put(R"({"type":"crash","signal":")");
  w.put(report.signal);
  w.put(R"(","device":)");
  if (report.device && w.at + report.device->size() <= kLabelLimit) {
    w.put(*report.device);
  } else {
    w.put("null");
  }
  if (!report.exception.empty() && w.at + 14 + report.exception.size() + 1 <= kLabelLimit) {
    w.put(R"(,"exception":")");
    w.put(report.exception);
    w.put("\"");
  }
  if (!report.generation.empty()) {
    w.put(R"(,"generation":")");
    // The generation comes from the other program; a byte that would break
    // the JSON text is replaced rather than trusted.
    for (char c : report.generation) {
      const auto byte = static_cast<unsigned char>(c);
      const char safe = (byte < 32 || c == '"' || c == '\\') ? '?' : c;
      w.put(std::string_view(&safe, 1));
    }
    w.put("\"");
  }
  if (report.stack != nullptr && report.stack->count > 0) {
    static constexpr char kHex[] = "0123456789abcdef";
    w.put(R"(,"stack":{"module":")");
    char hex[32];
    for (std::size_t i = 0; i < 16; ++i) {
      hex[2 * i] = kHex[report.stack->module[i] >> 4];
      hex[2 * i + 1] = kHex[report.stack->module[i] & 0xF];
    }
    w.put(std::string_view(hex, sizeof hex));
    w.put(R"(","offsets":[)");
    const std::uint32_t count = report.stack->count < 24 ? report.stack->count : 24;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i > 0) w.put(",");
      char digits[10];
      std::size_t n = 0;
      std::uint32_t v = report.stack->offsets[i];
      do {
        digits[sizeof digits - 1 - n++] = static_cast<char>('0' + v % 10);
        v /= 10;
      } while (v != 0);
      w.put(std::string_view(digits + sizeof digits - n, n));
    }
    w.put("]}");
  }
  w.put("}");
  return w.at;
}

void install(bool consentRequired) {
  report_fd = set_close_on_exec(5) ? 5 : -1;
  const char* consent_fd = std::getenv("VELK_CONSENT_FD");
  if (consent_block == nullptr && consent_fd != nullptr && std::strcmp(consent_fd, "6") == 0 &&
      set_close_on_exec(6)) {
    consent_block = velk_consent_open(6);
  }
  consent_required = consentRequired;
  velk_stack_prepare();
  main_thread = pthread_self();
  main_thread_known = true;

  stack_t alternate{};
  alternate.ss_sp = alternate_stack;
  alternate.ss_size = sizeof alternate_stack;
  sigaltstack(&alternate, nullptr);

  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP}) {
    struct sigaction action {};
    action.sa_sigaction = signal_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_SIGINFO;
    sigaction(signal, &action, nullptr);
  }
  if (!terminate_replaced) {
    terminate_replaced = true;
    previous_terminate = std::set_terminate(terminate_handler);
  }
}

std::string label(const juce::String& text) {
  return juce::JSON::toString(juce::var(text), true, 15).toStdString();
}

ScopedDevice::ScopedDevice(const std::string& label) noexcept {
  if (!label_key.ok) return;
  previous_ = pthread_getspecific(label_key.key);
  pthread_setspecific(label_key.key, &label);
}

ScopedDevice::~ScopedDevice() {
  if (label_key.ok) pthread_setspecific(label_key.key, previous_);
}

Pending::Pending(std::string label) : label_(std::move(label)) {}

Pending::~Pending() {
  clear();
  const std::uint64_t before = reports_.fetch_and(~std::uint64_t{1}, std::memory_order_acq_rel);
  if ((before & 1u) != 0) unslotted_count.fetch_sub(1, std::memory_order_acq_rel);
}

bool Pending::claim() {
  std::int32_t expected = kNone;
  if (!slot_.compare_exchange_strong(expected, kClaiming, std::memory_order_acq_rel)) {
    return false;
  }
  if (label_.size() < kSlotText) {
    for (std::size_t i = 0; i < kSlotCount; ++i) {
      int free_state = kFree;
      if (!slots[i].state.compare_exchange_strong(free_state, kWriting,
                                                  std::memory_order_acq_rel)) {
        continue;
      }
      std::memcpy(slots[i].text, label_.c_str(), label_.size() + 1);
      slots[i].state.store(kReady, std::memory_order_release);
      slot_.store(static_cast<std::int32_t>(i), std::memory_order_release);
      return true;
    }
  }
  overflow_count.fetch_add(1, std::memory_order_acq_rel);
  slot_.store(kOverflow, std::memory_order_release);
  return true;
}

void Pending::set() { claim(); }

void Pending::clear() {
  std::int32_t held = slot_.load(std::memory_order_acquire);
  while (true) {
    if (held == kClaiming) {
      std::this_thread::yield();
      held = slot_.load(std::memory_order_acquire);
      continue;
    }
    if (held == kNone) return;
    if (slot_.compare_exchange_weak(held, kNone, std::memory_order_acq_rel)) break;
  }
  if (held == kOverflow) {
    overflow_count.fetch_sub(1, std::memory_order_acq_rel);
  } else {
    slots[held].state.store(kFree, std::memory_order_release);
  }
}

void Pending::report(bool onMessageThread) {
  if (onMessageThread) {
    claim();
    reports_.fetch_add(2, std::memory_order_acq_rel);
    return;
  }
  std::uint64_t before = reports_.load(std::memory_order_acquire);
  while (!reports_.compare_exchange_weak(before, (before | 1u) + 2, std::memory_order_acq_rel)) {
  }
  if ((before & 1u) == 0) unslotted_count.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t Pending::reports() const { return reports_.load(std::memory_order_acquire) / 2; }

bool Pending::clearIf(std::uint64_t count) {
  if (reports() != count) return false;
  clear();
  return true;
}

std::optional<std::string> pendingDevice() {
  if (const char* text = pending_text()) return std::string(text);
  return std::nullopt;
}

int consentFd() { return consent_block != nullptr ? 6 : -1; }

std::string generation() {
  char text[33];
  if (velk_consent_read(consent_block, text) != 1) return {};
  return text;
}

}  // namespace velk::engine::crash
