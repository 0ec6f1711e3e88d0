#pragma once
// The number of an applied event in the replicated state: one per folded
// event with a row, kept for the state's life.

#include <cstdint>

namespace velk::model::state {

// A row of the applied-event table; never mixed with the other row spaces.
enum class AppliedRow : std::uint32_t {};

constexpr std::uint32_t idx(AppliedRow r) noexcept { return static_cast<std::uint32_t>(r); }

}  // namespace velk::model::state
