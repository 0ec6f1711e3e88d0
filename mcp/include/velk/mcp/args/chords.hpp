#pragma once
// The argument records of the key, favourite chord, chord writing,
// arpeggiator, Rhythm and melody-line tools, with the chord-spec types they
// share (voicing, alterations, voicing moves).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/mcp/args/schema.hpp"
#include "velk/model/id.hpp"
#include "velk/model/schema/chord.hpp"

namespace velk::mcp::args::chords {

using schema::Decoded;
using schema::Json;
using schema::Nullable;

namespace id = model::id;
// A favourite chord of the song.
using ChordId = id::Id<struct FavoriteChordTag>;

enum class VoicingArg : std::uint8_t { Root, Near, Spread };
inline constexpr std::array<std::string_view, 3> kVoicingWords = {"root", "near", "spread"};
inline std::span<const std::string_view> choice_words(VoicingArg) { return kVoicingWords; }

enum class AlterArg : std::uint8_t { Power, Sus2, Sus4, Add6, Add69, Add911, Quartal };
inline constexpr std::array<std::string_view, 7> kAlterWords = {"power", "sus2",   "sus4",   "add6",
                                                                "add69", "add911", "quartal"};
inline std::span<const std::string_view> choice_words(AlterArg) { return kAlterWords; }

using ToneArg = model::harmony::chord::DropTone;

// One voicing move: a kind and, for the keyed kinds, its amount.
struct MoveArg {
  enum class Kind : std::uint8_t {
    Octave,
    SpreadUp,
    SpreadDown,
    SpreadBoth,
    Rotate,
    WidestDown,
    Drop,
    Transpose
  };
  Kind kind = Kind::SpreadBoth;
  std::int8_t amount = 0;        // octave, spread, rotate, transpose
  ToneArg tone = ToneArg::Root;  // drop
  friend bool operator==(const MoveArg&, const MoveArg&) = default;
  VELK_MCP_ARGUMENT(MoveArg);
};

enum class ArpModeArg : std::uint8_t { Off, Up, Down, Cycle };
inline constexpr std::array<std::string_view, 4> kArpModeWords = {"off", "up", "down", "cycle"};
inline std::span<const std::string_view> choice_words(ArpModeArg) { return kArpModeWords; }

enum class ArpRateArg : std::uint8_t {
  Quarter,
  Eighth,
  EighthTriplet,
  Sixteenth,
  SixteenthTriplet,
  ThirtySecond
};
inline constexpr std::array<std::string_view, 6> kArpRateWords = {"1/4",  "1/8",   "1/8T",
                                                                  "1/16", "1/16T", "1/32"};
inline std::span<const std::string_view> choice_words(ArpRateArg) { return kArpRateWords; }

enum class ArpGateArg : std::uint8_t { Short, Full, Long };
inline constexpr std::array<std::string_view, 3> kArpGateWords = {"short", "full", "long"};
inline std::span<const std::string_view> choice_words(ArpGateArg) { return kArpGateWords; }

enum class RhythmStepArg : std::uint8_t { Note, Hold, Rest };
inline constexpr std::array<std::string_view, 3> kRhythmStepWords = {"note", "hold", "rest"};
inline std::span<const std::string_view> choice_words(RhythmStepArg) { return kRhythmStepWords; }

// The eight fields of an inline chord spec.
struct ChordSpecFields {
  std::optional<std::uint64_t> step;
  std::optional<std::uint64_t> offset;
  std::optional<std::vector<std::uint64_t>> shape;
  std::optional<std::vector<std::uint64_t>> intervals;
  std::optional<VoicingArg> voicing;
  std::optional<std::uint64_t> bass;
  std::optional<std::vector<AlterArg>> alter;
  std::optional<std::vector<MoveArg>> moves;
};

// The twelve fields that name a chord where one is written: note settings,
// then a favourite chord or an inline spec.
struct ChordFields {
  std::optional<std::uint64_t> velocity;
  std::optional<std::int64_t> octave;
  std::optional<std::uint64_t> center;
  std::optional<ChordId> favoriteId;
  ChordSpecFields spec;
};

struct SetKeyArgs {
  Nullable<std::string> root;  // null clears the song key
  std::optional<std::string> scale;
  VELK_MCP_ARGUMENT(SetKeyArgs);
};

struct AddChordArgs {
  ChordSpecFields spec;
  std::optional<std::string> name;
  VELK_MCP_ARGUMENT(AddChordArgs);
};

struct UpdateChordArgs {
  ChordId chordId;
  ChordSpecFields spec;
  std::optional<Nullable<std::string>> name;
  VELK_MCP_ARGUMENT(UpdateChordArgs);
};

struct RemoveChordArgs {
  ChordId chordId;
  VELK_MCP_ARGUMENT(RemoveChordArgs);
};

struct ChordPlacementArgs {
  double start = 0;
  double length = 0;
  ChordFields chord;
  VELK_MCP_ARGUMENT(ChordPlacementArgs);
};

struct WriteChordsArgs {
  id::ClipId clipId;
  std::vector<ChordPlacementArgs> chords;
  std::optional<bool> replace;
  VELK_MCP_ARGUMENT(WriteChordsArgs);
};

struct ReplaceChordBlockArgs {
  id::ClipId clipId;
  std::vector<id::NoteId> noteIds;
  ChordFields chord;
  VELK_MCP_ARGUMENT(ReplaceChordBlockArgs);
};

struct ArpStepArgs {
  std::optional<bool> silent;
  std::optional<std::int64_t> offset;
  VELK_MCP_ARGUMENT(ArpStepArgs);
};

struct SetClipArpArgs {
  id::ClipId clipId;
  std::optional<ArpModeArg> mode;
  std::optional<ArpRateArg> rate;
  std::optional<std::uint64_t> octaves;
  std::optional<ArpGateArg> gate;
  std::optional<std::vector<ArpStepArgs>> steps;
  std::optional<bool> clear;
  VELK_MCP_ARGUMENT(SetClipArpArgs);
};

struct SetClipRhythmArgs {
  id::ClipId clipId;
  std::optional<std::vector<RhythmStepArg>> rhythm;
  std::optional<bool> clear;
  VELK_MCP_ARGUMENT(SetClipRhythmArgs);
};

struct LineStepArgs {
  std::uint64_t step = 0;
  Nullable<std::uint64_t> pitch;  // null clears the step
  std::optional<std::uint64_t> length;
  VELK_MCP_ARGUMENT(LineStepArgs);
};

struct SetClipLineArgs {
  id::ClipId clipId;
  std::vector<LineStepArgs> steps;
  VELK_MCP_ARGUMENT(SetClipLineArgs);
};

}  // namespace velk::mcp::args::chords
