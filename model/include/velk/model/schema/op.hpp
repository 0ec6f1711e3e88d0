#pragma once
// Operations and changes: what a change does to entities, and the change as
// the history holds it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/base/function_ref.hpp"
#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/json/value.hpp"
#include "velk/model/schema/author.hpp"
#include "velk/model/schema/entity.hpp"
#include "velk/model/schema/val.hpp"

namespace velk::model::schema {

// The entity an operation addresses.
struct Target {
  Kind kind = Kind::Track;
  Str id;
  json::Json to_json() const;  // {"kind", "id"}
  friend bool operator==(const Target&, const Target&) = default;
};

// A device's processor by device id, or nothing when the device is unknown.
using ProcessorLookup = base::FunctionRef<std::optional<Processor>(std::string_view device)>;
// The version the parameters reached through a rack's macro need.
using RackRule = base::FunctionRef<std::uint32_t(const ParamRef& rack_param)>;

struct Op {
  struct Add {
    Shared<Entity> entity;
  };
  struct Remove {
    Target target;
  };
  struct Restore {
    Target target;
  };
  struct Patch {
    Kind kind = Kind::Track;
    Str id;
    schema::Patch patch;
  };
  struct Cut {
    Target target;
    std::vector<Str> from;
  };
  std::variant<Add, Remove, Restore, Patch, Cut> v;

  // An Add of the entity. A MIDI clip loses its keys; one whose loop is set
  // and off gets keys made from its values with a plain end at offset + length.
  static Op add(Entity e);
  json::Json to_json() const;
  // The largest version the parameters this operation names need.
  std::uint32_t params_version(ProcessorLookup lookup, RackRule rack_rule) const;
};

// The version one parameter reference needs: `lock` for a note's locks, clear
// for the keys of a rack's macro mappings.
std::uint32_t param_version(const ParamRef& ref, bool lock, ProcessorLookup lookup,
                            RackRule rack_rule);
// The version one map-valued pair of a device patch needs.
std::uint32_t patch_field_version(std::string_view device, Field field, const PatchValue& value,
                                  ProcessorLookup lookup, RackRule rack_rule);

struct Change {
  struct Edit {
    std::vector<Op> ops;
    std::vector<Op> inverse;
  };
  struct Revert {
    std::vector<Str> targets;
  };
  std::variant<Edit, Revert> body;
  Str id;
  Author author;
  Str turn_id;
  std::optional<json::Text> name;
  bool reverted = false;

  json::Json to_json() const;
};

}  // namespace velk::model::schema
