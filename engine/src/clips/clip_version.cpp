#include "velk/engine/clips/clip_version.hpp"

#include <bit>
#include <variant>

namespace velk::engine {

namespace {

double positiveZero(double x) { return x == 0 ? 0.0 : x; }

juce::String toJuce(const std::string& s) {
  return juce::String::fromUTF8(s.data(), static_cast<int>(s.size()));
}

}  // namespace

std::size_t ClipVersion::Hash::operator()(const ClipVersion& v) const noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(v.start);
  return static_cast<std::size_t>(static_cast<std::uint64_t>(v.clip.hash()) ^
                                  (bits * 0x9e3779b97f4a7c15ULL));
}

std::optional<ClipVersion> versionOf(const protocol::ClipNode& clip) {
  const auto* placement = std::get_if<protocol::ArrangementPlacement>(&clip.placement);
  const auto* audio = std::get_if<protocol::AudioContent>(&clip.content);
  if (placement == nullptr || audio == nullptr) return std::nullopt;
  return ClipVersion{.clip = toJuce(clip.id),
                     .track = toJuce(clip.track),
                     .fileHash = toJuce(audio->file.hash),
                     .filePath = toJuce(audio->file.path),
                     .start = positiveZero(placement->start),
                     .length = positiveZero(clip.length),
                     .offset = audio->offset,
                     .gain = positiveZero(audio->gain),
                     .warp = audio->warp,
                     .fades = audio->fades,
                     .pitch = positiveZero(audio->pitch),
                     .reversed = audio->reversed};
}

}  // namespace velk::engine
