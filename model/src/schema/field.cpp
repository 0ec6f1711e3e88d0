#include "velk/model/schema/field.hpp"

#include <algorithm>
#include <vector>

namespace velk::model::schema {
namespace {

using F = Field;

// Introduced version per field and kind; 0 where the kind does not hold it.
constexpr std::uint8_t kVersions[kFieldCount][kKindCount] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 22, 0, 33},  // beat
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0},   // value
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // type
    {1, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 5, 0, 7, 33},   // name
    {1, 1, 0, 0, 0, 1, 1, 0, 0, 11, 1, 1, 5, 0, 7, 0},   // order
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // group
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // gain
    {0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // gainDb
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // pan
    {0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // splitPan
    {0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // panLeft
    {0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // panRight
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // muted
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // print
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // sends
    {0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // trackId
    {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // placement
    {0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},    // length
    {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // audio
    {0, 0, 31, 0, 0, 0, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // warp
    {0, 0, 31, 0, 0, 0, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // warpEnabled
    {0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // fadeIn
    {0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // fadeOut
    {0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // fadeInSkew
    {0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // fadeInSlope
    {0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // fadeOutSkew
    {0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // fadeOutSlope
    {0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // autoFadeIn
    {0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // autoFadeOut
    {0, 0, 39, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // endKey
    {0, 0, 39, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // crossfadeFrom
    {0, 0, 37, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // transpose
    {0, 0, 37, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // detune
    {0, 0, 37, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // reversed
    {0, 0, 44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // warpMode
    {0, 0, 44, 0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // timing
    {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // take
    {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // clipId
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // pitch
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // velocity
    {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0},    // start
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},    // port
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},    // clock
    {0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},    // offset
    {0, 0, 46, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // loopOn
    {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // loopStart
    {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // loopEnd
    {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // end
    {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // trims
    {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // origin
    {0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // cut
    {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // grid
    {0, 0, 24, 24, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // enabled
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // state
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // params
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},    // sectionId
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},    // versionId
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},    // tempo
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},    // numerator
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},    // denominator
    {0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 17, 0, 0, 0},   // key
    {0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // chordRoot
    {0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // chance
    {0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // condition
    {0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // repeat
    {0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // lockTrig
    {0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // handNote
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0},    // spec
    {0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // chain
    {0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // maps
    {0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // labels
    {0, 0, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // macroCount
    {0, 0, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // macroKinds
    {0, 0, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // variations
    {0, 0, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // variationNames
    {0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // locks
    {0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // arp
    {0, 10, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0},  // swing
    {0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // rows
    {0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // fill
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0},   // plays
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0},   // choke
    {0, 0, 0, 0, 0, 23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // pluginRole
    {0, 0, 0, 0, 0, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // sample
    {0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // rhythm
    {0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // line
    {0, 0, 0, 0, 0, 0, 0, 38, 0, 0, 0, 0, 0, 0, 0, 0},   // overrides
};

const std::vector<Field> kLists[kKindCount] = {
    {F::Name, F::Order},
    {F::Type, F::Name, F::Order, F::Group, F::Gain, F::Pan, F::SplitPan, F::PanLeft, F::PanRight,
     F::Muted, F::Print, F::Sends, F::Swing},
    {F::TrackId,      F::Placement,  F::Name,        F::Length,      F::Audio,
     F::Take,         F::GainDb,     F::Enabled,     F::Warp,        F::WarpEnabled,
     F::FadeIn,       F::FadeOut,    F::FadeInSkew,  F::FadeInSlope, F::FadeOutSkew,
     F::FadeOutSlope, F::AutoFadeIn, F::AutoFadeOut, F::EndKey,      F::CrossfadeFrom,
     F::Transpose,    F::Detune,     F::Reversed,    F::WarpMode,    F::Timing,
     F::LoopOn},
    {F::TrackId, F::Placement, F::Name, F::Length, F::Offset, F::Arp, F::Rows, F::Fill, F::Rhythm,
     F::Line, F::Enabled, F::LoopOn, F::LoopStart, F::LoopEnd, F::End, F::Grid, F::Trims,
     F::Origin},
    {F::ClipId, F::Pitch, F::Velocity, F::Start, F::Length, F::ChordRoot, F::Chance, F::Condition,
     F::Repeat, F::LockTrig, F::Locks, F::HandNote, F::Cut},
    {F::TrackId, F::Chain, F::Order, F::Name, F::Enabled, F::State, F::Params, F::Maps, F::Labels,
     F::MacroCount, F::MacroKinds, F::Variations, F::VariationNames, F::PluginRole, F::Sample},
    {F::ClipId, F::Order, F::Name, F::Start, F::Audio, F::Warp, F::WarpEnabled, F::Timing},
    {F::Tempo, F::Numerator, F::Denominator, F::Key, F::Swing, F::Overrides},
    {F::Port, F::Clock, F::Offset},
    {F::Name, F::Length, F::Order},
    {F::SectionId, F::Name, F::Order},
    {F::VersionId, F::Order, F::Start},
    {F::Order, F::Name, F::Key, F::Plays, F::Choke},
    {F::Beat, F::Value},
    {F::Spec, F::Name, F::Order},
    {F::Beat, F::Name},
};

}  // namespace

std::optional<Field> Field_from_name(std::string_view n) noexcept {
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (kFieldNames[i] == n) return static_cast<Field>(i);
  }
  return std::nullopt;
}

std::uint32_t kind_version(Kind k) noexcept {
  switch (k) {
    case Kind::Chain:
      return 5;
    case Kind::Chord:
      return 7;
    case Kind::EnvelopePoint:
      return 22;
    case Kind::Locator:
      return 33;
    default:
      return 1;
  }
}

std::uint32_t version(Field f, Kind k) noexcept {
  const auto v = kVersions[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)];
  if (v != 0) return v;
  switch (f) {
    case F::Warp:
    case F::WarpEnabled:
      return 31;
    case F::FadeIn:
    case F::FadeOut:
    case F::FadeInSkew:
    case F::FadeInSlope:
    case F::FadeOutSkew:
    case F::FadeOutSlope:
    case F::AutoFadeIn:
    case F::AutoFadeOut:
      return 36;
    case F::EndKey:
    case F::CrossfadeFrom:
      return 39;
    case F::WarpMode:
    case F::Timing:
      return 44;
    default:
      return kind_version(k);
  }
}

bool holds(Kind k, Field f) noexcept {
  return kVersions[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)] != 0;
}

std::span<const Field> fields_of(Kind k) noexcept { return kLists[static_cast<std::size_t>(k)]; }

std::optional<std::size_t> position(Kind k, Field f) noexcept {
  const auto list = fields_of(k);
  const auto it = std::find(list.begin(), list.end(), f);
  if (it == list.end()) return std::nullopt;
  return static_cast<std::size_t>(it - list.begin());
}

bool is_map_field(Field f) noexcept {
  switch (f) {
    case F::Sends:
    case F::Timing:
    case F::Trims:
    case F::Rows:
    case F::Line:
    case F::Locks:
    case F::Overrides:
    case F::Params:
    case F::Maps:
    case F::Labels:
    case F::MacroKinds:
    case F::Variations:
    case F::VariationNames:
      return true;
    default:
      return false;
  }
}

}  // namespace velk::model::schema
