#include <algorithm>
#include <array>
#include <cmath>
#include <velk/base/sat_cast.hpp>
#include <velk/engine_protocol/messages/params.hpp>

#include "json/record.hpp"

namespace velk::engine_protocol::messages {

namespace bj = boost::json;
using namespace json::record;

namespace {

constexpr std::array<std::string_view, 3> kCurves = {"linear", "gain", "log"};

// Silence in decibels: the bound below which a bound means no gain, and the
// smallest value of the gain curve.
constexpr double kSilenceDb = -100.0;
constexpr double kDbPerDecade = 20.0;

double clamp_position(double x) {
  if (x < 0.0) x = 0.0;
  if (x > 1.0) x = 1.0;
  return x;
}

double gain_of(double db) { return db <= kSilenceDb ? 0.0 : std::pow(10.0, db / kDbPerDecade); }

json::Result<ParamCurve> read_curve(const bj::value& v) {
  return read_enum<ParamCurve>(v, kCurves);
}

}  // namespace

std::string_view name(ParamCurve c) { return kCurves[static_cast<std::size_t>(c)]; }

double ParamRange::real(double position) const {
  double x = clamp_position(position);
  switch (curve) {
    case ParamCurve::Linear:
      return min + x * (max - min);
    case ParamCurve::Log:
      return min * std::pow(max / min, x);
    case ParamCurve::Gain: {
      double g_min = gain_of(min);
      double g_max = gain_of(max);
      double g = g_min + x * (g_max - g_min);
      if (!(g > 0.0)) return kSilenceDb;
      return std::max(kDbPerDecade * std::log10(g), kSilenceDb);
    }
  }
  return min;
}

std::optional<std::string_view> ParamInfo::step_name(double position) const {
  if (!steps || *steps < 2) return std::nullopt;
  double x = clamp_position(position);
  // std::round takes halves away from zero.
  auto index = base::sat_cast<std::uint64_t>(std::round(x * static_cast<double>(*steps - 1)));
  if (index >= stepNames.size()) return std::nullopt;
  return std::string_view(stepNames[index]);
}

json::Result<ParamRange> read_param_range(const bj::value& v) {
  static const std::array<Field<ParamRange>, 3> fields = {
      VELK_FIELD(ParamRange, min, "min", Required, number),
      VELK_FIELD(ParamRange, max, "max", Required, number),
      VELK_FIELD(ParamRange, curve, "curve", Required, read_curve),
  };
  return read(v, fields, "struct ParamRange");
}

json::Result<ParamInfo> read_param_info(const bj::value& v) {
  static const std::array<Field<ParamInfo>, 8> fields = {
      VELK_FIELD(ParamInfo, id, "id", Required, text),
      VELK_FIELD(ParamInfo, name, "name", Required, text),
      VELK_FIELD(ParamInfo, label, "label", Required, nullable<text>),
      VELK_FIELD(ParamInfo, default_, "default", Required, number),
      VELK_FIELD(ParamInfo, steps, "steps", Required, json::nullable_int),
      VELK_FIELD(ParamInfo, text, "text", Required, nullable<text>),
      VELK_FIELD(ParamInfo, range, "range", Required, nullable<read_param_range>),
      VELK_FIELD(ParamInfo, stepNames, "stepNames", Optional, texts),
  };
  return read(v, fields, "struct ParamInfo");
}

json::Result<std::vector<ParamInfo>> read_param_infos(const bj::value& v) {
  return list<read_param_info>(v);
}

const ParamInfo* next_undriven(std::span<const ParamInfo> params, std::size_t& position,
                               base::FunctionRef<bool(const ParamInfo&)> driven) {
  while (position < params.size()) {
    const ParamInfo& p = params[position++];
    if (!driven(p)) return &p;
  }
  return nullptr;
}

}  // namespace velk::engine_protocol::messages
