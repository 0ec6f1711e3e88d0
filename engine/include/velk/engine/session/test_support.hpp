#pragma once
// Optional hooks that an embedder (a test program) hands to the session. The
// engine's own entry passes a default record: every hook unset, and each
// consumer then behaves normally.

#include <functional>

namespace velk::engine {

namespace core {
class Engine;
}

struct TestSupport {
  // Called once at the end of a successful "init".
  std::function<void(core::Engine&)> onInit;
  // The session never starts its timer; the embedder ticks it.
  bool manualTicks = false;
};

}  // namespace velk::engine
