#pragma once
// The synth's band-limited single-cycle wave tables: for saw, square and
// triangle a ladder of 12 levels with more and more harmonics, and one sine.
// A voice asks for the read that fits its pitch (every harmonic below half
// the rate, crossfaded near a level boundary) and samples it by phase. One
// instance serves every synth of the process; reading allocates nothing.

#include <array>
#include <cstdint>

namespace velk::engine {

class SynthWaves {
 public:
  static constexpr int kLength = 4096;
  static constexpr int kLevels = 12;
  static constexpr std::array<int, kLevels> harmonics{1,  2,   3,   4,   8,   16,
                                                      32, 64, 128, 256, 512, 1024};
  using Table = std::array<float, kLength + 1>;  // one cycle and a guard sample

  struct Read {
    std::int32_t mode = 0;  // 0 one table, 1 one table with a gain, 2 crossfade
    const Table* table = nullptr;
    const Table* lower = nullptr;  // mode 2: the level below
    double weight = 1.0;
  };

  // The process-wide tables, built by the first caller.
  static const SynthWaves& shared();

  // The read for wave 0 saw, 1 square, 2 sine, 3 triangle at `f` cycles per
  // sample (at most 0.49).
  Read read(int wave, double f) const noexcept;
  // The value at `phase` in [0, 1).
  double sample(const Read& read, double phase) const noexcept;

  const Table& sine() const noexcept { return sine_; }

 private:
  SynthWaves();
  std::array<Table, kLevels> saw_{};
  std::array<Table, kLevels> square_{};
  std::array<Table, kLevels> triangle_{};
  Table sine_{};
};

}  // namespace velk::engine
