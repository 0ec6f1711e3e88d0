#include "high/private.hpp"
#include "velk/demo/high/high.hpp"
