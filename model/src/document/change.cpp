// Preparing a change: the checks that need no document, and the body text
// written once from the operations.

#include "velk/model/document/change.hpp"

#include "velk/model/decode/op.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::document {

std::expected<PreparedChange, std::string> ChangeInput::prepare() && {
  if (auto ok = decode::check_author(author); !ok) return std::unexpected(ok.error().message());
  if (turn && !decode::is_turn_id(turn->view())) {
    return std::unexpected(std::string("A turn ID is <replica>/<counter>."));
  }
  if (name && !decode::is_turn_name(*name)) {
    return std::unexpected(
        std::string("A turn name has 1 to 64 characters, with no control or bidi characters."));
  }
  decode::Dec context;
  std::vector<std::string> texts;
  texts.reserve(ops.size());
  for (const auto& op : ops) {
    std::string text = op.to_json().write();
    auto parsed = json::parse(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    (void)decode::op(context, *parsed);
    texts.push_back(std::move(text));
  }
  if (context.long_name) {
    return std::unexpected(std::string("Shorten the name to 200 characters or fewer."));
  }
  if (ops.empty() || context.any_issue()) {
    return std::unexpected(std::string("A change needs one or more valid operations."));
  }
  std::string body = R"({"kind":"edit","ops":[)";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) body.push_back(',');
    body += texts[i];
  }
  body += "]}";
  return PreparedChange{std::move(author), std::move(turn), std::move(name), std::move(ops),
                        std::move(body)};
}

}  // namespace velk::model::document
