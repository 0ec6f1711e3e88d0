#pragma once
// Beat positions and spans as the bar-and-beat texts users and agents read.
// Bars and beats count from 1; the bar length in beats comes from the meter.

#include <string>
#include <string_view>
#include <vector>

#include "velk/model/json/text.hpp"
#include "velk/model/project/views.hpp"
#include "velk/model/sections.hpp"

namespace velk::model::place {

// "3.2", "3.2.3" (the third sixteenth) or "3.2+0.333".
std::string exact_position(double beat, double bar);
// "1–4" for whole bars, else "1.3–2.1"; a length of 0 gives the start alone.
std::string span(double start, double length, double bar);
// "Bass · 5.1": a name and the bar and beat of a position.
json::Text position(const json::Text& name, double bar, double beat);
// Plain decimal notation with the fewest digits that read back (3.0 as 3).
std::string plain_number(double x);

// One span at which a clip of a track plays.
struct TrackClipSpan {
  const schema::Track* track = nullptr;
  project::Clip clip;
  sections::ClipSpan span;
};

// Every span of every clip, track by track in track order, the clips of each
// track in clip order, the spans of each clip in slot order. Borrows from the
// project.
std::vector<TrackClipSpan> clip_spans(const schema::Project& project,
                                      const std::vector<sections::PlacedSlot>& placed);

}  // namespace velk::model::place
