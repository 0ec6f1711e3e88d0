#include "velk/engine/protocol/builtin_params.hpp"

#include <initializer_list>
#include <string_view>

namespace velk::engine::protocol {
namespace {

std::vector<std::string> list(std::initializer_list<std::string_view> keys) {
  return std::vector<std::string>(keys.begin(), keys.end());
}

}  // namespace

std::vector<std::string> builtinParams(BuiltinType type) {
  switch (type) {
    case BuiltinType::Eq:
      return list({"lowFrequency",  "lowGain",  "lowQ",     "mid1Frequency", "mid1Gain", "mid1Q",
                   "mid2Frequency", "mid2Gain", "mid2Q",    "highFrequency", "highGain", "highQ",
                   "lowType",       "mid1Type", "mid2Type", "highType",      "out",      "lowOn",
                   "mid1On",        "mid2On",   "highOn"});
    case BuiltinType::Compressor:
      return list({"threshold", "ratio", "attack", "release", "output", "mix"});
    case BuiltinType::Limiter:
      return list({"ceiling", "release", "gain", "mode"});
    case BuiltinType::Utility:
      return list({"gain", "pan", "width", "invertLeft", "invertRight", "mono", "dcCut"});
    case BuiltinType::Saturator:
      return list({"drive", "curve", "tone", "output", "mix"});
    case BuiltinType::Delay:
      return list({"time", "feedback", "pingpong", "tone", "mix"});
    case BuiltinType::Reverb:
      return list({"predelay", "decay", "size", "damping", "dry", "wet"});
    case BuiltinType::Drums: {
      // Ten keys per pad, pads 1 to 8: "1.machine" ... "8.drive".
      static constexpr std::string_view kPadKeys[] = {"machine", "level", "tune", "decay", "a",
                                                      "b",       "c",     "d",    "punch", "drive"};
      std::vector<std::string> keys;
      keys.reserve(80);
      for (int pad = 1; pad <= 8; ++pad) {
        for (const std::string_view key : kPadKeys) {
          std::string full = std::to_string(pad);
          full += '.';
          full += key;
          keys.push_back(std::move(full));
        }
      }
      return keys;
    }
    case BuiltinType::Sampler:
      return list({"tune",       "start",     "length",    "loop",       "level",
                   "reverse",    "mode",      "attack",    "hold",       "decay",
                   "sustain",    "release",   "pan",       "drive",      "filterFreq",
                   "filterReso", "filterEnv", "filterKey", "filterType", "bits"});
    case BuiltinType::Synth:
      return list({"osc1Wave",      "osc2Wave",      "detune",    "mix",          "sub",
                   "filterType",    "cutoff",        "resonance", "filterEnv",    "attack",
                   "decay",         "sustain",       "release",   "filterAttack", "filterDecay",
                   "filterSustain", "filterRelease", "glide",     "voices",       "velocity",
                   "level"});
    case BuiltinType::TransientShaper:
      return list({"attack", "sustain", "output", "mix"});
    case BuiltinType::Clipper:
      return list({"drive", "curve", "ceiling", "output", "mix"});
  }
  return {};
}

}  // namespace velk::engine::protocol
