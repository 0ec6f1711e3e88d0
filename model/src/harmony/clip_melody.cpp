#include <algorithm>
#include <vector>

#include "velk/model/harmony/blocks.hpp"
#include "velk/model/harmony/melody_line.hpp"
#include "velk/model/project/project.hpp"

namespace velk::model::harmony::melody {
namespace {

constexpr double kEps = 0.000000001;

// A drum track plays its notes as hits, so a melody line there stays silent.
bool on_drum_track(const schema::Project& project, const schema::MidiClip& clip) {
  for (const schema::Device& d : project.device_list()) {
    const schema::Builtin* b = d.processor.builtin();
    if (!b || *b != schema::Builtin::Drums) continue;
    const id::TrackId* t = project.track_of(d.id.view());
    if (t && *t == clip.track_id) return true;
  }
  return false;
}

}  // namespace

std::vector<MelodyNote> clip_melody(const schema::Project& project, const schema::MidiClip& clip,
                                    const Key& key) {
  if (clip.line.empty() || on_drum_track(project, clip)) return {};
  std::vector<const schema::Note*> notes;
  for (const schema::Note& n : project.notes_of(clip.id.view())) notes.push_back(&n);
  return melody_of(project, clip, key, notes);
}

std::vector<MelodyNote> melody_of(const schema::Project& project, const schema::MidiClip& clip,
                                  const Key& key, std::span<const schema::Note* const> notes) {
  if (clip.line.empty() || on_drum_track(project, clip)) return {};
  const MelodyParts parts = parts_of(clip, notes);
  std::vector<std::pair<double, double>> hand;
  hand.reserve(parts.hand.size());
  for (const schema::Note* n : parts.hand) hand.emplace_back(n->start, n->length);

  std::vector<std::pair<LineStep, LineEntry>> entries;
  for (const auto& [step, entry] : clip.line) {
    if (static_cast<double>(step.step) / 2.0 >= clip.origin - kEps)
      entries.emplace_back(step, entry);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first.step < b.first.step; });

  const MelodyInput input{
      .rhythm = clip.rhythm ? *clip.rhythm : default_rhythm(),
      .line = entries,
      .chords = parts.chords,
      .hand = hand,
      .end = clip.offset + clip.length,
      .key = key,
  };
  return melody(input);
}

MelodyParts parts_of(const schema::MidiClip& clip, std::span<const schema::Note* const> notes) {
  MelodyParts parts;
  std::set<id::NoteId> excluded;
  for (const blocks::Block& block : blocks::chord_blocks(notes)) {
    MelodyChord chord{.pitches = {}, .start = block.start, .length = block.length};
    for (const schema::Note* n : notes) {
      if (std::find(block.notes.begin(), block.notes.end(), n->id) != block.notes.end()) {
        chord.pitches.push_back(n->pitch);
      }
    }
    std::stable_sort(chord.pitches.begin(), chord.pitches.end());
    excluded.insert(block.notes.begin(), block.notes.end());
    parts.chords.push_back(std::move(chord));
  }
  parts.hand = hand_notes(clip, notes, excluded);
  return parts;
}

std::vector<const schema::Note*> hand_notes(const schema::MidiClip& clip,
                                            std::span<const schema::Note* const> notes,
                                            const std::set<id::NoteId>& excluded) {
  std::vector<const schema::Note*> out;
  for (const schema::Note* n : notes) {
    if (n->trig.lock_trig) continue;
    const double at = n->start - clip.offset;
    if (!(at >= 0 && at < clip.length)) continue;
    if (!excluded.empty() && excluded.contains(n->id)) continue;
    if (n->pitch < 60) continue;
    out.push_back(n);
  }
  return out;
}

}  // namespace velk::model::harmony::melody
