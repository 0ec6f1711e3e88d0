#include "velk/engine/schedule/graph_limits.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <variant>

namespace velk::engine::limits {

namespace p = velk::engine::protocol;

namespace {

// Walks the values of a graph and keeps the first fault.
class Checker {
 public:
  // A beat position or length: within kMaxBeats either way.
  void beats(std::string_view where, std::string_view what, double x) {
    if (!(std::abs(x) <= kMaxBeats)) {
      fault(fmt::format("The {} of {} must lie within {} beats of the song start.", what, where,
                        static_cast<std::int64_t>(kMaxBeats)));
    }
  }
  void beats(std::string_view where, std::string_view what, const std::optional<double>& x) {
    if (x) beats(where, what, *x);
  }
  void factor(std::string_view where, std::string_view what, double x) {
    if (!(std::abs(x) <= kMaxFactor)) {
      fault(fmt::format("The {} of {} must lie from -{} to {}.", what, where,
                        static_cast<std::int64_t>(kMaxFactor),
                        static_cast<std::int64_t>(kMaxFactor)));
    }
  }
  void factor(std::string_view where, std::string_view what, const std::optional<double>& x) {
    if (x) factor(where, what, *x);
  }
  void points(std::string_view where, std::string_view what,
              const std::vector<p::VolumePoint>& points) {
    for (const auto& point : points) {
      beats(where, fmt::format("beat of a {} point", what), point.beat);
      factor(where, fmt::format("value of a {} point", what), point.value);
    }
  }

  void song(const p::Song& s) {
    if (!(s.tempo >= kMinTempo && s.tempo <= kMaxTempo)) {
      fault(fmt::format("The song tempo must lie from {} to {} beats per minute.",
                        static_cast<int>(kMinTempo), static_cast<int>(kMaxTempo)));
    }
    if (s.numerator < 1 || s.numerator > kMaxMeter || s.denominator < 1 ||
        s.denominator > kMaxMeter) {
      fault(fmt::format("The song meter must have a numerator and a denominator from 1 to {}.",
                        kMaxMeter));
    }
    factor("the song", "swing", s.swing);
  }

  void track(const p::TrackNode& t) {
    const std::string where = "track " + t.id;
    factor(where, "gain", t.gain);
    factor(where, "pan", t.pan);
    factor(where, "swing", t.swing);
    if (t.splitPan) {
      factor(where, "left pan", t.splitPan->left);
      factor(where, "right pan", t.splitPan->right);
    }
    for (const auto& s : t.sends) {
      factor(where, "send gain", s.gain);
      points(where, "send envelope", s.envelope);
    }
    points(where, "volume envelope", t.volumeEnvelope);
    points(where, "pan envelope", t.panEnvelope);
    points(where, "left pan envelope", t.panLeftEnvelope);
    points(where, "right pan envelope", t.panRightEnvelope);
  }

  void clip(const p::ClipNode& c) {
    const std::string where = "clip " + c.id;
    if (const auto* a = std::get_if<p::ArrangementPlacement>(&c.placement)) {
      beats(where, "start", a->start);
    }
    beats(where, "length", c.length);
    if (const auto* audio = std::get_if<p::AudioContent>(&c.content)) {
      factor(where, "gain", audio->gain);
      if (!(std::abs(audio->pitch) <= kMaxPitch)) {
        fault(fmt::format("The pitch of {} must lie from -{} to {} semitones.", where,
                          static_cast<int>(kMaxPitch), static_cast<int>(kMaxPitch)));
      }
      if (const auto& w = audio->warp) {
        factor(where, "warp stretch", w->stretch);
        if (!(std::abs(w->beatFrames) <= static_cast<double>(p::kMaxSafeInteger))) {
          fault(fmt::format("The warp beat frames of {} must lie within 2^53 frames.", where));
        }
        for (const auto& pin : w->pins) beats(where, "warp pin", pin.output);
      }
      if (const auto& f = audio->fades) {
        for (const double x : {f->inStart, f->inEnd, f->outStart, f->outEnd, f->lead}) {
          beats(where, "fade", x);
        }
        for (const double x : {f->inSkew, f->inSlope, f->outSkew, f->outSlope}) {
          factor(where, "fade shape", x);
        }
      }
    } else if (const auto* midi = std::get_if<p::MidiContent>(&c.content)) {
      beats(where, "grid", midi->grid);
      if (midi->loop) {
        beats(where, "loop start", midi->loop->from);
        beats(where, "loop length", midi->loop->length);
      }
      if (midi->fill) {
        if (const auto* from = std::get_if<p::ClipFillFrom>(&*midi->fill)) {
          beats(where, "fill start", from->from);
        }
      }
      for (const auto& n : midi->notes) {
        const std::string note = fmt::format("note {} of {}", n.id, where);
        beats(note, "start", n.start);
        beats(note, "length", n.length);
        factor(note, "chance", n.chance);
        if (n.repeat) {
          beats(note, "repeat", n.repeat->every);
          factor(note, "repeat fade", n.repeat->fade);
        }
        for (const auto& lock : n.locks) factor(note, "locked value", lock.value);
        if (n.row) {
          beats(note, "row cell", n.row->cell);
          factor(note, "row swing", n.row->swing);
        }
      }
    }
  }

  void device(const p::DeviceNode& d) {
    const std::string where = "device " + d.id;
    for (const auto& [key, value] : d.params) factor(where, "parameter " + key, value);
    for (const auto& e : d.envelopes) points(where, e.param + " envelope", e.points);
  }

  p::Result result() {
    if (fault_.empty()) return {};
    return p::failure(std::move(fault_));
  }

 private:
  void fault(std::string sentence) {
    if (fault_.empty()) fault_ = std::move(sentence);
  }

  std::string fault_;
};

}  // namespace

p::Result checkSong(const p::Song& song) {
  Checker c;
  c.song(song);
  return c.result();
}

p::Result checkValues(const p::Graph& graph) {
  Checker c;
  c.song(graph.song);
  for (const auto& t : graph.tracks) c.track(t);
  for (const auto& clip : graph.clips) c.clip(clip);
  for (const auto& d : graph.devices) c.device(d);
  return c.result();
}

}  // namespace velk::engine::limits
