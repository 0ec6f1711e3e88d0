#include "velk/model/snapshot/body.hpp"

#include <algorithm>

#include "velk/model/json/value.hpp"
#include "velk/model/snapshot/project_columns.hpp"

namespace velk::model::snapshot {
namespace {

void write_list(std::string& out, std::vector<base::Str> list, bool unique) {
  std::sort(list.begin(), list.end());
  if (unique) list.erase(std::unique(list.begin(), list.end()), list.end());
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.push_back(',');
    json::write_string(out, list[i].view());
  }
  out.push_back(']');
}

}  // namespace

std::string encode_snapshot(const SnapshotValue& value) {
  std::string out = R"({"format":1,"model":)";
  out += std::to_string(value.model);
  if (value.model >= 28) {
    out += R"(,"targetedTurns":)";
    write_list(out, value.targeted_turns, false);
  }
  if (value.model >= 41 && !value.held_cut_clips.empty()) {
    out += R"(,"heldCutClips":)";
    write_list(out, value.held_cut_clips, true);
  }
  if (value.model >= 42 && !value.kept_clips.empty()) {
    out += R"(,"keptClips":)";
    write_list(out, value.kept_clips, true);
  }
  out += R"(,"projectId":)";
  json::write_string(out, value.project_id.view());
  out += R"(,"vector":{)";
  std::vector<const decode::VectorRow*> rows;
  for (const auto& r : value.vector) rows.push_back(&r);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto* a, const auto* b) { return a->replica < b->replica; });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.push_back(',');
    json::write_string(out, rows[i]->replica.view());
    out += R"(:{"clock":)";
    out += std::to_string(rows[i]->clock);
    out += R"(,"hash":)";
    json::write_string(out, rows[i]->hash);
    out.push_back('}');
  }
  out += R"(},"comments":[)";
  for (std::size_t i = 0; i < value.comments.size(); ++i) {
    if (i > 0) out.push_back(',');
    json::write_string(out, value.comments[i].view());
  }
  out += R"(],"project":)";
  out += encode_project(value.project);
  out.push_back('}');
  return out;
}

}  // namespace velk::model::snapshot
