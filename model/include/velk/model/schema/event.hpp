#pragma once
// Events: one authored step of one replica, as the event log stores it and
// peers exchange it. The same event always gives the same bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/json/value.hpp"
#include "velk/model/schema/author.hpp"
#include "velk/model/schema/op.hpp"

namespace velk::model::schema {

struct Body {
  struct Edit {
    Shared<std::vector<Op>> ops;
  };
  struct Part {
    std::uint32_t part = 0;
    std::uint32_t count = 0;
    Shared<std::vector<Op>> ops;
  };
  struct Revert {
    std::vector<Str> targets;
    std::optional<Str> target_turn;
  };
  struct Keep {
    std::vector<Str> targets;
  };
  struct Comment {
    CommentOp op;
  };
  std::variant<Edit, Part, Revert, Keep, Comment> v;

  json::Json to_json() const;
  // The operations of an Edit or Part body; none for the others.
  const std::vector<Op>* ops() const noexcept;
};

struct Event {
  std::uint32_t version = 1;
  json::Text project;
  Str id;
  std::uint64_t clock = 0;
  std::vector<Str> parents;
  Author author;
  Str turn_id;
  std::optional<json::Text> name;
  Body body;

  // "version", "project", "id", "clock", "parents", "author", "turnId", "name" (when set).
  json::Json::Object header() const;
  std::string encode() const;
  // The header's text with `,"body":` and the given body text spliced in.
  std::string encode_with_body(std::string_view body_json) const;

  // A device's processor: from a device this event adds, else from `project`.
  std::optional<Processor> processor_of(std::string_view device, ProcessorLookup project) const;
  // The largest parameter version of the event's operations, devices added by
  // the event counting by their own processors.
  std::uint32_t params_version(ProcessorLookup project, RackRule rack_rule) const;
};

}  // namespace velk::model::schema
