#pragma once
// The constants of the engine's wire that the application and the engine
// must agree on. Both sides define their own names from these, so the two
// can never drift apart; the enumerations and their wire names are checked
// against one shared fixture by each side's tests instead.

#include <cstdint>

namespace velk::base::wire {

// The version of the control protocol: the engine's "hello" names it and
// "init" must carry the same number.
inline constexpr std::uint32_t kProtocolVersion = 5;

// The largest payload of one frame (64 MiB), on both channels and in both
// directions; a header announcing more is refused.
inline constexpr std::uint32_t kFrameLimit = 0x4000000;

// The largest whole number every reader takes exactly (2^53 - 1): a JSON
// number above it loses digits in a double.
inline constexpr std::uint64_t kMaxSafeInteger = 9007199254740991;

}  // namespace velk::base::wire
