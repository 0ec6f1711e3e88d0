// velk-engine: the audio engine process that the app starts as a child.

#include "velk/base/diagnostics.hpp"
#include "velk/engine/session/test_support.hpp"
#include "velk/engine/shell/run.hpp"

int main(int argc, char** argv) {
  velk::base::diagnostics::set_program(velk::base::diagnostics::Program::Engine);
  return velk::engine::run(argc, argv, velk::engine::TestSupport{});
}
