#pragma once
// The parameter keys of the built-in devices.
//
// A built-in device node carries its parameter values under these keys; any
// other key of such a node is an unknown parameter. Keys compare exactly,
// case included.

#include <string>
#include <vector>

#include "velk/engine/protocol/enums.hpp"

namespace velk::engine::protocol {

// The type's parameter keys in their fixed order; a value outside the
// enumeration gives an empty list.
std::vector<std::string> builtinParams(BuiltinType type);

}  // namespace velk::engine::protocol
