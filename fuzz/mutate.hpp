#pragma once
// Mutations of valid encodings: byte flips, inserts, deletes, splices, number
// and length-field tweaks, deep nesting. Every choice comes from one seeded
// generator, so a run is repeated exactly by its seed.

#include <cstdint>
#include <string>
#include <vector>

namespace velk::fuzz {

// xorshift64*: small, fast and the same on every machine.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed == 0 ? 0x9E3779B97F4A7C15ULL : seed) {}
  std::uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545F4914F6CDD1DULL;
  }
  // A number from 0 to n - 1 (0 when n is 0).
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  bool one_in(std::size_t n) { return below(n) == 0; }

 private:
  std::uint64_t s_;
};

// One to four mutations of `input`; `pool` (the seeds) feeds splices.
std::string mutate(const std::string& input, const std::vector<std::string>& pool, Rng& rng);

}  // namespace velk::fuzz
