#include "velk/demo/low/low.hpp"
