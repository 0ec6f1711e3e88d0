// Song, tracks, sends and envelopes.

#include <array>
#include <velk/engine_protocol/messages/graph.hpp>

#include "json/record.hpp"

namespace velk::engine_protocol::messages {

namespace bj = boost::json;
using namespace json::record;

namespace {

constexpr std::array<std::string_view, 6> kTrackKinds = {"audio", "midi",   "hardware",
                                                         "group", "return", "master"};

void write_points_under(json::Writer& w, std::string_view key,
                        const std::vector<VolumePoint>& points, bool always) {
  if (points.empty() && !always) return;
  w.key(key);
  w.begin_array();
  for (const auto& p : points) write_json(w, p);
  w.end_array();
}

}  // namespace

std::string_view name(TrackKind k) { return kTrackKinds[static_cast<std::size_t>(k)]; }

void write_json(json::Writer& w, const Song& x) {
  w.begin_object();
  w.key("tempo");
  w.real(x.tempo);
  w.key("numerator");
  w.uint(x.numerator);
  w.key("denominator");
  w.uint(x.denominator);
  w.key("swing");
  if (x.swing) {
    w.real(*x.swing);
  } else {
    w.null();
  }
  w.end_object();
}

void write_json(json::Writer& w, const VolumePoint& x) {
  w.begin_object();
  w.key("beat");
  w.real(x.beat);
  w.key("value");
  w.real(x.value);
  w.end_object();
}

void write_json(json::Writer& w, const TrackSend& x) {
  w.begin_object();
  w.key("to");
  w.string(x.to);
  w.key("gain");
  w.real(x.gain);
  write_points_under(w, "envelope", x.envelope, false);
  w.end_object();
}

void write_json(json::Writer& w, const ParamEnvelope& x) {
  w.begin_object();
  w.key("param");
  w.string(x.param);
  write_points_under(w, "points", x.points, true);
  w.end_object();
}

void write_json(json::Writer& w, const TrackNode& x) {
  w.begin_object();
  w.key("id");
  w.string(x.id);
  w.key("kind");
  w.string(name(x.kind));
  w.key("midiOut");
  if (x.midiOut) {
    w.begin_object();
    w.key("port");
    w.string(x.midiOut->port);
    w.key("channel");
    w.uint(x.midiOut->channel);
    w.end_object();
  } else {
    w.null();
  }
  w.key("output");
  if (x.output) {
    w.string(*x.output);
  } else {
    w.null();
  }
  w.key("gain");
  w.real(x.gain);
  w.key("pan");
  w.real(x.pan);
  if (x.splitPan) {
    w.key("splitPan");
    w.begin_object();
    w.key("left");
    w.real(x.splitPan->left);
    w.key("right");
    w.real(x.splitPan->right);
    w.end_object();
  }
  w.key("muted");
  w.boolean(x.muted);
  w.key("swing");
  if (x.swing) {
    w.real(*x.swing);
  } else {
    w.null();
  }
  write_points_under(w, "volumeEnvelope", x.volumeEnvelope, false);
  write_points_under(w, "panEnvelope", x.panEnvelope, false);
  write_points_under(w, "panLeftEnvelope", x.panLeftEnvelope, false);
  write_points_under(w, "panRightEnvelope", x.panRightEnvelope, false);
  w.key("sends");
  w.begin_array();
  for (const auto& s : x.sends) write_json(w, s);
  w.end_array();
  w.key("chain");
  w.string_array(x.chain);
  if (!x.racks.empty()) {
    w.key("racks");
    w.begin_array();
    for (const auto& r : x.racks) write_json(w, r);
    w.end_array();
  }
  w.end_object();
}

// ---- Readers ----

json::Result<Song> read_song(const bj::value& v) {
  static const std::array<Field<Song>, 4> fields = {
      VELK_FIELD(Song, tempo, "tempo", Required, json::tempo),
      VELK_FIELD(Song, numerator, "numerator", Required, whole),
      VELK_FIELD(Song, denominator, "denominator", Required, whole),
      VELK_FIELD(Song, swing, "swing", Required, nullable<number>),
  };
  return read(v, fields, "struct Song");
}

namespace {

json::Result<VolumePoint> read_point(const bj::value& v) {
  static const std::array<Field<VolumePoint>, 2> fields = {
      VELK_FIELD(VolumePoint, beat, "beat", Required, number),
      VELK_FIELD(VolumePoint, value, "value", Required, number),
  };
  return read(v, fields, "struct VolumePoint");
}

json::Result<TrackSend> read_send(const bj::value& v) {
  static const std::array<Field<TrackSend>, 3> fields = {
      VELK_FIELD(TrackSend, to, "to", Required, text),
      VELK_FIELD(TrackSend, gain, "gain", Required, number),
      VELK_FIELD(TrackSend, envelope, "envelope", Optional, read_volume_points),
  };
  return read(v, fields, "struct TrackSend");
}

json::Result<ParamEnvelope> read_envelope(const bj::value& v) {
  static const std::array<Field<ParamEnvelope>, 2> fields = {
      VELK_FIELD(ParamEnvelope, param, "param", Required, text),
      VELK_FIELD(ParamEnvelope, points, "points", Required, read_volume_points),
  };
  return read(v, fields, "struct ParamEnvelope");
}

json::Result<MidiOut> read_midi_out(const bj::value& v) {
  static const std::array<Field<MidiOut>, 2> fields = {
      VELK_FIELD(MidiOut, port, "port", Required, text),
      VELK_FIELD(MidiOut, channel, "channel", Required, whole),
  };
  return read(v, fields, "struct MidiOut");
}

json::Result<StereoPan> read_stereo_pan(const bj::value& v) {
  static const std::array<Field<StereoPan>, 2> fields = {
      VELK_FIELD(StereoPan, left, "left", Required, number),
      VELK_FIELD(StereoPan, right, "right", Required, number),
  };
  return read(v, fields, "struct StereoPan");
}

json::Result<TrackKind> read_track_kind(const bj::value& v) {
  return read_enum<TrackKind>(v, kTrackKinds);
}

}  // namespace

json::Result<std::vector<VolumePoint>> read_volume_points(const bj::value& v) {
  return list<read_point>(v);
}

json::Result<std::vector<TrackSend>> read_sends(const bj::value& v) { return list<read_send>(v); }

json::Result<std::vector<ParamEnvelope>> read_param_envelopes(const bj::value& v) {
  return list<read_envelope>(v);
}

json::Result<TrackNode> read_track(const bj::value& v) {
  static const std::array<Field<TrackNode>, 16> fields = {
      VELK_FIELD(TrackNode, id, "id", Required, text),
      VELK_FIELD(TrackNode, kind, "kind", Required, read_track_kind),
      VELK_FIELD(TrackNode, midiOut, "midiOut", Required, nullable<read_midi_out>),
      VELK_FIELD(TrackNode, output, "output", Required, nullable<text>),
      VELK_FIELD(TrackNode, gain, "gain", Required, number),
      VELK_FIELD(TrackNode, pan, "pan", Required, number),
      VELK_FIELD(TrackNode, splitPan, "splitPan", Optional, nullable<read_stereo_pan>),
      VELK_FIELD(TrackNode, muted, "muted", Required, flag),
      VELK_FIELD(TrackNode, swing, "swing", Required, nullable<number>),
      VELK_FIELD(TrackNode, volumeEnvelope, "volumeEnvelope", Optional, read_volume_points),
      VELK_FIELD(TrackNode, panEnvelope, "panEnvelope", Optional, read_volume_points),
      VELK_FIELD(TrackNode, panLeftEnvelope, "panLeftEnvelope", Optional, read_volume_points),
      VELK_FIELD(TrackNode, panRightEnvelope, "panRightEnvelope", Optional, read_volume_points),
      VELK_FIELD(TrackNode, sends, "sends", Required, read_sends),
      VELK_FIELD(TrackNode, chain, "chain", Required, texts),
      VELK_FIELD(TrackNode, racks, "racks", Optional, read_racks),
  };
  return read(v, fields, "struct TrackNode");
}

}  // namespace velk::engine_protocol::messages
