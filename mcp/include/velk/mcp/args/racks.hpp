#pragma once
// The argument records of the rack tools: grouping and chains, drum pads and
// samples, macros, variations and parameter locks.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/mcp/args/schema.hpp"
#include "velk/model/id.hpp"

namespace velk::mcp::args::racks {

using schema::Decoded;
using schema::Json;
using schema::Nullable;
using schema::SortedMap;

namespace id = model::id;

enum class MacroKindArg : std::uint8_t { Knob, Button };
inline constexpr std::array<std::string_view, 2> kMacroKindWords = {"knob", "button"};
inline std::span<const std::string_view> choice_words(MacroKindArg) { return kMacroKindWords; }

// The MIDI notes a chain plays: low to high, one note for a pad.
struct KeyArgs {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  VELK_MCP_ARGUMENT(KeyArgs);
};

struct GroupDevicesArgs {
  std::vector<id::DeviceId> deviceIds;
  std::optional<std::string> name;
  VELK_MCP_ARGUMENT(GroupDevicesArgs);
};

struct AddChainArgs {
  id::DeviceId rackId;
  std::optional<std::string> name;
  std::optional<KeyArgs> key;
  std::optional<std::uint64_t> plays;
  std::optional<std::uint64_t> choke;
  VELK_MCP_ARGUMENT(AddChainArgs);
};

// Absent keeps a setting, null clears it, a value sets it.
struct UpdateChainArgs {
  id::ChainId chainId;
  std::optional<std::string> name;
  std::optional<Nullable<KeyArgs>> key;
  std::optional<Nullable<std::uint64_t>> plays;
  std::optional<Nullable<std::uint64_t>> choke;
  VELK_MCP_ARGUMENT(UpdateChainArgs);
};

struct LoadSamplePadArgs {
  std::optional<id::DeviceId> rackId;
  std::optional<id::TrackId> trackId;
  std::string path;
  std::optional<std::uint64_t> note;
  std::optional<std::string> name;
  VELK_MCP_ARGUMENT(LoadSamplePadArgs);
};

struct SetDeviceSampleArgs {
  id::DeviceId deviceId;
  Nullable<std::string> path;  // null clears the sample
  VELK_MCP_ARGUMENT(SetDeviceSampleArgs);
};

struct UngroupArgs {
  id::DeviceId rackId;
  VELK_MCP_ARGUMENT(UngroupArgs);
};

struct MapMacroArgs {
  id::DeviceId rackId;
  std::uint64_t macro = 0;
  id::DeviceId deviceId;
  std::string param;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> value;
  VELK_MCP_ARGUMENT(MapMacroArgs);
};

struct UnmapMacroArgs {
  id::DeviceId rackId;
  id::DeviceId deviceId;
  std::string param;
  VELK_MCP_ARGUMENT(UnmapMacroArgs);
};

struct RenameMacroArgs {
  id::DeviceId rackId;
  std::uint64_t macro = 0;
  std::string name;
  VELK_MCP_ARGUMENT(RenameMacroArgs);
};

struct ClearMacroArgs {
  id::DeviceId rackId;
  std::uint64_t macro = 0;
  VELK_MCP_ARGUMENT(ClearMacroArgs);
};

struct SetMacroCountArgs {
  id::DeviceId rackId;
  std::uint64_t count = 0;
  VELK_MCP_ARGUMENT(SetMacroCountArgs);
};

struct SetMacroKindArgs {
  id::DeviceId rackId;
  std::uint64_t macro = 0;
  MacroKindArg kind = MacroKindArg::Knob;
  VELK_MCP_ARGUMENT(SetMacroKindArgs);
};

struct AddVariationArgs {
  id::DeviceId rackId;
  std::optional<std::string> name;
  VELK_MCP_ARGUMENT(AddVariationArgs);
};

struct RecallVariationArgs {
  id::DeviceId rackId;
  id::VariationId variationId;
  VELK_MCP_ARGUMENT(RecallVariationArgs);
};

struct RenameVariationArgs {
  id::DeviceId rackId;
  id::VariationId variationId;
  std::string name;
  VELK_MCP_ARGUMENT(RenameVariationArgs);
};

struct OverwriteVariationArgs {
  id::DeviceId rackId;
  id::VariationId variationId;
  VELK_MCP_ARGUMENT(OverwriteVariationArgs);
};

struct DeleteVariationArgs {
  id::DeviceId rackId;
  id::VariationId variationId;
  VELK_MCP_ARGUMENT(DeleteVariationArgs);
};

// Locks keyed "<deviceId>/<param>" (or "<rackId>/<macro>"), ordered by key;
// null clears that lock.
struct SetLocksArgs {
  std::vector<id::NoteId> noteIds;
  SortedMap<Nullable<double>> locks;
  VELK_MCP_ARGUMENT(SetLocksArgs);
};

struct ClearLocksArgs {
  std::vector<id::NoteId> noteIds;
  VELK_MCP_ARGUMENT(ClearLocksArgs);
};

}  // namespace velk::mcp::args::racks
