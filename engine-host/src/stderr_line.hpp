#pragma once
// One line on the application's standard error, written whole.

#include <string_view>

namespace velk::engine_host {

void stderr_line(std::string_view line);

}  // namespace velk::engine_host
