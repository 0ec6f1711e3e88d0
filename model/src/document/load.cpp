// Opening a document from a snapshot: the song is seeded at once and the
// older history behind it is left to the opening to replay.

#include "velk/model/snapshot/load.hpp"

#include <algorithm>

#include "velk/model/decode/event.hpp"
#include "velk/model/document/document.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::document {

namespace {

std::string number_text(double d) {
  std::string out;
  json::write_number(out, d);
  return out;
}

bool same_rows(const std::vector<decode::VectorRow>& a, const std::vector<decode::VectorRow>& b) {
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&](const decode::VectorRow& row) {
    return std::find(b.begin(), b.end(), row) != b.end();
  });
}

}  // namespace

std::expected<ProjectDocument, std::string> ProjectDocument::from_snapshot(
    std::string_view project_id, std::string_view body, std::uint64_t replica,
    std::uint64_t key_seed) {
  auto doc = make(project_id, replica, key_seed);
  if (!doc) return std::unexpected(doc.error().message());
  auto loaded = doc->load_snapshot(body, std::nullopt);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return std::move(*doc);
}

std::expected<ProjectDocument::Load, std::string> ProjectDocument::load_snapshot(
    std::string_view body, std::optional<std::string_view> room_vector) {
  if (log_.len() > 0 || opening_ || covered_) return Load::Skipped;
  auto read = snapshot::read_body(body);
  if (!read) return std::unexpected(std::move(read.error()));
  snapshot::ReadBody& r = *read;

  if (!r.project_id.is(project_id_.view())) {
    return std::unexpected(std::string("The snapshot belongs to another project."));
  }
  if (!(r.model >= 3 && r.model <= kModelVersion && r.model == static_cast<int>(r.model))) {
    return std::unexpected(fmt::format("The snapshot is of model version {}; this velk has {}.",
                                       number_text(r.model), kModelVersion));
  }
  if (r.vector.empty()) return std::unexpected(std::string("The snapshot covers no event."));
  if (room_vector) {
    auto room = decode::decode_vector(*room_vector);
    if (!room) return std::unexpected(room.error().message());
    if (!same_rows(r.vector, *room)) {
      return std::unexpected(std::string("The snapshot covers another state than the room named."));
    }
  }

  std::vector<Str> heads;
  std::map<Str, std::uint64_t> clocks;
  std::pair<std::uint64_t, Str> cutoff{0, Str()};
  for (const decode::VectorRow& row : r.vector) {
    Str head = Str::from(fmt::format("{}:{}", row.replica.view(), row.clock));
    clocks.insert_or_assign(row.replica, row.clock);
    if (heads.empty() || row.clock > cutoff.first ||
        (row.clock == cutoff.first && head > cutoff.second)) {
      cutoff = {row.clock, head};
    }
    heads.push_back(std::move(head));
  }
  auto seeded = std::make_unique<state::State>(project_id_);
  seeded->seed(std::move(r.project), std::move(clocks), heads, r.comments);
  for (const Shared<Event>& c : r.comments) log_comment(c);
  state_ = std::move(seeded);

  ++swaps_;
  ++changes_;
  for (const Str& head : heads) latest_.insert_or_assign(Str::from(replica_of(head.view())), head);
  clock_ = cutoff.first;
  covered_ = r.vector;
  history_complete_ = false;

  auto opening = std::make_unique<Opening>();
  opening->targeted = std::move(r.targeted);
  opening->held_clips = std::move(r.held_clips);
  opening->kept_clips = std::move(r.kept_clips);
  opening->tips = heads;
  opening->vector = std::move(r.vector);
  opening->cutoff = std::move(cutoff);
  opening->raw = std::make_shared<std::string>(body);
  opening->state = std::make_unique<state::State>(project_id_);
  opening->model_version = r.model;
  opening->covered_turns_wait = r.model >= 28;
  opening->history_sorted = true;
  opening->replay_sorted = false;
  opening_ = std::move(opening);
  return Load::Loaded;
}

}  // namespace velk::model::document
