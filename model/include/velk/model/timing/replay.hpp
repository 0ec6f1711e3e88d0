#pragma once
// The replay of an audio clip's timing entries over its base warp. The run
// record holds every pin the entries made and the clip's length in beats;
// frames are counted from the base warp's start marker and beats from its
// beat. The replay is a pure function of its inputs, so every replica holding
// the same entries reaches the same warp, double for double.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "velk/base/shared.hpp"
#include "velk/model/id.hpp"
#include "velk/model/schema/timing.hpp"
#include "velk/model/schema/warp.hpp"

namespace velk::model::timing {

struct Marker {
  double frame = 0;
  double beat = 0;
  std::uint64_t since = 0;  // 1 + the replay index of the entry that last set it
  bool deleted = false;
  friend bool operator==(const Marker&, const Marker&) = default;
};

// A beat transform that later added or dragged pins are carried through.
struct Step {
  struct Scale {
    double factor = 1;
    friend bool operator==(const Scale&, const Scale&) = default;
  };
  struct Map {
    Shared<std::vector<double>> from;
    Shared<std::vector<double>> to;
    friend bool operator==(const Map& a, const Map& b) {
      return *a.from == *b.from && *a.to == *b.to;
    }
  };
  struct Span {
    double from = 0;
    double to = 0;
    double origin = 0;
    double factor = 1;
    double shift = 0;
    std::optional<id::PinId> lo;
    std::optional<id::PinId> hi;
    friend bool operator==(const Span&, const Span&) = default;
  };
  std::variant<Scale, Map, Span> v;
  friend bool operator==(const Step&, const Step&) = default;
};

struct State {
  std::vector<id::PinId> accepted;  // placed pins in frame order
  std::vector<Step> steps;
  std::vector<std::size_t> tempo_ops;
  std::vector<std::size_t> fit_ops;
  std::vector<std::size_t> span_ops;
  std::vector<std::size_t> off_ops;
  double beats = 0;
  std::map<id::PinId, Marker> marks;
  std::set<std::size_t> rejected;
  bool on = false;
  bool warped = false;
  friend bool operator==(const State&, const State&) = default;
};

// The entries in replay order, with the live flag of each WarpOn.
struct ReplayOrder {
  std::vector<id::TimingId> ids;
  std::vector<Shared<TimingEntry>> entries;
  std::vector<bool> live;
  std::size_t size() const noexcept { return ids.size(); }
  // Sorts (id, entry) pairs by order key, ties by list position, and marks
  // each WarpOn that no later WarpOn for the same WarpOff replaces.
  static ReplayOrder of(const std::vector<std::pair<id::TimingId, Shared<TimingEntry>>>& list);
  // Same ids, equal entries and same live flags, position by position.
  std::size_t common_prefix(const ReplayOrder& other) const;
};

struct Checkpoint {
  std::size_t count = 0;
  State state;
};

struct Bound {
  enum class Kind : std::uint8_t { Start, Pin, End };
  Kind kind = Kind::Start;
  const id::PinId* pin = nullptr;
  double frame = 0;
  double beat = 0;
};

// The working record of one replay.
class Run {
 public:
  Run(const warp::Warp& base, const ReplayOrder& order);

  State state;

  double rate() const noexcept { return rate_; }
  double frames() const noexcept { return frames_; }
  double start_frame() const noexcept { return start_frame_; }
  double min_bpm() const noexcept { return min_bpm_; }
  double max_bpm() const noexcept { return max_bpm_; }

  std::vector<Bound> bounds() const;
  // The beat at a run frame and the length in frames of its segment.
  std::pair<double, double> beat_at(double frame) const;
  void accept(bool check_tempo);
  bool span(const std::optional<id::PinId>& lo, const std::optional<id::PinId>& hi,
            const std::optional<id::PinId>& marker, double bpm);
  bool fit(std::size_t index);

 private:
  const ReplayOrder* order_;
  double rate_;
  double frames_;
  double start_frame_;
  double min_bpm_;
  double max_bpm_;
};

// A beat carried through every step in order, the span's own pins exempt.
double carry(const std::vector<Step>& steps, const id::PinId& pin, double frame, double beat);

struct Replayed {
  warp::Warp warp;
  std::vector<id::TimingId> rejected_ids;
  State state;  // after the last entry, before the final tempo limit
  std::vector<warp::Pin> idle_pins;
  double scale = 1;
  std::optional<id::TimingId> open_off;
  std::uint64_t start_frame = 0;
  double start_beat = 0;
  std::size_t count = 0;
  bool on = false;

  // The base beat an Add or Drag for `pin` at file frame `frame` must carry
  // for the replay to put the pin at beat `x`.
  double base_beat(const id::PinId& pin, std::uint64_t frame, double x) const;
};

// Replays `order` over `base`, from `from` when given (its first count entries
// must be unchanged), appending a checkpoint every 16 entries.
Replayed replay(const warp::Warp& base, bool base_on, const ReplayOrder& order,
                const Checkpoint* from, std::vector<Checkpoint>& checkpoints);

}  // namespace velk::model::timing
