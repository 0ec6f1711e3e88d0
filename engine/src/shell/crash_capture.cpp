// Crash capture and the consent block. Kept free of engine and JUCE headers:
// the application links this unit too.

#include "velk/engine/shell/crash_capture.hpp"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Set once by velk_stack_prepare, read by captures in signal handlers.
struct CaptureState {
  std::uintptr_t text_start = 0;
  std::uintptr_t text_end = 0;
  std::uintptr_t load = 0;
  unsigned char module[16] = {};
  int probe_read = -1;
  int probe_write = -1;
  std::atomic<unsigned char> busy{0};
};
CaptureState capture_state;

constexpr std::size_t kMaxOffsets = 24;
constexpr int kMaxSteps = 64;
constexpr std::uintptr_t kStackWindow = 8u * 1024u * 1024u;

void read_build_id(const dl_phdr_info* info, const ElfW(Phdr) & note_header) {
  auto at = info->dlpi_addr + note_header.p_vaddr;
  const auto end = at + note_header.p_memsz;
  while (at + sizeof(ElfW(Nhdr)) <= end) {
    const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
    const auto name_at = at + sizeof(ElfW(Nhdr));
    const auto desc_at = name_at + ((note->n_namesz + 3u) & ~std::uintptr_t{3});
    const auto next = desc_at + ((note->n_descsz + 3u) & ~std::uintptr_t{3});
    if (next > end) return;
    if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
        std::memcmp(reinterpret_cast<const void*>(name_at), "GNU", 4) == 0) {
      const std::size_t n = note->n_descsz < 16 ? note->n_descsz : 16;
      std::memcpy(capture_state.module, reinterpret_cast<const void*>(desc_at), n);
      return;
    }
    at = next;
  }
}

// The first object dl_iterate_phdr reports is the main program.
int find_main_program(dl_phdr_info* info, std::size_t, void* data) {
  auto* found = static_cast<bool*>(data);
  bool have_text = false;
  bool have_id = false;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const auto& header = info->dlpi_phdr[i];
    if (!have_text && header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0) {
      capture_state.text_start = info->dlpi_addr + header.p_vaddr;
      capture_state.text_end = capture_state.text_start + header.p_memsz;
      have_text = true;
    } else if (!have_id && header.p_type == PT_NOTE) {
      read_build_id(info, header);
      for (unsigned char byte : capture_state.module) have_id = have_id || byte != 0;
    }
  }
  if (have_text) {
    // Offsets from the load bias are the program's own virtual addresses,
    // which symbolise directly against the binary with this build id.
    capture_state.load = info->dlpi_addr;
    *found = true;
  }
  return 1;  // only the first object, the main program
}

bool store_offset(velk_stack* stack, std::uintptr_t pc) {
  if (stack->count >= kMaxOffsets) return false;
  if (pc < capture_state.text_start || pc >= capture_state.text_end) return false;
  const std::uintptr_t offset = pc - capture_state.load;
  if (offset >= (std::uintptr_t{1} << 32)) return false;
  stack->offsets[stack->count++] = static_cast<std::uint32_t>(offset);
  return true;
}

// Copies 16 bytes at `address` through the probe pipe: the kernel refuses to
// read unmapped memory (EFAULT) where a plain load would fault. Raw system
// calls keep sanitiser interceptors out of the way.
bool probe(std::uintptr_t address, std::uintptr_t (&record)[2]) {
  const long written = syscall(SYS_write, capture_state.probe_write, address, 16);
  if (written <= 0) return false;
  const long got = syscall(SYS_read, capture_state.probe_read, record, 16);
  if (written == 16 && got == 16) return true;
  // A partial copy at a page edge: drain what is left so the next probe
  // does not read stale bytes.
  unsigned char scratch[16];
  while (syscall(SYS_read, capture_state.probe_read, scratch, sizeof scratch) > 0) {
  }
  return false;
}

// Application fault handler state.
void (*app_callback)(int, void*) = nullptr;
struct sigaction app_saved[NSIG];
std::atomic<unsigned char> app_once[NSIG];

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

bool saved_with_info(int signal) { return (app_saved[signal].sa_flags & SA_SIGINFO) != 0; }

bool saved_is(int signal, void (*handler)(int)) {
  return !saved_with_info(signal) && app_saved[signal].sa_handler == handler;
}

void die_by_default(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

void app_fault(int signal, siginfo_t* info, void* context) {
  if (signal <= 0 || signal >= NSIG) return;
  if (app_callback != nullptr) app_callback(signal, context);
  if (saved_is(signal, SIG_DFL)) {
    die_by_default(signal);
    return;
  }
  if ((app_saved[signal].sa_flags & SA_RESETHAND) != 0 &&
      app_once[signal].exchange(1, std::memory_order_acq_rel) != 0) {
    die_by_default(signal);
    return;
  }
  if (saved_is(signal, SIG_IGN)) return;
  if (saved_with_info(signal)) {
    app_saved[signal].sa_sigaction(signal, info, context);
  } else {
    app_saved[signal].sa_handler(signal);
  }
}

}  // namespace

extern "C" {

int velk_stack_prepare(void) {
  if (capture_state.probe_write >= 0) return 0;
  bool found = false;
  dl_iterate_phdr(find_main_program, &found);
  if (!found) return 0;
  int ends[2];
  if (pipe(ends) != 0) return -1;
  int result = 0;
  for (int fd : ends) {
    const int fd_flags = fcntl(fd, F_GETFD);
    result = fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC);
    const int status_flags = fcntl(fd, F_GETFL);
    result = fcntl(fd, F_SETFL, status_flags | O_NONBLOCK);
  }
  capture_state.probe_read = ends[0];
  capture_state.probe_write = ends[1];
  return result == -1 ? -1 : 0;
}

