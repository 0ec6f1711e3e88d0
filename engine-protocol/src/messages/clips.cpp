// Clips: placement, audio content with warp and fades, MIDI content.

#include <array>
#include <velk/base/overloaded.hpp>
#include <velk/engine_protocol/messages/graph.hpp>

#include "json/record.hpp"

namespace velk::engine_protocol::messages {

namespace bj = boost::json;
using namespace json::record;

namespace {

constexpr std::array<std::string_view, 6> kStretchModes = {"beats",   "tones",   "texture",
                                                           "repitch", "complex", "complexPro"};

void write_warp(json::Writer& w, const BeatsWarp& x) {
  w.begin_object();
  w.key("stretch");
  w.real(x.stretch);
  w.key("beatFrames");
  w.real(x.beatFrames);
  w.key("onsets");
  w.uint_array(x.onsets);
  w.key("loopStart");
  w.uint(x.loopStart);
  w.key("loopEnd");
  w.uint(x.loopEnd);
  if (!x.pins.empty()) {
    w.key("pins");
    w.begin_array();
    for (const auto& p : x.pins) {
      w.begin_object();
      w.key("source");
      w.uint(p.source);
      w.key("output");
      w.real(p.output);
      w.end_object();
    }
    w.end_array();
  }
  if (x.mode != StretchMode::Beats) {
    w.key("mode");
    w.string(name(x.mode));
  }
  w.end_object();
}

void write_fades(json::Writer& w, const AudioFades& x) {
  const std::pair<std::string_view, double> keys[] = {
      {"inStart", x.inStart}, {"inEnd", x.inEnd},       {"inSkew", x.inSkew},
      {"inSlope", x.inSlope}, {"outStart", x.outStart}, {"outEnd", x.outEnd},
      {"outSkew", x.outSkew}, {"outSlope", x.outSlope}, {"lead", x.lead},
  };
  w.begin_object();
  for (const auto& [k, value] : keys) {
    w.key(k);
    w.real(value);
  }
  w.end_object();
}

}  // namespace

std::string_view name(StretchMode m) { return kStretchModes[static_cast<std::size_t>(m)]; }

void write_json(json::Writer& w, const Placement& x) {
  w.begin_object();
  w.key("kind");
  std::visit(base::overloaded{
                 [&](const Placement::Arrangement& a) {
                   w.string("arrangement");
                   w.key("start");
                   w.real(a.start);
                 },
                 [&](const Placement::Session& s) {
                   w.string("session");
                   w.key("scene");
                   w.string(s.scene);
                 },
             },
             x.v);
  w.end_object();
}

void write_json(json::Writer& w, const ClipContent& x) {
  w.begin_object();
  w.key("kind");
  std::visit(base::overloaded{
                 [&](const ClipContent::Audio& a) {
                   w.string("audio");
                   w.key("file");
                   write_json(w, a.file);
                   w.key("offset");
                   w.sint(a.offset);
                   w.key("gain");
                   w.real(a.gain);
                   if (a.warp) {
                     w.key("warp");
                     write_warp(w, *a.warp);
                   }
                   if (a.fades) {
                     w.key("fades");
                     write_fades(w, *a.fades);
                   }
                   // -0 equals 0 and is left out too; a NaN is written, as null.
                   if (a.pitch != 0.0) {
                     w.key("pitch");
                     w.real(a.pitch);
                   }
                   if (a.reversed) {
                     w.key("reversed");
                     w.boolean(true);
                   }
                 },
                 [&](const ClipContent::Midi& m) {
                   w.string("midi");
                   w.key("notes");
                   write_json(w, m.notes);
                   w.key("fill");
                   if (m.fill) {
                     w.begin_object();
                     w.key("kind");
                     if (const auto* e = std::get_if<ClipFill::Every>(&m.fill->v)) {
                       w.string("every");
                       w.key("n");
                       w.uint(e->n);
                     } else {
                       w.string("from");
                       w.key("from");
                       w.real(std::get<ClipFill::From>(m.fill->v).from);
                     }
                     w.end_object();
                   } else {
                     w.null();
                   }
                   if (m.loop) {
                     w.key("loop");
                     w.begin_object();
                     w.key("from");
                     w.real(m.loop->from);
                     w.key("length");
                     w.real(m.loop->length);
                     w.end_object();
                   }
                   if (m.grid != 0.0) {
                     w.key("grid");
                     w.real(m.grid);
                   }
                 },
             },
             x.v);
  w.end_object();
}

void write_json(json::Writer& w, const ClipNode& x) {
  w.begin_object();
  w.key("id");
  w.string(x.id);
  w.key("track");
  w.string(x.track);
  w.key("placement");
  write_json(w, x.placement);
  w.key("length");
  w.real(x.length);
  w.key("content");
  write_json(w, x.content);
  w.end_object();
}

// ---- Readers ----

namespace {

json::Result<StretchMode> read_mode(const bj::value& v) {
  return read_enum<StretchMode>(v, kStretchModes);
}

json::Result<WarpPin> read_pin(const bj::value& v) {
  static const std::array<Field<WarpPin>, 2> fields = {
      VELK_FIELD(WarpPin, source, "source", Required, u64),
      VELK_FIELD(WarpPin, output, "output", Required, number),
  };
  return read(v, fields, "struct WarpPin");
}

json::Result<base::Box<BeatsWarp>> read_warp(const bj::value& v) {
  if (v.is_null()) return base::Box<BeatsWarp>();
  static const std::array<Field<BeatsWarp>, 7> fields = {
      VELK_FIELD(BeatsWarp, stretch, "stretch", Required, number),
      VELK_FIELD(BeatsWarp, beatFrames, "beatFrames", Required, number),
      VELK_FIELD(BeatsWarp, onsets, "onsets", Required, list<u64>),
      VELK_FIELD(BeatsWarp, loopStart, "loopStart", Required, u64),
      VELK_FIELD(BeatsWarp, loopEnd, "loopEnd", Required, u64),
      VELK_FIELD(BeatsWarp, pins, "pins", Optional, list<read_pin>),
      VELK_FIELD(BeatsWarp, mode, "mode", Optional, read_mode),
  };
  VELK_TRY(auto warp, read(v, fields, "struct BeatsWarp"));
  return base::Box<BeatsWarp>(std::move(warp));
}

json::Result<AudioFades> read_fades(const bj::value& v) {
  static const std::array<Field<AudioFades>, 9> fields = {
      VELK_FIELD(AudioFades, inStart, "inStart", Required, number),
      VELK_FIELD(AudioFades, inEnd, "inEnd", Required, number),
      VELK_FIELD(AudioFades, inSkew, "inSkew", Required, number),
      VELK_FIELD(AudioFades, inSlope, "inSlope", Required, number),
      VELK_FIELD(AudioFades, outStart, "outStart", Required, number),
      VELK_FIELD(AudioFades, outEnd, "outEnd", Required, number),
      VELK_FIELD(AudioFades, outSkew, "outSkew", Required, number),
      VELK_FIELD(AudioFades, outSlope, "outSlope", Required, number),
      VELK_FIELD(AudioFades, lead, "lead", Required, number),
  };
  return read(v, fields, "struct AudioFades");
}

json::Result<MidiLoop> read_midi_loop(const bj::value& v) {
  static const std::array<Field<MidiLoop>, 2> fields = {
      VELK_FIELD(MidiLoop, from, "from", Required, number),
      VELK_FIELD(MidiLoop, length, "length", Required, number),
  };
  return read(v, fields, "struct MidiLoop");
}

json::Result<ClipFill> read_fill(const bj::value& v) {
  VELK_TRY(auto tag, read_tag(v, "internally tagged enum ClipFill", {"every", "from"}));
  const auto& o = v.get_object();
  if (tag == 0) {
    static const std::array<Field<ClipFill::Every>, 1> fields = {
        VELK_FIELD(ClipFill::Every, n, "n", Required, whole),
    };
    ClipFill::Every e;
    VELK_TRY_VOID(read_fields(o, fields, e, "kind"));
    return ClipFill{e};
  }
  static const std::array<Field<ClipFill::From>, 1> fields = {
      VELK_FIELD(ClipFill::From, from, "from", Required, number),
  };
  ClipFill::From f;
  VELK_TRY_VOID(read_fields(o, fields, f, "kind"));
  return ClipFill{f};
}

}  // namespace

json::Result<Placement> read_placement(const bj::value& v) {
  VELK_TRY(auto tag, read_tag(v, "internally tagged enum Placement", {"arrangement", "session"}));
  const auto& o = v.get_object();
  if (tag == 0) {
    static const std::array<Field<Placement::Arrangement>, 1> fields = {
        VELK_FIELD(Placement::Arrangement, start, "start", Required, number),
    };
    Placement::Arrangement a;
    VELK_TRY_VOID(read_fields(o, fields, a, "kind"));
    return Placement{a};
  }
  static const std::array<Field<Placement::Session>, 1> fields = {
      VELK_FIELD(Placement::Session, scene, "scene", Required, text),
  };
  Placement::Session s;
  VELK_TRY_VOID(read_fields(o, fields, s, "kind"));
  return Placement{s};
}

json::Result<ClipContent> read_clip_content(const bj::value& v) {
  VELK_TRY(auto tag, read_tag(v, "internally tagged enum ClipContent", {"audio", "midi"}));
  const auto& o = v.get_object();
  if (tag == 0) {
    static const std::array<Field<ClipContent::Audio>, 7> fields = {
        VELK_FIELD(ClipContent::Audio, file, "file", Required, read_blob),
        VELK_FIELD(ClipContent::Audio, offset, "offset", Required, json::signed_),
        VELK_FIELD(ClipContent::Audio, gain, "gain", Required, number),
        VELK_FIELD(ClipContent::Audio, warp, "warp", Optional, read_warp),
        VELK_FIELD(ClipContent::Audio, fades, "fades", Optional, nullable<read_fades>),
        VELK_FIELD(ClipContent::Audio, pitch, "pitch", Optional, number),
        VELK_FIELD(ClipContent::Audio, reversed, "reversed", Optional, flag),
    };
    ClipContent::Audio a;
    VELK_TRY_VOID(read_fields(o, fields, a, "kind"));
    return ClipContent{std::move(a)};
  }
  static const std::array<Field<ClipContent::Midi>, 4> fields = {
      VELK_FIELD(ClipContent::Midi, notes, "notes", Required, read_notes),
      VELK_FIELD(ClipContent::Midi, fill, "fill", Required, nullable<read_fill>),
      VELK_FIELD(ClipContent::Midi, loop, "loop", Optional, nullable<read_midi_loop>),
      VELK_FIELD(ClipContent::Midi, grid, "grid", Optional, number),
  };
  ClipContent::Midi m;
  VELK_TRY_VOID(read_fields(o, fields, m, "kind"));
  return ClipContent{std::move(m)};
}

json::Result<ClipNode> read_clip(const bj::value& v) {
  static const std::array<Field<ClipNode>, 5> fields = {
      VELK_FIELD(ClipNode, id, "id", Required, text),
      VELK_FIELD(ClipNode, track, "track", Required, text),
      VELK_FIELD(ClipNode, placement, "placement", Required, read_placement),
      VELK_FIELD(ClipNode, length, "length", Required, number),
      VELK_FIELD(ClipNode, content, "content", Required, read_clip_content),
  };
  return read(v, fields, "struct ClipNode");
}

}  // namespace velk::engine_protocol::messages
