#pragma once
// What the replay memo of an audio timing holds: the last replay with its
// ordered entries and checkpoints.

#include <optional>
#include <utility>
#include <vector>

#include "velk/base/shared.hpp"
#include "velk/model/schema/timing_memo.hpp"
#include "velk/model/schema/warp.hpp"
#include "velk/model/timing/order.hpp"
#include "velk/model/timing/replay.hpp"

namespace velk::model::timing {

struct Cache {
  std::optional<std::pair<Print, std::size_t>> key;  // fingerprint and entry count
  ReplayOrder order;
  std::vector<Checkpoint> checkpoints;
  Shared<warp::Warp> base;
  Shared<Replayed> result;
  bool base_on = false;
};

}  // namespace velk::model::timing
