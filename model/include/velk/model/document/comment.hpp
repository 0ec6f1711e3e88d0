#pragma once
// A comment command as the project owner hands it over: a new thread, a
// reply, or a change to an existing comment.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "velk/model/id.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/schema/author.hpp"

namespace velk::model::document {

struct CommentInput {
  // A thread's first comment; without an anchor it is a chat message.
  struct Add {
    std::optional<schema::Anchor> anchor;
    json::Text text;
    std::optional<std::uint64_t> at;  // none: the current time
    std::optional<std::vector<schema::Mention>> mentions;
  };
  struct Reply {
    id::CommentId to;
    json::Text text;
    std::optional<std::uint64_t> at;
    std::optional<id::TurnId> turn;
    std::optional<json::Text> quote;
    std::optional<std::vector<schema::Mention>> mentions;
  };
  struct Edit {
    id::CommentId id;
    json::Text text;
  };
  struct Remove {
    id::CommentId id;
    bool removed = true;
  };
  struct Resolve {
    id::CommentId id;
    bool resolved = true;
    std::optional<id::TurnId> turn;  // the turn that resolved it
  };
  struct React {
    id::CommentId id;
    schema::Emoji emoji = schema::Emoji::ThumbsUp;
    bool on = true;
  };
  std::variant<Add, Reply, Edit, Remove, Resolve, React> v;
};

static_assert(std::variant_size_v<decltype(CommentInput::v)> == 6);

}  // namespace velk::model::document
