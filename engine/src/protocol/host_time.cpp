#include "velk/engine/protocol/host_time.hpp"

#include <time.h>

namespace velk::engine::protocol {

std::uint64_t hostTime() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
         static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace velk::engine::protocol
