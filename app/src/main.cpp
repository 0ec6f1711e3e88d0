// velk: the desktop application's entry.
//
// The application grows from the song model and the engine upwards; until its
// project and window layers exist, the program only identifies itself.

#include <cstdio>
#include <string_view>

#include "velk/base/diagnostics.hpp"
#include "velk/mcp/agent/bridge.hpp"

namespace {

constexpr std::string_view kVersion = "0.1.0";

}  // namespace

int main(int argc, char** argv) {
  // An agent started by a chat runs velk as its stdio MCP server; in that
  // mode the process relays and does nothing else.
  if (argc >= 2 && std::string_view(argv[1]) == "--mcp-bridge") {
    auto bridged = velk::mcp::agent::bridge::run();
    if (bridged) return 0;
    std::fprintf(stderr, "Error: %s\n", bridged.error().message.c_str());
    return 1;
  }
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
