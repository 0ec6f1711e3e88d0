#pragma once
// Loops, recorded take files and notes, and the names of takes in progress.

#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <velk/engine_protocol/json.hpp>

namespace velk::engine_protocol::messages {

// A loop range of the arrangement transport, in beats.
struct Loop {
  double start = 0.0;
  double length = 0.0;
  friend bool operator==(const Loop&, const Loop&) = default;
};

// The audio file of one recorded take, as the engine reports it.
struct TakeFile {
  std::string path{};
  std::uint64_t offset = 0;
  std::uint64_t frames = 0;
  std::uint64_t channels = 0;
  double sampleRate = 0.0;
  friend bool operator==(const TakeFile&, const TakeFile&) = default;
};

// One MIDI note of a recorded take, and of "midi.audition".
struct Note {
  std::uint64_t pitch = 0;
  std::uint64_t velocity = 0;
  double start = 0.0;
  double length = 0.0;
  friend bool operator==(const Note&, const Note&) = default;
};

void write_json(json::Writer& w, const Loop& x);
void write_json(json::Writer& w, const Note& x);
// The key, then the loop or null.
void write_loop_under(json::Writer& w, std::string_view key, const std::optional<Loop>& loop);

json::Result<Loop> read_loop(const boost::json::value& v);
// Null gives no loop; anything else must be a loop.
json::Result<std::optional<Loop>> read_optional_loop(const boost::json::value& v);
// A loop from JSON text, read strictly (repeated keys refused).
json::Result<Loop> read_loop_text(std::string_view text);
json::Result<std::optional<Loop>> read_optional_loop_text(std::string_view text);
json::Result<TakeFile> read_take_file(const boost::json::value& v);
json::Result<std::vector<Note>> read_take_notes(const boost::json::value& v);

// ".velk-record-{process}-{recording}-{input}-{take}.wav": the file name under
// which the engine writes one input's take while a recording runs.
std::string take_in_progress(std::uint32_t process, std::uint64_t recording, std::uint64_t input,
                             std::uint64_t take);

}  // namespace velk::engine_protocol::messages
