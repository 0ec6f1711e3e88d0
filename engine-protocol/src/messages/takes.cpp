#include <fmt/format.h>

#include <array>
#include <velk/engine_protocol/messages/takes.hpp>

#include "json/record.hpp"

namespace velk::engine_protocol::messages {

namespace bj = boost::json;
using namespace json::record;

void write_json(json::Writer& w, const Loop& x) {
  w.begin_object();
  w.key("start");
  w.real(x.start);
  w.key("length");
  w.real(x.length);
  w.end_object();
}

void write_json(json::Writer& w, const Note& x) {
  w.begin_object();
  w.key("pitch");
  w.uint(x.pitch);
  w.key("velocity");
  w.uint(x.velocity);
  w.key("start");
  w.real(x.start);
  w.key("length");
  w.real(x.length);
  w.end_object();
}

void write_loop_under(json::Writer& w, std::string_view key, const std::optional<Loop>& loop) {
  w.key(key);
  if (loop) {
    write_json(w, *loop);
  } else {
    w.null();
  }
}

json::Result<Loop> read_loop(const bj::value& v) {
  static const std::array<Field<Loop>, 2> fields = {
      VELK_FIELD(Loop, start, "start", Required, number),
      VELK_FIELD(Loop, length, "length", Required, number),
  };
  return read(v, fields, "struct Loop");
}

json::Result<std::optional<Loop>> read_optional_loop(const bj::value& v) {
  return nullable<read_loop>(v);
}

json::Result<Loop> read_loop_text(std::string_view text) {
  VELK_TRY(auto v, json::parse_strict(text));
  return read_loop(v);
}

json::Result<std::optional<Loop>> read_optional_loop_text(std::string_view text) {
  VELK_TRY(auto v, json::parse_strict(text));
  return read_optional_loop(v);
}

json::Result<TakeFile> read_take_file(const bj::value& v) {
  static const std::array<Field<TakeFile>, 5> fields = {
      VELK_FIELD(TakeFile, path, "path", Required, text),
      VELK_FIELD(TakeFile, offset, "offset", Required, whole),
      VELK_FIELD(TakeFile, frames, "frames", Required, whole),
      VELK_FIELD(TakeFile, channels, "channels", Required, whole),
      VELK_FIELD(TakeFile, sampleRate, "sampleRate", Required, number),
  };
  return read(v, fields, "struct TakeFile");
}

namespace {

json::Result<Note> read_note(const bj::value& v) {
  static const std::array<Field<Note>, 4> fields = {
      VELK_FIELD(Note, pitch, "pitch", Required, whole),
      VELK_FIELD(Note, velocity, "velocity", Required, whole),
      VELK_FIELD(Note, start, "start", Required, number),
      VELK_FIELD(Note, length, "length", Required, number),
  };
  return read(v, fields, "struct Note");
}

}  // namespace

json::Result<std::vector<Note>> read_take_notes(const bj::value& v) { return list<read_note>(v); }

std::string take_in_progress(std::uint32_t process, std::uint64_t recording, std::uint64_t input,
                             std::uint64_t take) {
  return fmt::format(".velk-record-{}-{}-{}-{}.wav", process, recording, input, take);
}

}  // namespace velk::engine_protocol::messages
