#pragma once
// Numbers as the agent-facing texts write them.

#include <string>

namespace velk::mcp {

// The shortest decimal text that reads back as d, never with an exponent and
// without a fraction when d is whole: 127, 0.5, -12, 100000000000000000000.
std::string plain_decimal(double d);

}  // namespace velk::mcp
