#pragma once
#include "velk/demo/high/high.hpp"
