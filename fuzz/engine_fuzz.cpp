// Mutation fuzzing of the engine's readers of outside input: the strict JSON
// parser, the command decoder and the frame reader that cuts the control
// channel's bytes into payloads. The seeds are the commands the application
// writes (the shared protocol fixtures, pinned byte for byte by its tests),
// the engine's own encoding of each, and commands with numbers at the edges
// of what a render or a graph can hold.

#include <boost/json/serialize.hpp>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver.hpp"
#include "velk/engine/protocol/commands.hpp"
#include "velk/engine/protocol/frame.hpp"
#include "velk/engine/protocol/json.hpp"

namespace velk::fuzz {
namespace {

namespace protocol = velk::engine::protocol;

std::vector<std::string> fixture_lines() {
  const std::filesystem::path root =
      std::filesystem::path(VELK_FUZZ_SOURCE_DIR) / "testdata" / "protocol";
  std::vector<std::filesystem::path> files;
  for (const char* group : {"commands", "full-graph", "above-safe"}) {
    for (const auto& e : std::filesystem::directory_iterator(root / group))
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> lines;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) lines.push_back(line);
    }
  }
  return lines;
}

// Commands whose numbers overflow what a render or a peak read turns into
// sample counts, and lists far longer than any song has.
std::vector<std::string> edge_commands() {
  return {
      R"({"type":"render","path":"/r.wav","start":0.0,"length":1e300,"sampleRate":1e300,"format":"wav","id":1})",
      R"({"type":"render","path":"/r.wav","start":-1e300,"length":9007199254740991,"sampleRate":4294967296.0,"format":"wav","id":2})",
      R"({"type":"render","path":"/r.wav","start":0.0,"length":16.0,"sampleRate":0.0,"format":"wav","wav":{"rate":9007199254740991,"depth":9007199254740991,"dither":"none","mono":true,"normalize":true,"asLoop":true},"id":3})",
      R"({"type":"peaks.read","file":"/a.wav","samplesPerPeak":0,"first":9007199254740991,"count":9007199254740991,"id":4})",
  };
}

std::string framed(const std::vector<std::string>& payloads) {
  std::string out;
  for (const auto& p : payloads) {
    const auto n = static_cast<std::uint32_t>(p.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    out += p;
  }
  return out;
}

std::optional<std::string> read_json(std::string_view input) {
  const auto value = protocol::parseJson(input);
  if (!value) {
    if (value.error().message().empty()) return "an empty refusal";
    return std::nullopt;
  }
  // Boost.JSON's text of a value the strict parser took is taken again.
  const std::string text = boost::json::serialize(*value);
  const auto again = protocol::parseJson(text);
  if (!again) return "the serialized value is refused: " + again.error().message();
  if (*again != *value) return "the serialized value reads as another value";
  return std::nullopt;
}

std::optional<std::string> read_command(std::string_view input) {
  protocol::Command command;
  const auto result = protocol::decode(input, command);
  if (!result) {
    if (result.error().message().empty()) return "an empty refusal";
    return std::nullopt;
  }
  // Every command read is written back in a form the engine reads again as
  // the same command. Only its kind and id are compared: the engine writes
  // numbers with 15 or 16 significant digits (its audio library's form, which
  // its message tests pin), so a double may come back one unit of the last
  // place apart.
  const std::string text = protocol::encode(command);
  protocol::Command back;
  const auto again = protocol::decode(text, back);
  if (!again) return "the engine's own encoding is refused: " + again.error().message();
  if (back.id != command.id || back.body.index() != command.body.index()) {
    return "the engine's own encoding reads as another command";
  }
  return std::nullopt;
}

// Pushes the bytes in pieces of a size drawn from the input itself (so a
// replay cuts them the same way) and decodes every whole frame.
std::optional<std::string> read_frames(std::string_view input) {
  protocol::FrameReader reader;
  const std::size_t piece = input.empty() ? 1 : 1 + static_cast<unsigned char>(input.back()) % 64;
  std::size_t at = 0;
  while (at < input.size()) {
    const std::size_t n = std::min(piece, input.size() - at);
    if (!reader.push(input.data() + at, n))
      return std::nullopt;  // a refused header ends the channel
    at += n;
    juce::MemoryBlock payload;
    while (reader.next(payload)) {
      if (payload.getSize() > protocol::kFrameLimit) return "a payload longer than the limit";
      protocol::Command command;
      (void)protocol::decode(payload, command);
    }
  }
  return std::nullopt;
}

}  // namespace
}  // namespace velk::fuzz

int main(int argc, char** argv) {
  using namespace velk::fuzz;
  std::vector<std::string> commands = fixture_lines();
  const std::size_t written = commands.size();
  for (std::size_t i = 0; i < written; ++i) {
    velk::engine::protocol::Command c;
    if (velk::engine::protocol::decode(commands[i], c))
      commands.push_back(velk::engine::protocol::encode(c));
  }
  for (auto& e : edge_commands()) commands.push_back(std::move(e));
  std::vector<std::string> streams;
  for (std::size_t i = 0; i + 2 < commands.size(); i += 3) {
    streams.push_back(framed({commands[i], commands[i + 1], commands[i + 2]}));
  }
  return run(argc, argv,
             {
                 Target{"engine-json", commands, read_json},
                 Target{"command", commands, read_command},
                 Target{"frames", streams, read_frames},
             });
}
