#pragma once
// The argument records of the project-chat tools: listing, writing, answering
// and resolving messages, and reactions.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/mcp/args/schema.hpp"
#include "velk/model/id.hpp"

namespace velk::mcp::args::comments {

using schema::Decoded;
using schema::Json;
using schema::Nullable;

namespace id = model::id;

// The kind of agent a mention names.
enum class AgentClient : std::uint8_t { Claude, Chatgpt, Codex, Other };
inline constexpr std::array<std::string_view, 4> kAgentClientWords = {"claude", "chatgpt", "codex",
                                                                      "other"};
inline std::span<const std::string_view> choice_words(AgentClient) { return kAgentClientWords; }

// The reactions that exist, each the exact UTF-8 text of its code points; the
// heart carries its variation selector.
enum class Emoji : std::uint8_t { ThumbsUp, Heart, Fire, Laughing, Eyes, Target };
inline constexpr std::array<std::string_view, 6> kEmojiWords = {
    "\U0001F44D", "\u2764\uFE0F", "\U0001F525", "\U0001F602", "\U0001F440", "\U0001F3AF"};
inline std::span<const std::string_view> choice_words(Emoji) { return kEmojiWords; }

struct MentionArgs {
  std::string userId;
  AgentClient client = AgentClient::Other;
  std::optional<std::string> name;
  VELK_MCP_ARGUMENT(MentionArgs);
};

struct ListCommentsArgs {
  std::optional<bool> all;
  VELK_MCP_ARGUMENT(ListCommentsArgs);
};

struct AddCommentArgs {
  std::string text;
  std::optional<double> start;
  std::optional<double> length;
  std::optional<id::TrackId> trackId;
  std::optional<id::ClipId> clipId;
  std::optional<std::vector<MentionArgs>> mentions;
  VELK_MCP_ARGUMENT(AddCommentArgs);
};

struct AnswerCommentArgs {
  id::CommentId commentId;
  std::string text;
  std::optional<std::string> quote;
  std::optional<std::vector<MentionArgs>> mentions;
  std::optional<Nullable<id::TurnId>> turn;
  VELK_MCP_ARGUMENT(AnswerCommentArgs);
};

struct ResolveCommentArgs {
  id::CommentId commentId;
  std::optional<bool> resolved;
  std::optional<Nullable<id::TurnId>> turn;
  VELK_MCP_ARGUMENT(ResolveCommentArgs);
};

struct ReactArgs {
  id::CommentId commentId;
  Emoji emoji = Emoji::ThumbsUp;
  std::optional<bool> on;
  VELK_MCP_ARGUMENT(ReactArgs);
};

// The schema of a list of mentions, the base of both "mentions" properties.
Json mentions_schema();

}  // namespace velk::mcp::args::comments
