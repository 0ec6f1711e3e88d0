#include "velk/base/assert.hpp"

namespace velk {

void panic_with(std::string message) { throw Panic(std::move(message)); }

}  // namespace velk
