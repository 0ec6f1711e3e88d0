#pragma once
// Crash capture and the diagnostics consent block, shared by both programs.
//
// Everything here is C-callable and has no engine dependency, so the
// application links the same unit. `velk_stack_capture`, `velk_consent_read`
// and the application's fault handler run inside signal handlers: they
// allocate nothing and take no lock.
//
// The consent block is a 36-byte shared-memory object: a sequence counter
// (odd while the application writes) and a generation text of up to 32 bytes,
// zero padded; all zero means the user has not consented to diagnostics.

#include <cstddef>
#include <cstdint>

extern "C" {

struct velk_consent {
  std::uint32_t sequence;
  char generation[32];
};
static_assert(sizeof(velk_consent) == 36);
static_assert(offsetof(velk_consent, generation) == 4);

// A captured stack: code addresses as offsets from the main program's load
// address, innermost frame first. The caller zeroes it before a capture.
struct velk_stack {
  unsigned char module[16];  // the main program's build id (first 16 bytes), zero when it has none
  std::uint32_t count;
  std::uint32_t offsets[24];
};

// Finds the main program's executable segment and build id and creates the
// probe pipe the stack walk reads memory through. Call once per process
// before any capture. Returns 0, or -1 when the pipe could not be made.
int velk_stack_prepare(void);

// Captures the stack of the interrupted thread described by `context` (the
// third argument of an SA_SIGINFO handler), or of the caller when null.
void velk_stack_capture(void* context, velk_stack* stack);

// Installs the application's fault handler for SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT and SIGTRAP in front of the handlers already installed.
// The callback runs first; then the earlier handler (or the default action).
int velk_app_signals(void (*callback)(int signal, void* context));

// Creates the block under `name`, unlinks the name at once and returns the
// read-write mapping; `*read_only_fd` gets a read-only descriptor of the
// block for engine children. Null on failure, with nothing left behind.
velk_consent* velk_consent_create(const char* name, int* read_only_fd);

// Maps an inherited block read-only; the descriptor stays the caller's.
velk_consent* velk_consent_open(int fd);

void velk_consent_close(velk_consent* block);

// Publishes exactly 32 bytes of generation text, or no consent for null.
void velk_consent_publish(velk_consent* block, const char* generation);

// Reads the generation into a 33-byte buffer (zero terminated). Returns 1 when
// a non-empty generation was read consistently, else 0 (never waits).
int velk_consent_read(const velk_consent* block, char* buffer);
}
