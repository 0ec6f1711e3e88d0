#pragma once
// Who wrote an event or change, and the comment operations of the project chat.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/base/str.hpp"
#include "velk/model/id.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::schema {

enum class Client : std::uint8_t { Claude, Chatgpt, Codex, Other };
constexpr std::string_view name(Client c) noexcept {
  constexpr std::string_view kNames[] = {"claude", "chatgpt", "codex", "other"};
  return kNames[static_cast<std::size_t>(c)];
}
std::optional<Client> Client_from_name(std::string_view n) noexcept;

struct Author {
  struct Human {
    id::UserId user;
    friend bool operator==(const Human&, const Human&) = default;
  };
  struct Agent {
    Client client = Client::Other;
    std::optional<json::Text> name;
    id::UserId user;
    friend bool operator==(const Agent&, const Agent&) = default;
  };
  std::variant<Human, Agent> v;

  // {"kind":"human","userId"} or {"kind":"agent","userId","client","name" (when set)}
  json::Json to_json() const;
  friend bool operator==(const Author&, const Author&) = default;
};

struct Mention {
  id::UserId user;
  std::optional<json::Text> name;
  Client client = Client::Other;
  json::Json to_json() const;  // {"userId","client","name" (when set)}
  friend bool operator==(const Mention&, const Mention&) = default;
};

// Where a comment is anchored in the song; every variant spans beats.
struct Anchor {
  struct Song {
    friend bool operator==(const Song&, const Song&) = default;
  };
  struct Track {
    id::TrackId track;
    friend bool operator==(const Track&, const Track&) = default;
  };
  struct Slot {
    id::SlotId slot;
    std::optional<id::TrackId> track;
    friend bool operator==(const Slot&, const Slot&) = default;
  };
  struct Clip {
    id::ClipId clip;
    friend bool operator==(const Clip&, const Clip&) = default;
  };
  std::variant<Song, Track, Slot, Clip> v;
  double start = 0;
  double length = 0;

  json::Json to_json() const;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

enum class Emoji : std::uint8_t { ThumbsUp, Heart, Fire, Laugh, Eyes, Target };
// The emoji's text (the heart carries its variation selector).
std::string_view text(Emoji e) noexcept;

struct CommentOp {
  struct Add {
    std::optional<Anchor> anchor;
    json::Text text;
    std::uint64_t at = 0;
    bool at_after_id = false;  // "at" stands after "id" rather than after "text"
    std::optional<std::vector<Mention>> mentions;
    id::CommentId id;
    friend bool operator==(const Add&, const Add&) = default;
  };
  struct Reply {
    id::CommentId to;
    json::Text text;
    std::uint64_t at = 0;
    bool at_after_id = false;
    std::optional<id::TurnId> turn;
    std::optional<json::Text> quote;
    std::optional<std::vector<Mention>> mentions;
    id::CommentId id;
    friend bool operator==(const Reply&, const Reply&) = default;
  };
  struct Edit {
    id::CommentId id;
    json::Text text;
    friend bool operator==(const Edit&, const Edit&) = default;
  };
  struct Remove {
    id::CommentId id;
    bool removed = true;
    friend bool operator==(const Remove&, const Remove&) = default;
  };
  struct Resolve {
    id::CommentId id;
    bool resolved = true;
    std::optional<id::TurnId> turn;
    friend bool operator==(const Resolve&, const Resolve&) = default;
  };
  struct React {
    id::CommentId id;
    Emoji emoji = Emoji::ThumbsUp;
    bool on = true;
    friend bool operator==(const React&, const React&) = default;
  };
  std::variant<Add, Reply, Edit, Remove, Resolve, React> v;

  CommentOp();  // an empty edit
  CommentOp(Add x) : v(std::move(x)) {}
  CommentOp(Reply x) : v(std::move(x)) {}
  CommentOp(Edit x) : v(std::move(x)) {}
  CommentOp(Remove x) : v(std::move(x)) {}
  CommentOp(Resolve x) : v(std::move(x)) {}
  CommentOp(React x) : v(std::move(x)) {}

  json::Json to_json() const;
  friend bool operator==(const CommentOp&, const CommentOp&) = default;
};

}  // namespace velk::model::schema
