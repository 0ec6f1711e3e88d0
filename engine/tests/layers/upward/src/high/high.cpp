#include "velk/fixture/high/high.hpp"

#include "velk/fixture/low/low.hpp"

namespace velk::fixture::high {
int high() { return 2; }
}  // namespace velk::fixture::high
