#pragma once

namespace velk::engine::core {

// Something the player calls once per device block, before the graph runs,
// with the play head's edit time at the block start and the block length.
// Audio thread only; it must not allocate or lock.
class ModifierTimer {
 public:
  virtual ~ModifierTimer() = default;
  virtual void updateStreamTime(double editTimeAtBlockStart, int blockLength) = 0;
};

}  // namespace velk::engine::core
