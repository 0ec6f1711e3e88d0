#pragma once
// The enumerations of the control protocol and their wire names.
//
// Every enumeration has one name table, `EnumNames<E>::names`, indexed by the
// enumerator. Readers accept exactly these texts and writers write them, so
// the table order is part of the wire format.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace velk::engine::protocol {

enum class TrackKind : std::uint8_t { Audio, Midi, Hardware, Group, Return, Master };
enum class StretchMode : std::uint8_t { Beats, Tones, Texture, Repitch, Complex, ComplexPro };
enum class ConditionTest : std::uint8_t { Ratio, Fill, Pre, Nei, First };
enum class LockScope : std::uint8_t { Track, Pitch };
enum class PluginFormat : std::uint8_t { Vst3, Au };
enum class BuiltinType : std::uint8_t {
  Eq,
  Compressor,
  Limiter,
  Utility,
  Saturator,
  Delay,
  Reverb,
  Drums,
  Sampler,
  Synth,
  TransientShaper,
  Clipper
};
enum class ClickSound : std::uint8_t { Classic, Click, Wood };
enum class At : std::uint8_t { Now, NextBar };
enum class RenderFormat : std::uint8_t { Wav, Flac };
enum class Dither : std::uint8_t { None, Rectangular, Triangular };
enum class ScanFailure : std::uint8_t { LoadFailed, Crash, Hang };
enum class DeviceLoad : std::uint8_t { Loading, Ready, Failed, Missing };
enum class ParamCurve : std::uint8_t { Linear, Gain, Log };
enum class TargetKind : std::uint8_t { Track, Clip, Device };

template <class E>
struct EnumNames;

// One table per enumeration, with its "expected one of" text spelled out.
#define VELK_PROTOCOL_ENUM_NAMES(E, EXPECTED, ...)                                               \
  template <>                                                                                    \
  struct EnumNames<E> {                                                                          \
    static constexpr std::array<std::string_view,                                                \
                                std::size(std::initializer_list<std::string_view>{__VA_ARGS__})> \
        names = {__VA_ARGS__};                                                                   \
    static constexpr std::string_view expected = EXPECTED;                                       \
  }

VELK_PROTOCOL_ENUM_NAMES(TrackKind, "expected one of audio, midi, hardware, group, return, master",
                         "audio", "midi", "hardware", "group", "return", "master");
VELK_PROTOCOL_ENUM_NAMES(StretchMode,
                         "expected one of beats, tones, texture, repitch, complex, complexPro",
                         "beats", "tones", "texture", "repitch", "complex", "complexPro");
VELK_PROTOCOL_ENUM_NAMES(ConditionTest, "expected one of ratio, fill, pre, nei, first", "ratio",
                         "fill", "pre", "nei", "first");
VELK_PROTOCOL_ENUM_NAMES(LockScope, "expected one of track, pitch", "track", "pitch");
VELK_PROTOCOL_ENUM_NAMES(PluginFormat, "expected one of vst3, au", "vst3", "au");
VELK_PROTOCOL_ENUM_NAMES(BuiltinType,
                         "expected one of eq, compressor, limiter, utility, saturator, delay, "
                         "reverb, drums, sampler, synth, transientShaper, clipper",
                         "eq", "compressor", "limiter", "utility", "saturator", "delay", "reverb",
                         "drums", "sampler", "synth", "transientShaper", "clipper");
VELK_PROTOCOL_ENUM_NAMES(ClickSound, "expected one of classic, click, wood", "classic", "click",
                         "wood");
VELK_PROTOCOL_ENUM_NAMES(At, "expected one of now, nextBar", "now", "nextBar");
VELK_PROTOCOL_ENUM_NAMES(RenderFormat, "expected one of wav, flac", "wav", "flac");
VELK_PROTOCOL_ENUM_NAMES(Dither, "expected one of none, rectangular, triangular", "none",
                         "rectangular", "triangular");
VELK_PROTOCOL_ENUM_NAMES(ScanFailure, "expected one of load-failed, crash, hang", "load-failed",
                         "crash", "hang");
VELK_PROTOCOL_ENUM_NAMES(DeviceLoad, "expected one of loading, ready, failed, missing", "loading",
                         "ready", "failed", "missing");
VELK_PROTOCOL_ENUM_NAMES(ParamCurve, "expected one of linear, gain, log", "linear", "gain", "log");
VELK_PROTOCOL_ENUM_NAMES(TargetKind, "expected one of track, clip, device", "track", "clip",
                         "device");

#undef VELK_PROTOCOL_ENUM_NAMES

template <class E>
concept ProtocolEnum = requires {
  EnumNames<E>::names;
};

// The wire name of an enumerator.
template <ProtocolEnum E>
constexpr std::string_view name(E value) {
  return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// The enumerator that a wire name spells, compared exactly.
template <ProtocolEnum E>
constexpr std::optional<E> fromName(std::string_view text) {
  const auto& names = EnumNames<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace velk::engine::protocol