void velk_stack_capture(void* context, velk_stack* stack) {
  std::memcpy(stack->module, capture_state.module, sizeof stack->module);
  std::uintptr_t fp = 0;
  std::uintptr_t sp = 0;
  if (context != nullptr) {
    const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    const auto pc = static_cast<std::uintptr_t>(user->uc_mcontext.gregs[REG_RIP]);
    fp = static_cast<std::uintptr_t>(user->uc_mcontext.gregs[REG_RBP]);
    sp = static_cast<std::uintptr_t>(user->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    const auto pc = static_cast<std::uintptr_t>(user->uc_mcontext.pc);
    fp = static_cast<std::uintptr_t>(user->uc_mcontext.regs[29]);
    sp = static_cast<std::uintptr_t>(user->uc_mcontext.sp);
#else
#error "stack capture needs the program counter and frame pointer of this architecture"
#endif
    store_offset(stack, pc);
  } else {
    fp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    sp = fp;
  }
  if (capture_state.probe_write < 0) return;
  if (capture_state.busy.exchange(1, std::memory_order_acquire) != 0) return;
  const std::uintptr_t start = sp;
  for (int step = 0; step < kMaxSteps; ++step) {
    if (stack->count >= kMaxOffsets) break;
    if (fp % 8 != 0 || fp < start || fp - start > kStackWindow) break;
    std::uintptr_t record[2];
    if (!probe(fp, record)) break;
    // The record holds the caller's frame pointer and the return address;
    // one byte back lies inside the call instruction.
    store_offset(stack, record[1] - 1);
    if (record[0] <= fp) break;
    fp = record[0];
  }
  capture_state.busy.store(0, std::memory_order_release);
}

int velk_app_signals(void (*callback)(int signal, void* context)) {
  app_callback = callback;
  int result = 0;
  for (int signal : kFatalSignals) {
    result = sigaction(signal, nullptr, &app_saved[signal]);
    if (result != 0 || saved_is(signal, SIG_IGN)) continue;
    struct sigaction action {};
    action.sa_sigaction = app_fault;
    action.sa_mask = app_saved[signal].sa_mask;
    action.sa_flags =
        SA_SIGINFO | SA_ONSTACK | (app_saved[signal].sa_flags & (SA_RESTART | SA_NODEFER));
    result = sigaction(signal, &action, nullptr);
  }
  return result;
}

velk_consent* velk_consent_create(const char* name, int* read_only_fd) {
  const int write_fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (write_fd < 0) return nullptr;
  const int read_fd = shm_open(name, O_RDONLY | O_CLOEXEC, 0);
  shm_unlink(name);
  const auto fail = [&]() -> velk_consent* {
    close(write_fd);
    if (read_fd >= 0) close(read_fd);
    return nullptr;
  };
  if (read_fd < 0) return fail();
  if (ftruncate(write_fd, sizeof(velk_consent)) != 0) return fail();
  void* mapped =
      mmap(nullptr, sizeof(velk_consent), PROT_READ | PROT_WRITE, MAP_SHARED, write_fd, 0);
  if (mapped == MAP_FAILED) return fail();
  if (mlock(mapped, sizeof(velk_consent)) != 0) {
    munmap(mapped, sizeof(velk_consent));
    return fail();
  }
  close(write_fd);
  std::memset(mapped, 0, sizeof(velk_consent));
  *read_only_fd = read_fd;
  return static_cast<velk_consent*>(mapped);
}

velk_consent* velk_consent_open(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(sizeof(velk_consent))) {
    return nullptr;
  }
  void* mapped = mmap(nullptr, sizeof(velk_consent), PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return nullptr;
  if (mlock(mapped, sizeof(velk_consent)) != 0) {
    munmap(mapped, sizeof(velk_consent));
    return nullptr;
  }
  return static_cast<velk_consent*>(mapped);
}

void velk_consent_close(velk_consent* block) {
  if (block != nullptr) munmap(block, sizeof(velk_consent));
}

void velk_consent_publish(velk_consent* block, const char* generation) {
  __atomic_fetch_add(&block->sequence, 1u, __ATOMIC_SEQ_CST);
  for (std::size_t i = 0; i < sizeof block->generation; ++i) {
    __atomic_store_n(&block->generation[i], generation != nullptr ? generation[i] : '\0',
                     __ATOMIC_RELEASE);
  }
  __atomic_fetch_add(&block->sequence, 1u, __ATOMIC_SEQ_CST);
}

int velk_consent_read(const velk_consent* block, char* buffer) {
  if (block == nullptr) return 0;
  const std::uint32_t before = __atomic_load_n(&block->sequence, __ATOMIC_ACQUIRE);
  if ((before & 1u) != 0) return 0;
  for (std::size_t i = 0; i < sizeof block->generation; ++i) {
    buffer[i] = __atomic_load_n(&block->generation[i], __ATOMIC_ACQUIRE);
  }
  buffer[sizeof block->generation] = '\0';
  if (buffer[0] == '\0') return 0;
  return __atomic_load_n(&block->sequence, __ATOMIC_ACQUIRE) == before ? 1 : 0;
}

}  // extern "C"
