#pragma once
// The catalogue of the agent tools and the parsing of one call.
//
// `Tool` holds the decoded argument record of one tool, one alternative per
// catalogue entry in catalogue order (crop_clip and duplicate_clip_loop hold
// the same record in two alternatives, so the two stay apart).
// `Tool::definitions` gives what an agent lists: name, title, description,
// input schema and hints of every tool. `Tool::parse` turns a call into a tool
// value, or into the refusal text that the agent reads.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/mcp/args/chords.hpp"
#include "velk/mcp/args/comments.hpp"
#include "velk/mcp/args/engine.hpp"
#include "velk/mcp/args/racks.hpp"
#include "velk/mcp/args/song.hpp"
#include "velk/model/json.hpp"

namespace velk::mcp::args {

using ToolArgs = std::variant<
    song::ReadProjectArgs, song::EditVolumePointArgs, song::ReEnableAutomationArgs,
    song::SetTempoArgs, chords::SetKeyArgs, chords::AddChordArgs, chords::UpdateChordArgs,
    chords::RemoveChordArgs, chords::WriteChordsArgs, chords::ReplaceChordBlockArgs,
    chords::SetClipArpArgs, chords::SetClipRhythmArgs, chords::SetClipLineArgs, song::AddTrackArgs,
    song::UpdateTrackArgs, song::ReadMidiClockArgs, song::SetMidiClockArgs, song::AddClipArgs,
    song::AddAudioClipArgs, song::UpdateClipArgs, song::SetClipLoopArgs, song::CropClipArgs,
    song::CropClipArgs, song::SplitClipArgs, song::DuplicateTimeArgs, song::PasteTimeArgs,
    song::SetCrossfadeArgs, song::ConsolidateArgs, song::WriteNotesArgs, song::UpdateNotesArgs,
    song::DuplicateArgs, song::MakeSectionArgs, song::AddVersionArgs, song::AddSlotArgs,
    song::DuplicateSlotArgs, song::SetSlotVersionArgs, song::MakeUniqueArgs, song::UseVersionArgs,
    song::DeleteVersionsArgs, song::RemoveSlotArgs, engine::RecordArgs, engine::StopRecordingArgs,
    engine::CaptureArgs, engine::ExportMixArgs, engine::ExportStemsArgs, engine::PlayArgs,
    engine::StopArgs, engine::LocateArgs, engine::MidiPanicArgs, engine::SendTestNoteArgs,
    engine::SetLoopArgs, song::SetAudioWarpArgs, song::EditWarpMarkerArgs, engine::ChooseTakeArgs,
    comments::ListCommentsArgs, comments::AddCommentArgs, comments::AnswerCommentArgs,
    comments::ResolveCommentArgs, comments::ReactArgs, engine::ListPluginsArgs,
    engine::ListPresetsArgs, engine::LoadPresetArgs, engine::AddSynthArgs, engine::AddDeviceArgs,
    engine::UpdateDeviceArgs, engine::ReadDeviceArgs, engine::SetDeviceParamsArgs,
    racks::GroupDevicesArgs, racks::AddChainArgs, racks::UpdateChainArgs, racks::LoadSamplePadArgs,
    racks::SetDeviceSampleArgs, racks::UngroupArgs, racks::MapMacroArgs, racks::UnmapMacroArgs,
    racks::RenameMacroArgs, racks::ClearMacroArgs, racks::SetMacroCountArgs,
    racks::SetMacroKindArgs, racks::AddVariationArgs, racks::RecallVariationArgs,
    racks::RenameVariationArgs, racks::OverwriteVariationArgs, racks::DeleteVariationArgs,
    racks::SetLocksArgs, racks::ClearLocksArgs, song::AddLockTrigsArgs, song::RemoveLockTrigsArgs,
    song::DeleteArgs, song::RevertTurnArgs, song::EndTurnArgs>;

inline constexpr std::size_t kToolCount = 91;
static_assert(std::variant_size_v<ToolArgs> == kToolCount);

// One entry of the catalogue, compiled in.
struct CatalogueEntry {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  bool read_only = false;
};

// The catalogue in its order; entry i belongs to alternative i of ToolArgs.
std::span<const CatalogueEntry> catalogue();

// The identifier of the JSON Schema dialect of every input schema.
inline constexpr std::string_view kSchemaDialect = "https://json-schema.org/draft/2020-12/schema";

class Tool {
 public:
  // The definitions of all tools in catalogue order, built anew on each call.
  static std::vector<model::json::Json> definitions();

  // Looks the name up (exactly, case included), checks the arguments against
  // the tool's schema and its cross-field rules, and decodes them. Refusals:
  // "Tool <name> not found"; "Input validation error: Invalid arguments for
  // tool <name>: <sentence>, <sentence>, ..."; or the decoder's own text.
  static std::expected<Tool, std::string> parse(std::string_view name,
                                                const model::json::Json& arguments);

  // The input schema of the named tool (without "$schema"), or null.
  static model::json::Json schema_of(std::string_view name);

  std::size_t index() const noexcept { return args.index(); }
  std::string_view name() const noexcept { return catalogue()[args.index()].name; }

  ToolArgs args;
};

}  // namespace velk::mcp::args
