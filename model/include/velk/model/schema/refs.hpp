#pragma once
// The references an entity holds to other entities, with the rule each target
// must meet, and the stamps that record which change wrote a keyed value.

#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/base/str.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/schema/entity.hpp"
#include "velk/model/schema/field.hpp"
#include "velk/model/schema/kind.hpp"

namespace velk::model::schema {

// A rule that the target of a reference must pass.
struct Accepts {
  struct TrackTypes {
    std::span<const std::string_view> names;  // a run of a constant table
  };
  struct TakeOfClip {
    Str clip;
  };
  struct Rack {};
  std::variant<TrackTypes, TakeOfClip, Rack> v;

  bool test(const Entity& target) const;
};

// The place in an entity that holds a reference: a field, a map key, and
// whether the target may be missing (then the reference only informs).
struct RefEntry {
  Field field = Field::Name;
  std::optional<json::Text> key;
  bool may_be_missing = false;
};

struct Ref {
  std::optional<Accepts> rule;
  std::optional<RefEntry> entry;
  Kind target_kind = Kind::Track;
  Str target_id;
  std::optional<Field> second;  // carried for the replicated state
};

// One cell a change wrote: an optional map key, a field, the change id.
struct Stamp {
  std::optional<json::Text> key;
  Field field = Field::Length;
  Str change;
};

}  // namespace velk::model::schema
