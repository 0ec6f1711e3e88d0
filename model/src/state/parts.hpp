#pragma once
// Multi-part events in progress: the first and middle parts held until the
// last one arrives, the highest clock seen from each replica, and the one
// combined event being folded in bounded steps.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "state/internal.hpp"
#include "velk/base/keyed_hash.hpp"

namespace velk::model::state {

struct Core::Parts {
  // One first or middle part waiting for the rest of its chain.
  struct Buffered {
    Shared<Event> event;
    std::optional<Str> prev;  // absent for part 0
    std::uint32_t part = 0;
    std::uint32_t count = 0;
  };
  // Copying the parts' operations into one list.
  struct Gather {
    std::vector<Shared<std::vector<schema::Op>>> parts;
    std::vector<schema::Op> ops;
    std::size_t pos = 0;
    std::size_t offset = 0;
  };
  // Writing the combined event's operations under its row.
  struct Write {
    Shared<Event> event;
    std::size_t next = 0;
    AppliedRow row{};
  };
  struct Staged {
    Shared<Event> last;
    std::variant<Gather, Write> phase;
  };

  // Ids are chosen by peers: keyed hashes keep collisions out of their reach.
  std::unordered_map<Str, Buffered, base::KeyedHash, base::TransparentEq> buffered;
  std::unordered_map<std::string, std::uint64_t, base::KeyedHash, base::TransparentEq> abandoned;
  // (replica, clock, id) of every buffered part, so that a later event of a
  // replica drops its older parts without a scan of every buffered part.
  std::set<std::tuple<std::string, std::uint64_t, Str>> by_replica;
  std::optional<Staged> staged;

  void erase(const Str& id, const std::string& replica, std::uint64_t clock) {
    buffered.erase(id);
    by_replica.erase({replica, clock, id});
  }
};

}  // namespace velk::model::state
