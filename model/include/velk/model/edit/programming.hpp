#pragma once
// What a MIDI clip holds that a consolidated clip cannot keep.

#include <cstdint>
#include <string_view>

namespace velk::model::edit::consolidate {

enum class Programming : std::uint8_t { Rows, Fill, Conditions, Chords, Arp, Line };

// The words that fill the refusal ("row settings", "an arpeggiator").
std::string_view text(Programming p) noexcept;

}  // namespace velk::model::edit::consolidate
