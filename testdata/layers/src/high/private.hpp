#pragma once
#include "velk/demo/low/low.hpp"
