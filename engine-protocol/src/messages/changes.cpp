// Whole graphs, change sets, pending updates and muted rows.

#include <velk/engine_protocol/messages/graph.hpp>

namespace velk::engine_protocol::messages {

namespace {

template <class Node>
void write_list_under(json::Writer& w, std::string_view key, const std::vector<Node>& list) {
  w.key(key);
  w.begin_array();
  for (const auto& n : list) write_json(w, n);
  w.end_array();
}

// The three node lists, into an open object.
void write_node_lists(json::Writer& w, const std::vector<TrackNode>& tracks,
                      const std::vector<ClipNode>& clips, const std::vector<DeviceNode>& devices) {
  write_list_under(w, "tracks", tracks);
  write_list_under(w, "clips", clips);
  write_list_under(w, "devices", devices);
}

void write_removals(json::Writer& w, const Removals& x) {
  w.begin_object();
  w.key("tracks");
  w.string_array(x.tracks);
  w.key("clips");
  w.string_array(x.clips);
  w.key("devices");
  w.string_array(x.devices);
  w.end_object();
}

// The four keys of a change set, into an open object.
void write_change_entries(json::Writer& w, const std::optional<Song>& song, const Nodes& put,
                          const Removals& remove,
                          const std::optional<std::vector<std::string>>& order) {
  w.key("song");
  if (song) {
    write_json(w, *song);
  } else {
    w.null();
  }
  w.key("put");
  w.begin_object();
  write_node_lists(w, put.tracks, put.clips, put.devices);
  w.end_object();
  w.key("remove");
  write_removals(w, remove);
  w.key("order");
  if (order) {
    w.string_array(*order);
  } else {
    w.null();
  }
}

}  // namespace

bool GraphChanges::empty() const {
  return !song && !order && put.tracks.empty() && put.clips.empty() && put.devices.empty() &&
         remove.tracks.empty() && remove.clips.empty() && remove.devices.empty();
}

GraphChanges PendingUpdate::changes() const {
  return GraphChanges{.song = song, .put = put, .remove = remove, .order = order};
}

void write_json(json::Writer& w, const Graph& x) {
  w.begin_object();
  w.key("song");
  write_json(w, x.song);
  write_node_lists(w, x.tracks, x.clips, x.devices);
  w.end_object();
}

void write_json(json::Writer& w, const GraphChanges& x) {
  w.begin_object();
  write_change_entries(w, x.song, x.put, x.remove, x.order);
  w.end_object();
}

void write_json(json::Writer& w, const PendingUpdate& x) {
  w.begin_object();
  w.key("revision");
  w.uint(x.revision);
  write_change_entries(w, x.song, x.put, x.remove, x.order);
  w.end_object();
}

void write_json(json::Writer& w, const MutedRowsTrack& x) {
  w.begin_object();
  w.key("track");
  w.string(x.track);
  w.key("muted");
  w.uint_array(x.muted);
  w.end_object();
}

void write_changes_under(json::Writer& w, std::string_view key,
                         const std::optional<GraphChanges>& changes) {
  w.key(key);
  if (changes) {
    write_json(w, *changes);
  } else {
    w.null();
  }
}

void write_muted_rows_under(json::Writer& w, std::string_view key,
                            const std::vector<MutedRowsTrack>& rows) {
  write_list_under(w, key, rows);
}

}  // namespace velk::engine_protocol::messages
