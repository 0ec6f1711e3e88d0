#pragma once
// A MIDI clip's loop, and the times at which a content beat of a clip sounds.

#include <optional>
#include <utility>
#include <vector>

#include "velk/model/json/value.hpp"

namespace velk::model::clip_loop {

struct ClipLoop {
  bool on = false;
  double start = 0;
  double end = 0;
  json::Json to_json() const;  // {"on", "start", "end"}
  friend bool operator==(const ClipLoop&, const ClipLoop&) = default;
};

// The play settings of one clip. Callers set the loop only when it is on, at
// least 0.249999999 beats long and the offset lies before its end minus 1e-9.
struct ClipPlay {
  std::optional<std::pair<double, double>> loop;  // content beats
  double offset = 0;

  // The (time from the clip's start, end of that pass) pairs at which content
  // beat `beat` sounds within the first `max` beats, in ascending time.
  std::vector<std::pair<double, double>> plays_of(double beat, double max) const;
};

}  // namespace velk::model::clip_loop
