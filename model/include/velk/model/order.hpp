#pragma once
// Order keys: the texts that place entities in a user-defined order.

#include <string_view>

namespace velk::model::order {

// True exactly when the text is one or more segments of: a position of ASCII
// letters and digits whose first letter fixes a length L (a..z give 2..27,
// A..Z give 27..2), longer than L and not ending in the digit 0; a dot; then
// exactly 22 ASCII letters or digits.
bool is_order_key(std::string_view text) noexcept;

}  // namespace velk::model::order
