#include "velk/model/schema/builtin.hpp"

#include <string>

#include "schema/utf16.hpp"
#include "velk/model/schema/synth.hpp"

namespace velk::model {
namespace schema {

std::optional<std::uint8_t> drum_voice_pitch(const json::Text& param) {
  static constexpr std::array<std::uint8_t, 8> kPitches = {36, 38, 39, 42, 46, 45, 37, 48};
  static constexpr std::array<std::string_view, 10> kParams = {
      "machine", "level", "tune", "decay", "a", "b", "c", "d", "punch", "drive"};
  auto name = utf8_of(param.units());
  if (!name || name->size() < 3 || (*name)[1] != '.') return std::nullopt;
  const char voice = (*name)[0];
  if (voice < '1' || voice > '8') return std::nullopt;
  const std::string_view rest = std::string_view(*name).substr(2);
  for (std::string_view p : kParams) {
    if (p == rest) return kPitches[static_cast<std::size_t>(voice - '1')];
  }
  return std::nullopt;
}

}  // namespace schema

namespace synth {

json::JsMap<json::Text, double> SynthPreset::params() const {
  json::JsMap<json::Text, double> m;
  for (const auto& [name, value] : values) m.insert(json::Text::from(name), value);
  return m;
}

}  // namespace synth
}  // namespace velk::model
