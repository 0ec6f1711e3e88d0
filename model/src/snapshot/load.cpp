// Reading a snapshot body. Each member is the first of its name; unknown
// members are ignored so that later writers may add some.

#include "velk/model/snapshot/load.hpp"

#include <algorithm>

#include "velk/base/try.hpp"
#include "velk/base/utf8.hpp"
#include "velk/model/decode/dec.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/json/value.hpp"
#include "velk/model/snapshot/project_columns.hpp"

namespace velk::model::snapshot {

namespace {

using json::Json;
using Fault = std::unexpected<std::string>;

Fault fault(std::string sentence) { return Fault(std::move(sentence)); }

// A list of ids read as a set: sorted by bytes, repeats merged. `accept`
// decides on each element's UTF-8 text.
template <class Accept>
std::expected<std::optional<std::vector<base::Str>>, std::string> id_set(const Json& body,
                                                                         std::string_view member,
                                                                         const char* not_array,
                                                                         const char* invalid,
                                                                         Accept accept) {
  const Json* v = body.get(member);
  if (!v) return std::nullopt;
  const Json::Array* items = v->as_array();
  if (!items) return fault(not_array);
  std::vector<base::Str> out;
  out.reserve(items->size());
  for (const Json& item : *items) {
    const json::Text* t = item.as_text();
    std::optional<std::string> utf8 = t ? decode::utf8_strict(*t) : std::nullopt;
    if (!utf8 || !accept(*utf8)) return fault(invalid);
    out.push_back(base::Str::from(*utf8));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::expected<ReadBody, std::string> read_members(std::string_view bytes) {
  if (!base::utf8::is_valid(bytes)) return fault("The snapshot is not UTF-8.");
  // The parser's description is a fragment: made a sentence as for events.
  auto parsed = decode::parse_json(bytes);
  if (!parsed) return fault(parsed.error().message());
  Json body = std::move(*parsed);
  ReadBody out;

  const Json* format = body.get("format");
  const double* f = format ? format->as_number() : nullptr;
  if (!f || *f != 1) {
    return fault(fmt::format("Snapshot format {} is not known.",
                             format ? format->write() : std::string("undefined")));
  }
  const Json* model = body.get("model");
  if (!model || !model->as_number()) return fault("The snapshot has no model version.");
  out.model = *model->as_number();

  VELK_TRY(out.targeted,
           id_set(body, "targetedTurns", "The snapshot target turns are not an array.",
                  "The snapshot has an invalid target turn.",
                  [](std::string_view s) { return decode::is_turn_id(s); }));
  auto non_empty = [](std::string_view s) { return !s.empty(); };
  VELK_TRY(auto held, id_set(body, "heldCutClips", "The snapshot held cut clips are not an array.",
                             "The snapshot has an invalid held cut clip ID.", non_empty));
  if (held) out.held_clips = std::move(*held);
  VELK_TRY(auto kept, id_set(body, "keptClips", "The snapshot kept clips are not an array.",
                             "The snapshot has an invalid kept clip ID.", non_empty));
  if (kept) out.kept_clips = std::move(*kept);

  const Json* project_id = body.get("projectId");
  if (!project_id || !project_id->as_text()) return fault("The snapshot has no project ID.");
  out.project_id = *project_id->as_text();

  const Json* vector = body.get("vector");
  if (!vector) return fault("The snapshot has no state vector.");
  auto rows = decode::decode_vector(vector->write());
  if (!rows) return fault(rows.error().message());
  out.vector = std::move(*rows);

  const Json* comments = body.get("comments");
  const Json::Array* comment_items = comments ? comments->as_array() : nullptr;
  if (!comment_items) return fault("The snapshot has no comments.");
  for (const Json& c : *comment_items) {
    if (!c.as_text()) return fault("A comment is not text.");
  }

  const Json* project = body.get("project");
  if (!project) return fault("The snapshot has no project.");
  VELK_TRY(out.project, decode_project(*project));

  for (const Json& c : *comment_items) {
    std::optional<std::string> text = decode::utf8_strict(*c.as_text());
    if (!text) return fault("A comment event holds a lone surrogate outside an escape.");
    auto value = decode::parse_json(*text);
    if (!value) return fault(value.error().message());
    auto decoded = decode::decode(*value);
    if (!decoded) return fault(decoded.error().message());
    if (!decoded->event || !std::holds_alternative<schema::Body::Comment>(decoded->event->body.v)) {
      return fault("A comment event is not a comment.");
    }
    out.comments.push_back(std::make_shared<schema::Event>(std::move(*decoded->event)));
  }
  return out;
}

}  // namespace

std::expected<ReadBody, std::string> read_body(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  auto read = read_members(bytes);
  if (!read) return fault("The snapshot does not decode: " + read.error());
  return read;
}

bool same_project(std::string_view body, const schema::Project& project) {
  constexpr std::string_view kMarker = ",\"project\":";
  if (body.size() < kMarker.size()) return false;
  const std::size_t at = body.find(kMarker);
  if (at == std::string_view::npos) return false;
  const std::string encoded = encode_project(project);
  const std::string_view rest = body.substr(at + kMarker.size());
  return rest.size() == encoded.size() + 1 && rest.starts_with(encoded) && rest.back() == '}';
}

}  // namespace velk::model::snapshot
