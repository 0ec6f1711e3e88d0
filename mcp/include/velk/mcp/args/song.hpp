#pragma once
// The argument records of the song tools: reading the project, automation,
// tempo, tracks, MIDI clock, clips, time edits, crossfades, notes, lock trigs,
// sections with their versions and slots, warp, deletion and turns.
//
// Records hold what the agent sent and nothing more: an optional field that
// was absent stays empty (the tool applies the default that its description
// promises), no decoder checks a bound (the schema check did) and no decoder
// relates fields (the cross-field rules did).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/mcp/args/schema.hpp"
#include "velk/model/id.hpp"
#include "velk/model/json.hpp"
#include "velk/model/schema/rows.hpp"

namespace velk::mcp::args::song {

using schema::Decoded;
using schema::Json;
using schema::Nullable;
using schema::SortedMap;

namespace id = model::id;
// A warp marker of an audio clip, named by the id that read_project gives.
using WarpMarkerId = id::Id<struct WarpMarkerTag>;

// Word choices: each value is the position of its word.
enum class TrackType : std::uint8_t { Audio, Midi, Hardware, Group, Return };
inline constexpr std::array<std::string_view, 5> kTrackTypeWords = {"audio", "midi", "hardware",
                                                                    "group", "return"};
inline std::span<const std::string_view> choice_words(TrackType) { return kTrackTypeWords; }

enum class EnvelopeKind : std::uint8_t {
  TrackVolume,
  TrackPan,
  TrackPanLeft,
  TrackPanRight,
  Send,
  Param
};
inline constexpr std::array<std::string_view, 6> kEnvelopeKindWords = {
    "trackVolume", "trackPan", "trackPanLeft", "trackPanRight", "send", "param"};
inline std::span<const std::string_view> choice_words(EnvelopeKind) { return kEnvelopeKindWords; }

enum class WarpModeArgs : std::uint8_t { Beats, Tones, Texture, Repitch, Complex, ComplexPro };
inline constexpr std::array<std::string_view, 6> kWarpModeWords = {
    "beats", "tones", "texture", "repitch", "complex", "complexPro"};
inline std::span<const std::string_view> choice_words(WarpModeArgs) { return kWarpModeWords; }

enum class ConditionKind : std::uint8_t { Ratio, Fill, Pre, Nei, First };
inline constexpr std::array<std::string_view, 5> kConditionKindWords = {"ratio", "fill", "pre",
                                                                        "nei", "first"};
inline std::span<const std::string_view> choice_words(ConditionKind) { return kConditionKindWords; }

enum class RepeatRate : std::uint8_t {
  Sixteenth,
  SixteenthTriplet,
  ThirtySecond,
  ThirtySecondTriplet,
  SixtyFourth
};
inline constexpr std::array<std::string_view, 5> kRepeatRateWords = {"1/16", "1/16T", "1/32",
                                                                     "1/32T", "1/64"};
inline std::span<const std::string_view> choice_words(RepeatRate) { return kRepeatRateWords; }

enum class RowRateArgs : std::uint8_t {
  ThirtySecond,
  SixteenthTriplet,
  Sixteenth,
  EighthTriplet,
  Eighth,
  Quarter
};
inline std::span<const std::string_view> choice_words(RowRateArgs) {
  return model::rows::kRowRateNames;
}

enum class RowDirArgs : std::uint8_t { Forward, Backward, Pingpong };
inline std::span<const std::string_view> choice_words(RowDirArgs) {
  return model::rows::kRowDirNames;
}

enum class ClipFillKind : std::uint8_t { Off, Last, Every };
inline constexpr std::array<std::string_view, 3> kClipFillKindWords = {"off", "last", "every"};
inline std::span<const std::string_view> choice_words(ClipFillKind) { return kClipFillKindWords; }

// The note value of a beat; a number, not a word.
enum class Denominator : std::uint8_t { One, Two, Four, Eight, Sixteen };
inline constexpr std::array<double, 5> kDenominators = {1, 2, 4, 8, 16};

// One id given to delete, exactly as the agent wrote it.
struct DeleteId {
  std::string text;
  friend bool operator==(const DeleteId&, const DeleteId&) = default;
};

// --- Shared note records ----------------------------------------------------

struct ConditionArgs {
  ConditionKind kind = ConditionKind::Ratio;
  std::optional<std::uint64_t> a;
  std::optional<std::uint64_t> b;
  std::optional<bool> not_;
  VELK_MCP_ARGUMENT(ConditionArgs);
};

struct RepeatArgs {
  RepeatRate rate = RepeatRate::Sixteenth;
  std::optional<double> fade;
  VELK_MCP_ARGUMENT(RepeatArgs);
};

struct NoteArgs {
  std::uint64_t pitch = 0;
  double start = 0;
  double length = 0;
  std::optional<std::uint64_t> velocity;
  std::optional<double> chance;
  std::optional<ConditionArgs> condition;
  std::optional<RepeatArgs> repeat;
  VELK_MCP_ARGUMENT(NoteArgs);
};

// A write_notes note with its parameter locks ("<deviceId>/<param>" to a
// normalised value, or null to clear that lock), ordered by key.
struct LockedNoteArgs {
  NoteArgs note;
  std::optional<SortedMap<Nullable<double>>> locks;
  VELK_MCP_ARGUMENT(LockedNoteArgs);
};

struct NoteUpdateArgs {
  id::NoteId noteId;
  std::optional<std::uint64_t> pitch;
  std::optional<double> start;
  std::optional<double> length;
  std::optional<std::uint64_t> velocity;
  std::optional<Nullable<double>> chance;
  std::optional<Nullable<ConditionArgs>> condition;
  std::optional<Nullable<RepeatArgs>> repeat;
  VELK_MCP_ARGUMENT(NoteUpdateArgs);
};

struct LockTrigArgs {
  std::uint64_t pitch = 0;
  double start = 0;
  std::optional<double> length;
  std::optional<double> chance;
  std::optional<ConditionArgs> condition;
  std::optional<SortedMap<double>> locks;
  VELK_MCP_ARGUMENT(LockTrigArgs);
};

// --- Shared clip records ----------------------------------------------------

struct RowArgs {
  std::optional<Nullable<std::uint64_t>> steps;
  std::optional<Nullable<RowRateArgs>> rate;
  std::optional<Nullable<RowDirArgs>> dir;
  std::optional<Nullable<double>> swing;
  VELK_MCP_ARGUMENT(RowArgs);
};

struct ClipFillArgs {
  ClipFillKind kind = ClipFillKind::Off;
  std::optional<std::uint64_t> n;
  VELK_MCP_ARGUMENT(ClipFillArgs);
};

// --- Tool records, in catalogue order ----------------------------------------

struct ReadProjectArgs {
  std::optional<std::vector<id::ClipId>> notesFor;
  VELK_MCP_ARGUMENT(ReadProjectArgs);
};

struct EditVolumePointArgs {
  std::optional<id::TrackId> trackId;
  std::optional<id::PointId> pointId;
  std::optional<double> beat;
  std::optional<double> gainDb;
  std::optional<bool> delete_;
  VELK_MCP_ARGUMENT(EditVolumePointArgs);
};

struct ReEnableAutomationArgs {
  std::optional<EnvelopeKind> target;
  std::optional<id::TrackId> trackId;
  std::optional<id::TrackId> to;
  std::optional<id::DeviceId> deviceId;
  std::optional<std::string> param;
  VELK_MCP_ARGUMENT(ReEnableAutomationArgs);
};

struct SetTempoArgs {
  std::optional<double> tempo;
  std::optional<std::uint64_t> numerator;
  std::optional<Denominator> denominator;
  std::optional<Nullable<double>> swing;
  VELK_MCP_ARGUMENT(SetTempoArgs);
};

struct AddTrackArgs {
  std::string name;
  TrackType type = TrackType::Audio;
  std::optional<std::string> port;
  std::optional<std::uint64_t> channel;
  std::optional<Nullable<id::TrackId>> after;
  std::optional<id::TrackId> group;
  VELK_MCP_ARGUMENT(AddTrackArgs);
};

struct UpdateTrackArgs {
  id::TrackId trackId;
  std::optional<std::string> name;
  std::optional<Nullable<id::TrackId>> after;
  std::optional<Nullable<id::TrackId>> group;
  std::optional<bool> muted;
  std::optional<double> gainDb;
  std::optional<double> pan;
  std::optional<model::json::JsMap<id::TrackId, Nullable<double>>> sendsDb;
  std::optional<Nullable<double>> swing;
  VELK_MCP_ARGUMENT(UpdateTrackArgs);
};

struct ReadMidiClockArgs {
  VELK_MCP_ARGUMENT(ReadMidiClockArgs);
};

struct SetMidiClockArgs {
  std::string port;
  std::optional<bool> clock;
  std::optional<double> offsetMs;
  VELK_MCP_ARGUMENT(SetMidiClockArgs);
};

struct AddClipArgs {
  id::TrackId trackId;
  double start = 0;
  std::optional<id::VersionId> versionId;
  double length = 0;
  std::optional<std::string> name;
  std::optional<std::vector<NoteArgs>> notes;
  std::optional<model::json::JsMap<model::rows::RowPitch, RowArgs>> rows;
  std::optional<ClipFillArgs> fill;
  VELK_MCP_ARGUMENT(AddClipArgs);
};

struct AddAudioClipArgs {
  std::string path;
  double start = 0;
  std::optional<id::TrackId> trackId;
  VELK_MCP_ARGUMENT(AddAudioClipArgs);
};

struct UpdateClipArgs {
  std::optional<double> gainDb;
  std::optional<std::int64_t> transpose;
  std::optional<std::int64_t> detune;
  std::optional<bool> reverse;
  id::ClipId clipId;
  std::optional<id::TrackId> trackId;
  std::optional<double> start;
  std::optional<double> length;
  std::optional<std::string> name;
  std::optional<double> trimStart;
  std::optional<model::json::JsMap<model::rows::RowPitch, Nullable<RowArgs>>> rows;
  std::optional<ClipFillArgs> fill;
  VELK_MCP_ARGUMENT(UpdateClipArgs);
};

struct SetClipLoopArgs {
  id::ClipId clipId;
  std::optional<double> start;
  std::optional<double> end;
  std::optional<bool> loop;
  std::optional<double> loopStart;
  std::optional<double> loopLength;
  VELK_MCP_ARGUMENT(SetClipLoopArgs);
};

// crop_clip and duplicate_clip_loop both take this record.
struct CropClipArgs {
  id::ClipId clipId;
  VELK_MCP_ARGUMENT(CropClipArgs);
};

struct SplitClipArgs {
  id::ClipId clipId;
  std::vector<double> at;
  VELK_MCP_ARGUMENT(SplitClipArgs);
};

struct DuplicateTimeArgs {
  double start = 0;
  double end = 0;
  VELK_MCP_ARGUMENT(DuplicateTimeArgs);
};

struct PasteTimeArgs {
  double start = 0;
  double end = 0;
  double at = 0;
  VELK_MCP_ARGUMENT(PasteTimeArgs);
};

struct SetCrossfadeArgs {
  id::ClipId leftClipId;
  id::ClipId rightClipId;
  std::optional<double> length;
  std::optional<double> skew;
  std::optional<double> slope;
  std::optional<double> join;
  VELK_MCP_ARGUMENT(SetCrossfadeArgs);
};

struct ConsolidateArgs {
  std::vector<id::TrackId> trackIds;
  double start = 0;
  double end = 0;
  VELK_MCP_ARGUMENT(ConsolidateArgs);
};

struct WriteNotesArgs {
  id::ClipId clipId;
  std::vector<LockedNoteArgs> notes;
  std::optional<bool> replace;
  VELK_MCP_ARGUMENT(WriteNotesArgs);
};

struct UpdateNotesArgs {
  std::optional<std::vector<NoteUpdateArgs>> notes;
  std::optional<std::vector<id::NoteId>> remove;
  VELK_MCP_ARGUMENT(UpdateNotesArgs);
};

struct DuplicateArgs {
  std::vector<id::ClipId> clipIds;
  double start = 0;
  std::optional<id::TrackId> trackId;
  std::optional<std::uint64_t> count;
  VELK_MCP_ARGUMENT(DuplicateArgs);
};

struct MakeSectionArgs {
  std::string name;
  double start = 0;
  double length = 0;
  VELK_MCP_ARGUMENT(MakeSectionArgs);
};

struct AddVersionArgs {
  id::VersionId from;
  VELK_MCP_ARGUMENT(AddVersionArgs);
};

struct AddSlotArgs {
  id::VersionId versionId;
  double start = 0;
  VELK_MCP_ARGUMENT(AddSlotArgs);
};

struct DuplicateSlotArgs {
  id::SlotId slotId;
  VELK_MCP_ARGUMENT(DuplicateSlotArgs);
};

struct SetSlotVersionArgs {
  id::SlotId slotId;
  id::VersionId versionId;
  VELK_MCP_ARGUMENT(SetSlotVersionArgs);
};

struct MakeUniqueArgs {
  id::SlotId slotId;
  VELK_MCP_ARGUMENT(MakeUniqueArgs);
};

struct UseVersionArgs {
  id::VersionId versionId;
  std::optional<std::vector<id::SlotId>> slotIds;
  VELK_MCP_ARGUMENT(UseVersionArgs);
};

struct DeleteVersionsArgs {
  std::optional<std::vector<id::VersionId>> versionIds;
  std::optional<id::SectionId> sectionId;
  VELK_MCP_ARGUMENT(DeleteVersionsArgs);
};

struct RemoveSlotArgs {
  id::SlotId slotId;
  VELK_MCP_ARGUMENT(RemoveSlotArgs);
};

struct SetAudioWarpArgs {
  id::ClipId clipId;
  std::optional<bool> enabled;
  std::optional<double> sourceBpm;
  std::optional<WarpModeArgs> mode;
  VELK_MCP_ARGUMENT(SetAudioWarpArgs);
};

struct EditWarpMarkerArgs {
  id::ClipId clipId;
  std::optional<WarpMarkerId> markerId;
  std::optional<std::uint64_t> frame;
  std::optional<double> beat;
  std::optional<bool> delete_;
  std::optional<double> segmentBpm;
  VELK_MCP_ARGUMENT(EditWarpMarkerArgs);
};

struct AddLockTrigsArgs {
  id::ClipId clipId;
  std::vector<LockTrigArgs> lockTrigs;
  VELK_MCP_ARGUMENT(AddLockTrigsArgs);
};

struct RemoveLockTrigsArgs {
  std::vector<id::NoteId> lockTrigIds;
  VELK_MCP_ARGUMENT(RemoveLockTrigsArgs);
};

struct DeleteArgs {
  std::vector<DeleteId> ids;
  VELK_MCP_ARGUMENT(DeleteArgs);
};

struct RevertTurnArgs {
  std::optional<id::TurnId> turnId;
  VELK_MCP_ARGUMENT(RevertTurnArgs);
};

struct EndTurnArgs {
  VELK_MCP_ARGUMENT(EndTurnArgs);
};

}  // namespace velk::mcp::args::song

namespace velk::mcp::args::schema {

template <>
struct Argument<song::DeleteId> {
  static Json schema() { return text(); }
  static Decoded<song::DeleteId> decode(Json v) {
    auto t = decode_text(std::move(v));
    if (!t) return std::unexpected(std::move(t.error()));
    return song::DeleteId{std::move(*t)};
  }
};

template <>
struct Argument<song::Denominator> {
  static Json schema();
  static Decoded<song::Denominator> decode(Json v);
};

}  // namespace velk::mcp::args::schema
