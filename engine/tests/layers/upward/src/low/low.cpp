#include "velk/fixture/low/low.hpp"

#include "velk/fixture/high/high.hpp"

namespace velk::fixture::low {
int low() { return velk::fixture::high::high() - 1; }
}  // namespace velk::fixture::low
