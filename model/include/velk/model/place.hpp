#pragma once
// Beat positions and spans as the bar-and-beat texts users and agents read.
// Bars and beats count from 1; the bar length in beats comes from the meter.

#include <string>
#include <string_view>

#include "velk/model/json/text.hpp"

namespace velk::model::place {

// "3.2", "3.2.3" (the third sixteenth) or "3.2+0.333".
std::string exact_position(double beat, double bar);
// "1–4" for whole bars, else "1.3–2.1"; a length of 0 gives the start alone.
std::string span(double start, double length, double bar);
// "Bass · 5.1": a name and the bar and beat of a position.
json::Text position(const json::Text& name, double bar, double beat);
// Plain decimal notation with the fewest digits that read back (3.0 as 3).
std::string plain_number(double x);

}  // namespace velk::model::place
