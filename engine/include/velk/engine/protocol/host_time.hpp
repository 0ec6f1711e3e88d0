#pragma once
// The host clock: the raw monotonic clock of the system, in nanoseconds.
// Time stamps of stream records, meters and "timeUs" all use it.

#include <cstdint>

namespace velk::engine::protocol {

// Not adjusted by time synchronisation. Safe on every thread, the audio
// thread included (no allocation, no lock).
std::uint64_t hostTime() noexcept;

}  // namespace velk::engine::protocol
