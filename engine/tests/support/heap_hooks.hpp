#pragma once
// Test support: counts the heap calls a thread makes while it asks for it, so
// that a test can show that audio-thread code neither allocates nor frees.
//
// In the sanitizer build the runtime's allocation hooks see every call. A
// program that defines VELK_HEAP_HOOKS_REPLACE_MALLOC counts without the
// sanitizer too, by replacing malloc and its kin for the whole process;
// elsewhere `hooked()` is false and such tests skip.
//
//   ASSERT_TRUE(heap::hooked());
//   heap::reset();
//   heap::count(true);
//   render();  // on this thread
//   heap::count(false);
//   EXPECT_EQ(heap::calls(), 0);

namespace velk::engine::testing::heap {

// Whether heap calls are counted in this program.
bool hooked() noexcept;

// Starts or stops counting the heap calls of the calling thread.
void count(bool on) noexcept;
// Whether the calling thread counts.
bool counting() noexcept;

// Allocations and releases counted since the last reset, on every thread.
long allocations() noexcept;
long releases() noexcept;
long calls() noexcept;
void reset() noexcept;

}  // namespace velk::engine::testing::heap
