// Schemas and decoders of the project-chat argument records.

#include "velk/mcp/args/comments.hpp"

namespace velk::mcp::args::comments {

using namespace velk::mcp::args::schema;

namespace {

constexpr std::string_view kMentionsText =
    "The agents that the message asks to act. Use it to reach another person's agent: \"@\" in "
    "the text reaches only the agents of the person who writes.";
constexpr std::string_view kTurnText =
    "The turn of the change that answers the comment. Default: your current turn, else your last "
    "turn with a change. null names no turn.";

Json comment_text_schema() {
  return with(schema::text(), Patch().minlen(1).maxlen(4000).d("The comment text."));
}
Json comment_id() {
  return with(schema::text(), Patch().minlen(1).maxlen(64).d("Comment ID from list_comments."));
}
Json mentions_field() {
  return with(mentions_schema(), Patch().d(kMentionsText).minitems(1).maxitems(8));
}
Json turn_schema() {
  return with(nullable(schema::text()), Patch().d(kTurnText).any(Patch().minlen(1).maxlen(64)));
}

}  // namespace

Json MentionArgs::schema() {
  return Record()
      .req("userId", with(schema::text(), Patch().minlen(1).maxlen(200).d(
                                              "The user ID of the agent's person, as tamsin.")))
      .req("client", Argument<AgentClient>::schema())
      .opt("name",
           with(schema::text(), Patch()
                                    .d("The agent's own name, as Claude Code. Default: any.")
                                    .minlen(1)
                                    .maxlen(64)))
      .done();
}
Decoded<MentionArgs> MentionArgs::decode(Json v) {
  MentionArgs r;
  return read("MentionArgs", std::move(v), r,
              {req("userId", r.userId), req("client", r.client), opt("name", r.name)});
}

Json mentions_schema() { return list(MentionArgs::schema()); }

Json ListCommentsArgs::schema() {
  return Record()
      .opt("all", with(boolean(), Patch().d("List every message, also Done and removed ones. "
                                            "Default false.")))
      .done();
}
Decoded<ListCommentsArgs> ListCommentsArgs::decode(Json v) {
  ListCommentsArgs r;
  return read("ListCommentsArgs", std::move(v), r, {opt("all", r.all)});
}

Json AddCommentArgs::schema() {
  return Record()
      .req("text", comment_text_schema())
      .opt("start", with(number(), Patch().min(0).max(1000000).d(
                                       "Arrangement position in beats from the song start. Bar N "
                                       "starts at beat beatsPerBar*(N-1).")))
      .opt("length",
           with(number(), Patch().d("Length in beats. Default 0: one moment.").min(0).max(1000000)))
      .opt("trackId",
           with(schema::text(), Patch().minlen(1).maxlen(64).d("Track ID from read_project.")))
      .opt("clipId",
           with(schema::text(), Patch().minlen(1).maxlen(64).d("Clip ID from read_project.")))
      .opt("mentions", mentions_field())
      .done();
}
Decoded<AddCommentArgs> AddCommentArgs::decode(Json v) {
  AddCommentArgs r;
  return read("AddCommentArgs", std::move(v), r,
              {req("text", r.text), opt("start", r.start), opt("length", r.length),
               opt("trackId", r.trackId), opt("clipId", r.clipId), opt("mentions", r.mentions)});
}

Json AnswerCommentArgs::schema() {
  return Record()
      .req("commentId", comment_id())
      .req("text", comment_text_schema())
      .opt("quote",
           with(schema::text(), Patch()
                                    .d("A short copy of the line you answer, as the person "
                                       "wrote it.")
                                    .minlen(1)
                                    .maxlen(200)))
      .opt("mentions", mentions_field())
      .opt("turn", turn_schema())
      .done();
}
Decoded<AnswerCommentArgs> AnswerCommentArgs::decode(Json v) {
  AnswerCommentArgs r;
  return read("AnswerCommentArgs", std::move(v), r,
              {req("commentId", r.commentId), req("text", r.text), opt("quote", r.quote),
               opt("mentions", r.mentions), opt("turn", r.turn)});
}

Json ResolveCommentArgs::schema() {
  return Record()
      .req("commentId", comment_id())
      .opt("resolved", with(boolean(), Patch().d("false opens the comment again. Default true.")))
      .opt("turn", turn_schema())
      .done();
}
Decoded<ResolveCommentArgs> ResolveCommentArgs::decode(Json v) {
  ResolveCommentArgs r;
  return read("ResolveCommentArgs", std::move(v), r,
              {req("commentId", r.commentId), opt("resolved", r.resolved), opt("turn", r.turn)});
}

Json ReactArgs::schema() {
  return Record()
      .req("commentId", comment_id())
      .req("emoji", Argument<Emoji>::schema())
      .opt("on", with(boolean(), Patch().d("false takes your reaction back. Default true.")))
      .done();
}
Decoded<ReactArgs> ReactArgs::decode(Json v) {
  ReactArgs r;
  return read("ReactArgs", std::move(v), r,
              {req("commentId", r.commentId), req("emoji", r.emoji), opt("on", r.on)});
}

}  // namespace velk::mcp::args::comments
