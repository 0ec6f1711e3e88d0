#include "velk/model/place.hpp"

#include <charconv>
#include <cmath>

namespace velk::model {
namespace place {
namespace {

// Bar, a point, and beat of a position.
std::string bar_beat(double x, double bar) {
  return plain_number(std::floor(x / bar) + 1) + "." +
         plain_number(std::floor(std::fmod(x, bar)) + 1);
}

}  // namespace

std::string plain_number(double x) {
  if (std::isnan(x)) return "NaN";
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string exact_position(double p, double b) {
  const double bar = std::floor(p / b) + 1;
  const double rest = p - b * (bar - 1);
  const double beat = std::floor(rest) + 1;
  const double q = (rest - std::floor(rest)) * 4;
  std::string out = plain_number(bar) + "." + plain_number(beat);
  if (q == 0) return out;
  if (q == std::floor(q)) return out + "." + plain_number(q + 1);
  const double frac = rest - std::trunc(rest);
  return out + "+" + plain_number(std::round(frac * 1000) / 1000);
}

std::string span(double s, double n, double b) {
  if (n == 0) return bar_beat(s, b);
  if (std::fmod(s, b) == 0 && std::fmod(n, b) == 0) {
    return plain_number(s / b + 1) + "\u2013" + plain_number((s + n) / b);
  }
  return bar_beat(s, b) + "\u2013" + bar_beat(std::max(std::ceil(s + n) - 1, s), b);
}

json::Text position(const json::Text& name, double bar, double beat) {
  return json::Text::from(name.to_string_lossy() + " \u00b7 " + bar_beat(beat, bar));
}

std::vector<TrackClipSpan> clip_spans(const schema::Project& project,
                                      const std::vector<sections::PlacedSlot>& placed) {
  std::vector<TrackClipSpan> out;
  const std::vector<project::Clip> clips = project.clip_list();
  for (const schema::Track& track : project.track_list()) {
    for (const project::Clip& clip : clips) {
      if (clip.track_id() != track.id) continue;
      for (sections::ClipSpan& s : sections::spans_in(clip.placement(), placed, clip.length())) {
        out.push_back(TrackClipSpan{&track, clip, std::move(s)});
      }
    }
  }
  return out;
}

}  // namespace place
}  // namespace velk::model
