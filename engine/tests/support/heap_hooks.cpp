#include "support/heap_hooks.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace velk::engine::testing::heap {
namespace {

thread_local bool countingHere = false;
std::atomic<long> allocationCount{0};
std::atomic<long> releaseCount{0};

[[maybe_unused]] void noteAllocation() noexcept {
  if (countingHere) allocationCount.fetch_add(1, std::memory_order_relaxed);
}

[[maybe_unused]] void noteRelease() noexcept {
  if (countingHere) releaseCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace
}  // namespace velk::engine::testing::heap

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime calls these hooks for every allocation and release it
// serves, operator new and delete included.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
namespace {
void onMalloc(const volatile void*, std::size_t) { velk::engine::testing::heap::noteAllocation(); }
void onFree(const volatile void*) { velk::engine::testing::heap::noteRelease(); }
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}  // namespace
#elif defined(VELK_HEAP_HOOKS_REPLACE_MALLOC)
// Without the sanitizer every allocation, operator new included, reaches
// malloc: count there and forward to the C library. Releases are not seen.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* malloc(std::size_t n) {
  velk::engine::testing::heap::noteAllocation();
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t m) {
  velk::engine::testing::heap::noteAllocation();
  return __libc_calloc(n, m);
}
void* realloc(void* p, std::size_t n) {
  velk::engine::testing::heap::noteAllocation();
  return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t a, std::size_t n) {
  velk::engine::testing::heap::noteAllocation();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, std::size_t a, std::size_t n) {
  velk::engine::testing::heap::noteAllocation();
  *out = __libc_memalign(a, n);
  return *out != nullptr ? 0 : ENOMEM;
}
}
namespace {
constexpr int hooksInstalled = 1;
}  // namespace
#else
namespace {
constexpr int hooksInstalled = 0;
}  // namespace
#endif

namespace velk::engine::testing::heap {

bool hooked() noexcept { return hooksInstalled != 0; }
void count(bool on) noexcept { countingHere = on; }
bool counting() noexcept { return countingHere; }
long allocations() noexcept { return allocationCount.load(std::memory_order_relaxed); }
long releases() noexcept { return releaseCount.load(std::memory_order_relaxed); }
long calls() noexcept { return allocations() + releases(); }
void reset() noexcept {
  allocationCount.store(0, std::memory_order_relaxed);
  releaseCount.store(0, std::memory_order_relaxed);
}

}  // namespace velk::engine::testing::heap
