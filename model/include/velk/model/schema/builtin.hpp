#pragma once
// The catalogue of built-in device kinds.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "velk/model/json/text.hpp"

namespace velk::model::schema {

enum class Builtin : std::uint8_t {
  Eq,
  Compressor,
  Limiter,
  Utility,
  Saturator,
  Clipper,
  Delay,
  Reverb,
  Drums,
  Sampler,
  Synth,
  TransientShaper,
};

struct BuiltinInfo {
  std::string_view uid;
  Builtin kind;
  std::string_view display_name;
};

inline constexpr std::array<BuiltinInfo, 12> kBuiltins = {{
    {"eq", Builtin::Eq, "EQ"},
    {"compressor", Builtin::Compressor, "Compressor"},
    {"limiter", Builtin::Limiter, "Limiter"},
    {"utility", Builtin::Utility, "Utility"},
    {"saturator", Builtin::Saturator, "Saturator"},
    {"clipper", Builtin::Clipper, "Clipper"},
    {"delay", Builtin::Delay, "Delay"},
    {"reverb", Builtin::Reverb, "Reverb"},
    {"drums", Builtin::Drums, "Drums"},
    {"sampler", Builtin::Sampler, "Sampler"},
    {"synth", Builtin::Synth, "Synth"},
    {"transientShaper", Builtin::TransientShaper, "Transient Shaper"},
}};

constexpr std::string_view uid(Builtin b) noexcept {
  return kBuiltins[static_cast<std::size_t>(b)].uid;
}
constexpr std::string_view display_name(Builtin b) noexcept {
  return kBuiltins[static_cast<std::size_t>(b)].display_name;
}
constexpr std::optional<Builtin> Builtin_from_uid(std::string_view text) noexcept {
  for (const auto& info : kBuiltins) {
    if (info.uid == text) return info.kind;
  }
  return std::nullopt;
}

// The MIDI pitch of the drums voice that a parameter ("3.tune") belongs to.
std::optional<std::uint8_t> drum_voice_pitch(const json::Text& param);

}  // namespace velk::model::schema
