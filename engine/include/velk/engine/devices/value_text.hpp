#pragma once
// Reading typed parameter values: a number with an optional unit, as a user
// types it ("1,234.5 Hz", "2 kHz", "-6 dB", "200 ms"), and the spaces that
// may surround numbers and units. Pure functions, message thread.

#include <optional>
#include <string_view>

namespace velk::engine {

// The characters skipped around numbers and units: space, tab, no-break
// space (U+00A0) and narrow no-break space (U+202F).
std::string_view trimValueSpace(std::string_view text) noexcept;

// The number in `text` followed by `unit` (ASCII case ignored; `unit` may be
// empty, and a bare number is always accepted). Thousands separators are
// dropped; "s" also reads "ms", "ms" also reads "s" and "Hz" also reads a
// "k" or "kHz" suffix, each scaled. None when the text is anything else.
std::optional<double> numberInUnit(std::string_view text, std::string_view unit) noexcept;

// Whether `text` is a minus-infinity decibel text: "-inf" or "-∞", any case,
// optionally followed by "dB".
bool isMinusInfDb(std::string_view text) noexcept;

}  // namespace velk::engine
