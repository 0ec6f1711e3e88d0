#pragma once
// Typed ids of the song model. Every id except UserId is a shared immutable
// UTF-8 text (one allocation, copies share it); ids compare, order and hash by
// their bytes. Distinct types keep a track id from being passed where a clip id
// is wanted; there is no implicit conversion to or from Str or std::string.

#include <fmt/format.h>

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "velk/base/str.hpp"
#include "velk/model/json/text.hpp"

namespace velk::model::id {

template <class Tag>
class Id {
 public:
  Id() noexcept = default;
  explicit Id(Str s) noexcept : s_(std::move(s)) {}
  // One new shared allocation holding the bytes.
  static Id make(std::string_view text) { return Id(Str::from(text)); }

  const Str& str() const noexcept { return s_; }
  std::string_view view() const noexcept { return s_.view(); }
  bool empty() const noexcept { return s_.empty(); }

  friend bool operator==(const Id&, const Id&) noexcept = default;
  friend std::strong_ordering operator<=>(const Id& a, const Id& b) noexcept {
    return a.s_ <=> b.s_;
  }

 private:
  Str s_;
};

using ReplicaId = Id<struct ReplicaTag>;
using ChangeId = Id<struct ChangeTag>;
using TurnId = Id<struct TurnTag>;
using TrackId = Id<struct TrackTag>;
using DeviceId = Id<struct DeviceTag>;
using ChainId = Id<struct ChainTag>;
using ClipId = Id<struct ClipTag>;
using NoteId = Id<struct NoteTag>;
using TakeId = Id<struct TakeTag>;
using PointId = Id<struct PointTag>;
using PinId = Id<struct PinTag>;
using TimingId = Id<struct TimingTag>;
using SectionId = Id<struct SectionTag>;
using VersionId = Id<struct VersionTag>;
using SlotId = Id<struct SlotTag>;
using SceneId = Id<struct SceneTag>;
using LocatorId = Id<struct LocatorTag>;
using VariationId = Id<struct VariationTag>;
using CommentId = Id<struct CommentTag>;

// The key text of an id-keyed map entry: the id's text.
template <class Tag>
json::Text key_text(const Id<Tag>& id) {
  return json::Text::from(id.view());
}

// A signed-in user (authors, mentions, presence). Unlike the other ids it is a
// Text, compared and ordered by its UTF-16 units.
class UserId {
 public:
  UserId() noexcept = default;
  explicit UserId(json::Text t) noexcept : t_(std::move(t)) {}
  static UserId make(std::string_view utf8) { return UserId(json::Text::from(utf8)); }
  const json::Text& text() const noexcept { return t_; }

  friend bool operator==(const UserId&, const UserId&) noexcept = default;
  friend std::strong_ordering operator<=>(const UserId& a, const UserId& b) noexcept {
    return a.t_ <=> b.t_;
  }

 private:
  json::Text t_;
};

inline constexpr std::string_view kMasterTrackId = "master";
inline constexpr std::string_view kSongId = "song";

// The first 16 bytes of an id (its replica part), or the whole id when it has
// 16 bytes or fewer or byte 16 does not start a character.
std::string_view replica_prefix(std::string_view id) noexcept;

// The replica that wrote a change: a new shared text of its first 16 bytes.
ReplicaId replica_of(const ChangeId& change);

// The id of a copy of the entity `source`, derived from the source id and a
// number that tells copies apart (for loop duplication, the distance moved),
// so that every replica making the same copy derives the same id.
std::string copy_id(std::string_view source, double x);

// Text shapes.
bool is_replica_id(std::string_view s) noexcept;    // 16 of 0-9 a-f
bool is_allocated_id(std::string_view s) noexcept;  // replica "." 1-11 of 0-9 a-z
bool is_turn_id(std::string_view s) noexcept;       // replica "/" 1-11 of 0-9 a-z
bool is_change_id(std::string_view s) noexcept;     // replica ":" 1-16 digits, no leading 0
bool is_track_id(std::string_view s) noexcept;      // allocated, or "master"
bool is_content_hash(std::string_view s) noexcept;  // 64 of 0-9 a-f

}  // namespace velk::model::id

template <class Tag>
struct std::hash<velk::model::id::Id<Tag>> {
  std::size_t operator()(const velk::model::id::Id<Tag>& id) const noexcept {
    return std::hash<std::string_view>{}(id.view());
  }
};

template <>
struct fmt::formatter<velk::model::id::UserId> : fmt::formatter<velk::model::json::Text> {
  template <class Ctx>
  auto format(const velk::model::id::UserId& id, Ctx& ctx) const {
    return fmt::formatter<velk::model::json::Text>::format(id.text(), ctx);
  }
};

template <class Tag>
struct fmt::formatter<velk::model::id::Id<Tag>> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const velk::model::id::Id<Tag>& id, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(id.view(), ctx);
  }
};
