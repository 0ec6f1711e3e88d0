#include "velk/engine/projection/audition.hpp"

#include <algorithm>

namespace velk::engine {

namespace {

std::uint8_t byteOf(std::int64_t value) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 127));
}

}  // namespace

bool auditionBefore(const AuditionNote& a, const AuditionNote& b) noexcept {
  if (a.start != b.start) return a.start < b.start;
  return a.pitch < b.pitch;
}

std::vector<AuditionNote> auditionNotesOf(std::span<const protocol::ClipNote> notes, double tempo) {
  std::vector<AuditionNote> out;
  out.reserve(notes.size());
  const double secondsPerBeat = 60.0 / tempo;
  for (const auto& n : notes) {
    const AuditionNote note{.start = n.start * secondsPerBeat,
                            .end = (n.start + n.length) * secondsPerBeat,
                            .pitch = byteOf(n.pitch),
                            .velocity = byteOf(n.velocity)};
    if (note.end > note.start) out.push_back(note);
  }
  std::sort(out.begin(), out.end(), auditionBefore);
  return out;
}

}  // namespace velk::engine
