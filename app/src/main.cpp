// velk: the desktop application's entry.
//
// The application grows from the song model and the engine upwards; until its
// project and window layers exist, the program only identifies itself.

#include <cstdio>
#include <string_view>

#include "velk/base/diagnostics.hpp"

namespace {

constexpr std::string_view kVersion = "0.1.0";

}  // namespace

int main(int argc, char** argv) {
  namespace diag = velk::base::diagnostics;
  diag::set_program(diag::Program::App);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") continue;
    diag::log("The option \"{}\" is not known.", arg);
    return 2;
  }
  std::printf("velk %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
  return 0;
}
