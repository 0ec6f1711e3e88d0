#pragma once
// The replay order of timing entries, the causality test between entries and
// the fingerprint of an entry.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "velk/base/str.hpp"
#include "velk/model/id.hpp"
#include "velk/model/schema/timing.hpp"

namespace velk::model::timing {

using Print = unsigned __int128;

// The replay order key of an entry; it borrows the id's and the stamp's bytes.
struct OrderKey {
  std::uint64_t stamp_counter = 0;
  std::string_view stamp;
  std::uint64_t id_counter = 0;
  std::string_view id;
  friend std::strong_ordering operator<=>(const OrderKey&, const OrderKey&) = default;
  friend bool operator==(const OrderKey&, const OrderKey&) = default;
};

// Stamped entries by their change counters, then unstamped ones by the
// allocation counters of their ids.
OrderKey order_of(const id::TimingId& id, const std::optional<Str>& stamp) noexcept;

// Whether the entry's author had seen the change (none: a local change).
bool saw(const TimingEntry& entry, const std::optional<Str>& change) noexcept;

// The 128-bit fingerprint of an (id, entry) pair.
Print print_of(const id::TimingId& id, const TimingEntry& entry);

}  // namespace velk::model::timing
