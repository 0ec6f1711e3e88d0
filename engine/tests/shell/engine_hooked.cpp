// Test-only engine: the real entry with test hooks. With
// VELK_TEST_CRASH_AT_INIT=1 a successful "init" ends in a segmentation fault,
// so the tests see what a real engine crash reports. With
// VELK_TEST_LATENT_DEVICES=1 "init" registers the latency test devices: a
// "saturator" delays its input by 512 samples, a "transientShaper" by 100.
// With VELK_TEST_NOTES set, "init" registers a note source under the "eq"
// type that plays those notes to the device after it
// ("pitch:start:length:velocity,...", seconds).

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "compensation/latent_devices.hpp"
#include "devices/note_source.hpp"
#include "velk/base/diagnostics.hpp"
#include "velk/engine/session/test_support.hpp"
#include "velk/engine/shell/run.hpp"

namespace {

[[gnu::noinline]] void crashNow() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

}  // namespace

int main(int argc, char** argv) {
  velk::base::diagnostics::set_program(velk::base::diagnostics::Program::Engine);
  velk::engine::TestSupport support;
  if (const char* crash = std::getenv("VELK_TEST_CRASH_AT_INIT");
      crash != nullptr && std::strcmp(crash, "1") == 0) {
    support.onInit = [](velk::engine::core::Engine&) { crashNow(); };
  } else if (const char* latent = std::getenv("VELK_TEST_LATENT_DEVICES");
             latent != nullptr && std::strcmp(latent, "1") == 0) {
    support.onInit = [](velk::engine::core::Engine& engine) {
      velk::engine::testing::registerLatentDevices(engine);
    };
  } else if (const char* notes = std::getenv("VELK_TEST_NOTES"); notes != nullptr) {
    support.onInit = [text = std::string(notes)](velk::engine::core::Engine& engine) {
      velk::engine::testing::registerNoteSource(engine, text);
    };
  }
  return velk::engine::run(argc, argv, support);
}
