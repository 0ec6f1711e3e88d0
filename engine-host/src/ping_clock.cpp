#include "velk/engine_host/ping_clock.hpp"

#include <cerrno>
#include <ctime>

namespace velk::engine_host::ping_clock {

void SystemPingClock::sleep(Duration d) const {
  if (d <= Duration::zero()) return;
  timespec left{static_cast<time_t>(d.count() / 1'000'000'000),
                static_cast<long>(d.count() % 1'000'000'000)};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace velk::engine_host::ping_clock
