#pragma once
// The operating-system side of an engine process: its start, its channels
// and its process handle.

#include "velk/platform/engine/channel.hpp"
#include "velk/platform/engine/engine_process.hpp"
#include "velk/platform/engine/spawn.hpp"
