#include "velk/model/edit/tracks.hpp"

#include <vector>

#include "velk/base/overloaded.hpp"

namespace velk::model::edit::tracks {

namespace {

using schema::TrackType;

// 0 regular, 1 return, 2 master.
int rank(const TrackType& t) {
  if (std::holds_alternative<TrackType::Master>(t.v)) return 2;
  if (std::holds_alternative<TrackType::Return>(t.v)) return 1;
  return 0;
}

}  // namespace

std::expected<Str, error::EditError> order_of(EditSource& host, const schema::Project& song,
                                              const TrackType& kind, const TrackPlace& place,
                                              const id::TrackId* leave_out) {
  std::vector<const schema::Track*> run;
  for (const auto& t : song.track_list()) {
    if (leave_out != nullptr && t.id == *leave_out) continue;
    if (rank(t.type) == rank(kind)) run.push_back(&t);
  }
  const Str* before = nullptr;
  const Str* after = nullptr;
  if (std::holds_alternative<TrackPlace::First>(place.v)) {
    if (!run.empty()) after = &run.front()->order;
  } else if (std::holds_alternative<TrackPlace::Last>(place.v)) {
    if (!run.empty()) before = &run.back()->order;
  } else {
    const auto& target = std::get<TrackPlace::After>(place.v).track;
    const schema::Track* named = song.track(target.view());
    if (named == nullptr) return std::unexpected(error::EditError::missing(target));
    if (rank(named->type) != rank(kind)) {
      return std::unexpected(error::EditError::OtherRank{target.str(), named->type, kind});
    }
    for (std::size_t i = 0; i < run.size(); ++i) {
      if (run[i]->id != target) continue;
      before = &run[i]->order;
      if (i + 1 < run.size()) after = &run[i + 1]->order;
      break;
    }
    // The named track is the one left out: it has no place in the run, so
    // the key goes right after its own key.
    if (before == nullptr) before = &named->order;
  }
  return host.order_key(before, after);
}

std::expected<id::TrackId, error::EditError> group_of(const schema::Project& song,
                                                      const TrackType& kind,
                                                      const id::TrackId& group) {
  const bool joins = std::holds_alternative<TrackType::Audio>(kind.v) ||
                     std::holds_alternative<TrackType::Midi>(kind.v) ||
                     std::holds_alternative<TrackType::Hardware>(kind.v);
  if (!joins) return std::unexpected(error::EditError::CannotJoinGroup{kind});
  const schema::Track* g = song.track(group.view());
  if (g == nullptr) return std::unexpected(error::EditError::missing(group));
  if (!std::holds_alternative<TrackType::Group>(g->type.v)) {
    return std::unexpected(error::EditError::NotAGroup{group.str(), g->type});
  }
  return group;
}

BuildResult add_track(EditSource& host, const json::Text& name, const TrackType& kind,
                      const TrackPlace& place, const std::optional<id::TrackId>& group) {
  const schema::Project song = host.project();
  auto track_id = host.new_id<id::TrackId>();
  if (!track_id) return std::unexpected(std::move(track_id.error()));
  auto order = order_of(host, song, kind, place);
  if (!order) return std::unexpected(std::move(order.error()));
  std::optional<id::TrackId> joined;
  if (group) {
    auto g = group_of(song, kind, *group);
    if (!g) return std::unexpected(std::move(g.error()));
    joined = std::move(*g);
  }
  schema::Entity entity = schema::master_track();
  auto& track = *entity.as_mut<schema::Track>();
  track.id = *track_id;
  track.type = kind;
  track.name = name;
  track.order = std::move(*order);
  track.group = std::move(joined);
  Built built;
  built.ops.push_back(schema::Op::add(std::move(entity)));
  built.created.push_back(Created{schema::Kind::Track, track_id->str()});
  return built;
}

}  // namespace velk::model::edit::tracks
