#pragma once
// ManualClock: a clock that moves only when a test advances it.
#include "velk/gui/clock.hpp"

namespace velk::gui::testing {

class ManualClock final : public Clock {
 public:
  Duration now() const override { return now_; }
  void advance(Duration by) { now_ += by; }

 private:
  Duration now_{0};
};

}  // namespace velk::gui::testing
