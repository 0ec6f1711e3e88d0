#pragma once
// The argument records of the tools that need the application's engine:
// recording, capture and takes, export, the personal transport, MIDI panic and
// test note, plug-ins, presets, devices and device parameters.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/mcp/args/schema.hpp"
#include "velk/model/id.hpp"

namespace velk::mcp::args::engine {

using schema::Decoded;
using schema::Json;
using schema::Nullable;

namespace id = model::id;

// A recording input: a name or channel text ("Digitakt", "3-4"), kept as
// given, or a channel number counted from 1.
struct Input {
  std::variant<std::string, std::uint64_t> v;
  friend bool operator==(const Input&, const Input&) = default;
  VELK_MCP_ARGUMENT(Input);
};

// The take of choose_take: its id, or its number from 1 in take order.
struct TakeChoice {
  std::variant<id::TakeId, std::uint64_t> v;
  static Decoded<TakeChoice> decode(Json v);
};

// The tracks of export_stems: every track, or the listed ones.
struct StemTracks {
  struct All {
    friend bool operator==(const All&, const All&) = default;
  };
  std::variant<All, std::vector<id::TrackId>> v;
  VELK_MCP_ARGUMENT(StemTracks);
};

enum class DeviceFormat : std::uint8_t { Vst3, Au, Builtin };
inline constexpr std::array<std::string_view, 3> kDeviceFormatWords = {"vst3", "au", "builtin"};
inline std::span<const std::string_view> choice_words(DeviceFormat) { return kDeviceFormatWords; }

struct RecordTrackArgs {
  std::optional<Input> input;
  std::optional<id::TrackId> trackId;
  VELK_MCP_ARGUMENT(RecordTrackArgs);
};

struct DeviceParamArgs {
  std::string id;
  std::optional<std::string> text;
  std::optional<Nullable<double>> value;  // null gives the param back to the device
  VELK_MCP_ARGUMENT(DeviceParamArgs);
};

struct RecordArgs {
  std::optional<std::vector<RecordTrackArgs>> tracks;
  std::uint64_t bars = 0;
  std::uint64_t takes = 0;
  VELK_MCP_ARGUMENT(RecordArgs);
};

struct StopRecordingArgs {
  VELK_MCP_ARGUMENT(StopRecordingArgs);
};

struct CaptureArgs {
  std::optional<std::vector<Input>> inputs;
  std::optional<double> seconds;
  VELK_MCP_ARGUMENT(CaptureArgs);
};

struct ExportMixArgs {
  std::string path;
  VELK_MCP_ARGUMENT(ExportMixArgs);
};

struct ExportStemsArgs {
  std::string folder;
  std::optional<StemTracks> tracks;
  std::optional<bool> effects;
  VELK_MCP_ARGUMENT(ExportStemsArgs);
};

struct PlayArgs {
  std::optional<double> beat;
  VELK_MCP_ARGUMENT(PlayArgs);
};

struct StopArgs {
  VELK_MCP_ARGUMENT(StopArgs);
};

struct LocateArgs {
  double beat = 0;
  VELK_MCP_ARGUMENT(LocateArgs);
};

struct MidiPanicArgs {
  VELK_MCP_ARGUMENT(MidiPanicArgs);
};

struct SendTestNoteArgs {
  std::string port;
  std::optional<std::uint64_t> channel;
  VELK_MCP_ARGUMENT(SendTestNoteArgs);
};

struct SetLoopArgs {
  std::optional<std::uint64_t> startBar;
  std::optional<std::uint64_t> bars;
  std::optional<bool> on;
  VELK_MCP_ARGUMENT(SetLoopArgs);
};

struct ChooseTakeArgs {
  id::ClipId clipId;
  TakeChoice take;
  VELK_MCP_ARGUMENT(ChooseTakeArgs);
};

struct ListPluginsArgs {
  std::optional<std::string> query;
  VELK_MCP_ARGUMENT(ListPluginsArgs);
};

struct ListPresetsArgs {
  std::optional<std::string> query;
  VELK_MCP_ARGUMENT(ListPresetsArgs);
};

struct LoadPresetArgs {
  std::string presetId;
  std::optional<id::TrackId> trackId;
  std::optional<id::ChainId> chainId;
  std::optional<std::uint64_t> index;
  VELK_MCP_ARGUMENT(LoadPresetArgs);
};

struct AddSynthArgs {
  std::optional<id::TrackId> trackId;
  std::optional<id::ChainId> chainId;
  std::optional<std::string> preset;  // one of the six factory preset names
  VELK_MCP_ARGUMENT(AddSynthArgs);
};

struct AddDeviceArgs {
  std::optional<id::TrackId> trackId;
  std::optional<id::ChainId> chainId;
  std::optional<std::uint64_t> index;
  DeviceFormat format = DeviceFormat::Builtin;
  std::string uid;
  std::optional<std::string> name;
  VELK_MCP_ARGUMENT(AddDeviceArgs);
};

struct UpdateDeviceArgs {
  id::DeviceId deviceId;
  std::optional<bool> enabled;
  std::optional<id::TrackId> trackId;
  std::optional<id::ChainId> chainId;
  std::optional<std::uint64_t> index;
  VELK_MCP_ARGUMENT(UpdateDeviceArgs);
};

struct ReadDeviceArgs {
  id::DeviceId deviceId;
  std::optional<std::string> query;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> limit;
  VELK_MCP_ARGUMENT(ReadDeviceArgs);
};

struct SetDeviceParamsArgs {
  id::DeviceId deviceId;
  std::vector<DeviceParamArgs> params;
  VELK_MCP_ARGUMENT(SetDeviceParamsArgs);
};

}  // namespace velk::mcp::args::engine
