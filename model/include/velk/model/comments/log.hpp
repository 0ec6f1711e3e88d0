#pragma once
// The project chat's comment log: the comment events in an order every
// replica shares, folded on demand into one record per comment by the comment
// rules, so that every replica holding the same events shows the same
// threads; and the JSON that views and agents read of a thread.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "velk/base/index_map.hpp"
#include "velk/base/keyed_hash.hpp"
#include "velk/base/shared.hpp"
#include "velk/base/str.hpp"
#include "velk/model/id.hpp"
#include "velk/model/json/value.hpp"
#include "velk/model/schema/author.hpp"
#include "velk/model/schema/event.hpp"

namespace velk::model::comments {

using schema::Author;
using schema::Emoji;

// Who reacted with which emoji; agents are told apart by client and name.
struct ReactKey {
  id::UserId user;
  std::optional<schema::Client> client;  // none for a human
  std::optional<json::Text> name;
  Emoji emoji = Emoji::ThumbsUp;
  friend bool operator==(const ReactKey&, const ReactKey&) = default;
  static ReactKey of(const Author& author, Emoji emoji);
};

struct React {
  Author author;
  bool on = true;
  Emoji emoji = Emoji::ThumbsUp;
};

struct Resolve {
  Author author;
  Str event;
  std::optional<id::TurnId> turn;
  bool resolved = true;
};

// Where a comment points: not stated (a reply), no place (chat), or a place.
struct NoPlace {};
using Where = std::variant<std::monostate, NoPlace, schema::Anchor>;

// The folded state of one comment.
struct Written {
  Where anchor;
  std::vector<std::pair<ReactKey, React>> reactions;  // in first-reaction order
  std::optional<std::vector<schema::Mention>> mentions;
  Author author;
  std::optional<Resolve> resolve;
  id::CommentId id;
  json::Text text;
  std::uint64_t at = 0;
  std::uint64_t order = 0;  // the writing event's place in the log
  std::optional<id::CommentId> parent;
  std::optional<id::TurnId> turn;
  std::optional<json::Text> quote;
  bool edited = false;
  bool removed = false;
};

using Fold = base::IndexMap<Str, Written>;

// Nothing when the op may be applied over the fold, else the refusal sentence.
std::optional<std::string> breaks(const schema::CommentOp& op, const Author& author,
                                  const Fold& fold);

// A new comment record with nothing but these fields set.
Written write(const Author& author, std::uint64_t order, const id::CommentId& id, std::uint64_t at,
              const json::Text& text, const std::optional<std::vector<schema::Mention>>& mentions);

class CommentLog {
 public:
  // Places the event by (clock, id) from the newest end; the caller adds each
  // event once.
  void add(Shared<schema::Event> event);
  // The comments, folded from the whole log when the log changed since.
  const Fold& fold();
  // The first comment of the comment's thread; none for an unknown comment.
  std::optional<id::CommentId> thread_of(const id::CommentId& comment);

  const std::vector<Shared<schema::Event>>& events() const noexcept { return events_; }
  bool contains(std::string_view event_id) const { return ids_.contains(std::string(event_id)); }

 private:
  std::vector<Shared<schema::Event>> events_;
  std::unordered_set<std::string, base::KeyedHash, base::TransparentEq> ids_;
  std::optional<Fold> folded_;
};

// The view of one comment that a thread shows.
struct Reaction {
  std::vector<Author> authors;
  Emoji emoji = Emoji::ThumbsUp;
};

struct Comment {
  std::vector<Reaction> reactions;
  std::optional<std::vector<schema::Mention>> mentions;
  Author author;
  id::CommentId id;
  json::Text text;
  std::uint64_t at = 0;
  std::uint64_t order = 0;
  std::optional<id::TurnId> turn;
  std::optional<json::Text> quote;
  bool edited = false;
  bool removed = false;

  // The members of the comment's JSON object, in their order.
  json::Json::Object entries() const;
};

struct Mark {
  std::optional<id::TrackId> track_id;
  std::optional<id::SlotId> slot_id;
  double start = 0;
  double end = 0;
};

struct Resolution {
  Author author;
  std::optional<id::TurnId> turn;
};

struct Thread {
  std::optional<schema::Anchor> anchor;
  Comment first;
  std::vector<Mark> marks;
  std::vector<Comment> replies;
  std::optional<Resolution> resolved;

  json::Json to_json() const;
};

// The view of a folded comment: reactions by emoji 0 to 5, each with the
// authors whose reaction is on, in the order they reacted.
Comment view_of(const Written& w);

}  // namespace velk::model::comments
