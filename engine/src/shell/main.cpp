// velk-engine: the audio engine process that the app starts as a child.

#include "velk/base/diagnostics.hpp"
#include "velk/engine/run.hpp"
#include "velk/engine/test_support.hpp"

int main(int argc, char** argv) {
  velk::base::diagnostics::set_program(velk::base::diagnostics::Program::Engine);
  return velk::engine::run(argc, argv, velk::engine::TestSupport{});
}
