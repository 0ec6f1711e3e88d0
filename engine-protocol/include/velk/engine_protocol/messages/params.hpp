#pragma once
// Parameter descriptions of devices: value ranges, step names, and the scan
// that offers only parameters no rack macro drives.

#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <velk/base/function_ref.hpp>
#include <velk/engine_protocol/json.hpp>

namespace velk::engine_protocol::messages {

enum class ParamCurve : std::uint8_t { Linear, Gain, Log };
std::string_view name(ParamCurve c);

struct ParamRange {
  double min = 0.0;
  double max = 1.0;
  ParamCurve curve = ParamCurve::Linear;

  // The value at a position from 0 to 1 (clamped).
  double real(double position) const;
  friend bool operator==(const ParamRange&, const ParamRange&) = default;
};

// One parameter of a device, as "device.params" reports it.
struct ParamInfo {
  std::string id{};
  std::string name{};
  std::optional<std::string> label{};
  double default_ = 0.0;
  std::optional<std::uint64_t> steps{};
  std::optional<std::string> text{};
  std::optional<ParamRange> range{};
  std::vector<std::string> stepNames{};

  // The name of the step at a position of a stepped parameter, without copying.
  std::optional<std::string_view> step_name(double position) const;
  friend bool operator==(const ParamInfo&, const ParamInfo&) = default;
};

json::Result<ParamRange> read_param_range(const boost::json::value& v);
json::Result<ParamInfo> read_param_info(const boost::json::value& v);
json::Result<std::vector<ParamInfo>> read_param_infos(const boost::json::value& v);

// One step of the envelope chooser's scan: the next parameter from `position`
// that `driven` reports no rack macro drives, with `position` left just after
// it; nothing, with `position` at the end, when none is left. The caller asks
// the project whether a macro drives the device's parameter of that id.
const ParamInfo* next_undriven(std::span<const ParamInfo> params, std::size_t& position,
                               base::FunctionRef<bool(const ParamInfo&)> driven);

}  // namespace velk::engine_protocol::messages
