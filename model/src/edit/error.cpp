#include "velk/model/edit/error.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>

#include "velk/base/overloaded.hpp"
#include "velk/model/harmony/scales.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::edit::error {

namespace {

// A number as the song's JSON writer writes it.
std::string js(double d) {
  std::string out;
  json::write_number(out, d);
  return out;
}

// A number in plain decimal: the shortest digits that read back as the same
// value, never an exponent, no point for integral values.
std::string dec(double d) {
  std::array<char, 400> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::fixed);
  if (ec != std::errc()) return js(d);
  return std::string(buf.data(), end);
}

std::string txt(const Text& t) { return t.to_string_lossy(); }

std::string_view sv(const Str& s) { return s.view(); }

std::string_view type_name(const TrackType& t) { return t.name(); }

// The rank of a track for the order of tracks.
std::string_view rank_word(const TrackType& t) {
  if (std::holds_alternative<TrackType::Master>(t.v)) return "master";
  if (std::holds_alternative<TrackType::Return>(t.v)) return "return";
  return "regular";
}

std::string_view advice(schema::Kind placed) {
  if (placed == schema::Kind::AudioClip) return "Audio clips go on audio tracks.";
  if (placed == schema::Kind::Device) return "Instruments need a MIDI track.";
  return "MIDI clips go on midi or hardware tracks.";
}

using E = EditError;

std::string sentence(const E::Missing& e) {
  return fmt::format("No {} has ID \"{}\".", noun_text(e.kind), sv(e.id));
}
std::string sentence(const E::SlotNotEmpty&) { return "The slot is no longer empty."; }
std::string sentence(const E::NotInArrangement& e) {
  return fmt::format("Clip \"{}\" is not in the arrangement.", sv(e.clip));
}
std::string sentence(const E::NoTakes& e) {
  return fmt::format("Clip \"{}\" has no takes.", sv(e.clip));
}
std::string sentence(const E::NoSuchTake& e) {
  return fmt::format("Clip \"{}\" has {} takes.", sv(e.clip), e.takes);
}
std::string sentence(const E::ClipNotOnTrack& e) {
  return fmt::format("Clip {} is no longer on track {}.", sv(e.clip), sv(e.track));
}
std::string sentence(const E::WrongTrack& e) {
  return fmt::format("Track \"{}\" is a {} track. {}", sv(e.track), type_name(e.kind),
                     advice(e.clip));
}
std::string sentence(const E::NotAnAudioClip& e) {
  return fmt::format("Clip {} is not an audio clip.", sv(e.clip));
}
std::string sentence(const E::InvalidSourceBpm&) {
  return "Source BPM must be between 5 and 999.";
}
std::string sentence(const E::WarpOff& e) {
  return fmt::format("Clip {} plays without Warp: turn Warp on to add warp markers.", sv(e.clip));
}
std::string sentence(const E::BadWarpPin&) {
  return "A warp marker goes between the end markers, after the marker before it and before the "
         "marker after it.";
}
std::string sentence(const E::BadClipGain&) {
  return fmt::format("Clip gain must be between {} and {} dB.", dec(-70), dec(24));
}
std::string sentence(const E::BadClipPitch&) {
  return fmt::format(
      "Transpose is whole semitones from -{} to {}, and Detune whole cents from -{} to {}.",
      dec(48), dec(48), dec(50), dec(50));
}
std::string sentence(const E::BadFade&) {
  return "A fade length must be 0 or more, and a fade curve between -1 and 1.";
}
std::string sentence(const E::NoJoin& e) {
  return fmt::format(
      "Clip \"{}\" does not end where clip \"{}\" starts on one track, so they have no crossfade.",
      sv(e.left), sv(e.right));
}
std::string sentence(const E::JoinOutside& e) {
  return fmt::format(
      "The join of clips \"{}\" and \"{}\" cannot move to beat {}: it must be after beat {}, up "
      "to the end of the audio of the clip before, and before the end of the clip after (the "
      "nearer of the two is beat {}).",
      sv(e.left), sv(e.right), dec(e.join), dec(e.earliest), dec(e.latest));
}
std::string sentence(const E::NotAMidiClip& e) {
  return fmt::format("Clip \"{}\" is an audio clip. Only MIDI clips have notes.", sv(e.clip));
}
std::string sentence(const E::NoteAfterClipEnd& e) {
  std::string head = e.note ? fmt::format("Note \"{}\" would start", sv(*e.note))
                            : std::string("A note starts");
  return head + fmt::format(" at beat {}, at or after the end of the clip (length {}).",
                            js(e.start), js(e.length));
}
std::string sentence(const E::AfterSectionEnd& e) {
  return fmt::format(
      "Beat {} is at or after the end of the section \"{}\" (length {} beats), so the clip would "
      "not play.",
      js(e.start), txt(e.section), js(e.length));
}
std::string sentence(const E::NoNotesToRemove& e) {
  return fmt::format("Clip \"{}\" has no notes to remove.", sv(e.clip));
}
std::string sentence(const E::ListedTwice& e) {
  return fmt::format("Note \"{}\" is listed twice. Give each note once.", sv(e.note));
}
std::string sentence(const E::NotALockTrig& e) {
  return fmt::format(
      "Note \"{}\" is a note trig, not a lock trig. Use delete or update_notes for it.",
      sv(e.note));
}
std::string sentence(const E::NotAFavouriteForm&) {
  return "A favourite chord takes step with shape (it follows the scale), or offset with "
         "intervals (it keeps its type in every scale).";
}
std::string sentence(const E::NoChordNotes&) { return "The new chord has no notes."; }
std::string sentence(const E::BadTrig& e) {
  return fmt::format("A trig value is out of range: {}.", e.what);
}
std::string sentence(const E::BadArp& e) {
  return fmt::format("An arpeggiator setting is out of range: {}.", e.what);
}
std::string sentence(const E::NotAPresetState&) {
  return "A preset state goes on a plug-in device, by the SHA-256 of its file.";
}
std::string sentence(const E::BadLine& e) {
  return fmt::format("A melody step is out of range: {}.", e.what);
}
std::string sentence(const E::BadClipLoop& e) {
  return fmt::format("The clip region is not valid: {}.", e.what);
}
std::string sentence(const E::NoLineNote& e) {
  return fmt::format("Clip \"{}\" has no melody note on step {}.", sv(e.clip), e.step);
}
std::string sentence(const E::BadSwing& e) {
  return fmt::format("Swing must be from 0.50 to 0.80, not {}.", js(e.swing));
}
std::string sentence(const E::BadRow& e) {
  return fmt::format("A row setting is out of range: {}.", e.what);
}
std::string sentence(const E::NotOneBlock& e) {
  return fmt::format(
      "The notes are not one chord block. Give all notes of clip \"{}\" with one start and one "
      "chordRoot (three or more when they have no chordRoot).",
      sv(e.clip));
}
std::string sentence(const E::CannotJoinGroup& e) {
  return fmt::format("A {} track cannot join a group.", type_name(e.kind));
}
std::string sentence(const E::NotAGroup& e) {
  return fmt::format("Track \"{}\" is a {} track, not a group.", sv(e.track), type_name(e.kind));
}
std::string sentence(const E::AfterItself&) { return "A track cannot go after itself."; }
std::string sentence(const E::OtherRank& e) {
  return fmt::format(
      "Track \"{}\" is a {} track. Place a {} track after a track of the same kind.",
      sv(e.after), rank_word(e.rank), rank_word(e.kind));
}
std::string sentence(const E::MasterCannotMove&) { return "The master track cannot move."; }
std::string sentence(const E::CannotDuplicateTrack& e) {
  return fmt::format("A {} track cannot be duplicated.", type_name(e.kind));
}
std::string sentence(const E::MixedHomes&) {
  return "These clips are in more than one section version, or in a version and the "
         "arrangement. Duplicate the clips of one version, or arrangement clips, in one call.";
}
std::string sentence(const E::TooMany& e) {
  return fmt::format("This adds {} clips and notes; one call adds at most {}.", e.total, 10000);
}
std::string sentence(const E::SceneTaken& e) {
  return fmt::format("Track \"{}\" already has a clip in scene \"{}\". Delete it first.",
                     sv(e.track), sv(e.scene));
}
std::string sentence(const E::InsideSlot& e) {
  return fmt::format(
      "Beat {} is inside the slot \"{}\" (beats {} to {}). Add a slot where a slot starts or "
      "ends, or in a gap.",
      js(e.beat), sv(e.slot), js(e.start), js(e.end));
}
std::string sentence(const E::TimeInsideSlot& e) {
  return fmt::format(
      "Beat {} is inside the section \"{}\" (beats {} to {}). Start and end the time at the edge "
      "of a section or outside it.",
      js(e.beat), txt(e.section), js(e.start), js(e.end));
}
std::string sentence(const E::OverlapsSlot& e) {
  return fmt::format("Beats {} to {} overlap the slot \"{}\" (beats {} to {}).", js(e.start),
                     js(e.end), sv(e.slot), js(e.slot_start), js(e.slot_end));
}
std::string sentence(const E::CrossesRange& e) {
  return fmt::format(
      "The clip \"{}\" (beats {} to {}) crosses the range. Choose a range that holds whole "
      "clips.",
      txt(e.clip), js(e.start), js(e.end));
}
std::string sentence(const E::OtherSection& e) {
  return fmt::format("Version \"{}\" is a version of another section. Add a slot to play it.",
                     sv(e.version));
}
std::string sentence(const E::AlreadyPlays& e) {
  return fmt::format("Slot \"{}\" already plays version \"{}\".", sv(e.slot), sv(e.version));
}
std::string sentence(const E::NoSlots&) { return "Name one slot at least."; }
std::string sentence(const E::OneVersion&) {
  return "These sections have one version. Add a version first.";
}
std::string sentence(const E::VersionInSong& e) {
  return fmt::format(
      "The song plays version {} (\"{}\"). Play another version in its slots first.",
      txt(e.name), sv(e.version));
}
std::string sentence(const E::LastVersion& e) {
  return fmt::format("Section \"{}\" keeps one version at least.", sv(e.section));
}
std::string sentence(const E::LetterTaken& e) {
  return fmt::format("Section \"{}\" already has a version {}.", sv(e.section), txt(e.name));
}
std::string sentence(const E::SceneOrder& e) {
  return fmt::format("List each of the {} sections once.", e.sections);
}
std::string sentence(const E::SplitOutside& e) {
  return fmt::format(
      "The split must be inside the clip: beat {} is not between 0 and {}, the length of clip "
      "\"{}\".",
      js(e.at), js(e.length), sv(e.clip));
}
std::string sentence(const E::PartOutside& e) {
  return fmt::format(
      "A part of clip \"{}\" is from beat 0 to {}, its length, and starts before it ends: beats "
      "{} to {} are not.",
      sv(e.clip), js(e.length), js(e.from), js(e.to));
}
std::string sentence(const E::SplitInSession& e) {
  return fmt::format(
      "Clip \"{}\" is in a session scene. Split a clip of the arrangement or of a section "
      "version.",
      sv(e.clip));
}
std::string sentence(const E::TrimOutside& e) {
  return fmt::format(
      "The start of clip \"{}\" can move from beat {} to before beat {}, its end: beat {} is "
      "outside.",
      sv(e.clip), js(e.earliest), js(e.end), js(e.start));
}
std::string sentence(const E::ReversedPastFileStart& e) {
  return fmt::format(
      "Clip \"{}\" plays reversed and already ends at the start of its file: it gets longer only "
      "with a loop.",
      sv(e.clip));
}
std::string sentence(const E::TrimInSession& e) {
  return fmt::format(
      "Clip \"{}\" is in a session scene. Trim the start of a clip of the arrangement or of a "
      "section version.",
      sv(e.clip));
}
std::string sentence(const E::AudioAway& e) {
  return fmt::format("The audio of clip \"{}\" is not on this computer yet.", sv(e.clip));
}
std::string sentence(const E::Gain& e) {
  return fmt::format("A track gain is a number of 0 or more, not {}.", dec(e.gain));
}
std::string sentence(const E::SendGain& e) {
  return fmt::format("A send gain is a number from 0 to {}, not {}.", js(2), dec(e.gain));
}
std::string sentence(const E::NoSends& e) {
  return fmt::format("A {} track has no sends.", type_name(e.kind));
}
std::string sentence(const E::NotAReturn& e) {
  return fmt::format("Track \"{}\" is a {} track, not a return track.", sv(e.track),
                     type_name(e.kind));
}
std::string sentence(const E::NoAudioFiles&) { return "Give at least one audio file."; }
std::string sentence(const E::NotEmpty&) { return "Import the song into a new project."; }
std::string sentence(const E::NegativeStart& e) {
  return fmt::format("A clip starts at beat 0 or later, not at beat {}.", js(e.start));
}
std::string sentence(const E::EmptyAudio& e) {
  return fmt::format("The audio file \"{}\" has no frames.", txt(e.name));
}
std::string sentence(const E::AudioRate& e) {
  return fmt::format("The audio file \"{}\" has the sample rate {}, which is not a number above 0.",
                     txt(e.name), js(e.rate));
}
std::string sentence(const E::NotARack& e) {
  return fmt::format("Device \"{}\" is not a rack.", sv(e.device));
}
std::string sentence(const E::NotASampler& e) {
  return fmt::format("Device \"{}\" is not a Sampler.", sv(e.device));
}
std::string sentence(const E::NoFreePad& e) {
  return fmt::format("Rack \"{}\" has no free pad left on any MIDI note.", sv(e.rack));
}
std::string sentence(const E::PadNeedsInstrument&) { return "Choose an instrument for this pad."; }
std::string sentence(const E::PadOccupied& e) {
  return fmt::format("Pad {} is already in use.", harmony::note_name(e.note));
}
std::string sentence(const E::PadHasInstrument& e) {
  return fmt::format("{} already plays {}.", txt(e.pad), txt(e.instrument));
}
std::string sentence(const E::TrackHasInstrument& e) {
  return fmt::format("{} already plays {}.", txt(e.track), txt(e.instrument));
}
std::string sentence(const E::NotAMacro& e) {
  return fmt::format("A rack has the macros 1 to 16, not \"{}\".", txt(e.key));
}
std::string sentence(const E::NotInRack& e) {
  return fmt::format(
      "Device \"{}\" is not inside rack \"{}\". A macro maps a param of a device inside its rack.",
      sv(e.device), sv(e.rack));
}
std::string sentence(const E::NotOneChain&) {
  return "These devices are in more than one chain. Group devices of one chain.";
}
std::string sentence(const E::NoDevices&) { return "Give at least one device."; }
std::string sentence(const E::NotNextToEachOther&) {
  return "These devices are not next to each other in their chain. Group devices that are next "
         "to each other.";
}
std::string sentence(const E::NotMapped& e) {
  return fmt::format("Rack \"{}\" does not map \"{}\".", sv(e.rack), txt(e.target));
}
std::string sentence(const E::InvalidEnvelopePoint&) {
  return "Use a nonnegative beat and a value between 0 and 1.";
}
std::string sentence(const E::SendToNoReturn& e) {
  return fmt::format("Track \"{}\" is not a return track.", sv(e.to));
}
std::string sentence(const E::MacroDrivenParam& e) {
  return fmt::format("A macro drives param \"{}\" of device \"{}\". Automate the macro.",
                     txt(e.param.param), e.param.device.view());
}
std::string sentence(const E::Unchanged&) { return "The gesture changes nothing."; }
std::string sentence(const E::BadTime& e) {
  return fmt::format("Use a start beat of 0 or more and a length above 0, not {} and {}.",
                     dec(e.start), dec(e.length));
}
std::string sentence(const E::ChokeGroup& e) {
  return fmt::format("A choke group is from 1 to {}, not {}.", 16, e.group);
}
std::string sentence(const E::PlaysNeedsPad&) {
  return "A chain plays another note only when its key is one note. Set a key of one note, or "
         "clear the played note.";
}
std::string sentence(const E::OtherChains&) {
  return "Another chain plays or contains devices. Remove that chain before you ungroup the "
         "rack.";
}
std::string sentence(const E::DrumRackUngroup&) {
  return "A drum rack cannot be ungrouped because its pads filter MIDI notes.";
}
std::string sentence(const E::Pitch& e) {
  return fmt::format("A pitch is from 0 to 127, not {}.", e.pitch);
}
std::string sentence(const E::MacroCount& e) {
  return fmt::format("A rack shows 1 to {} macros, not {}.", 16, e.count);
}
std::string sentence(const E::MacroInUse& e) {
  return fmt::format("Macro {} of rack \"{}\" still has mappings. Unmap it before hiding it.",
                     e.slot, sv(e.rack));
}
std::string sentence(const E::EmptyVariationName&) { return "Give a non-empty variation name."; }
std::string sentence(const E::InsideItself& e) {
  return fmt::format("Rack \"{}\" cannot move into a chain inside itself.", sv(e.rack));
}
std::string sentence(const E::NoNotes&) { return "Give at least one note."; }
std::string sentence(const E::UnknownParam& e) {
  return fmt::format("Device \"{}\" has no param \"{}\".", sv(e.device), txt(e.key));
}
std::string sentence(const E::NotLockable& e) {
  return fmt::format("Device \"{}\" takes no parameter lock.", sv(e.device));
}
std::string sentence(const E::NotOnTrack& e) {
  return fmt::format(
      "Device \"{}\" is not on track \"{}\". A lock targets a device on the note's track.",
      sv(e.device), sv(e.track));
}
std::string sentence(const E::ParamValue& e) {
  return fmt::format("A param value is a number from 0 to 1, not {}.", js(e.value));
}
std::string sentence(const E::NothingToConsolidate&) {
  return "Select arrangement clips or a time with clips to consolidate.";
}
std::string sentence(const E::ConsolidateChanged&) {
  return "The clips changed while Consolidate read them. Nothing changed; try again.";
}
std::string sentence(const E::CannotConsolidate& e) {
  return fmt::format("Clip \"{}\" has {}, which a consolidated clip cannot keep.", txt(e.name),
                     consolidate::text(e.programming));
}
std::string sentence(const E::Document& e) { return e.sentence; }

}  // namespace

std::string_view noun_text(Noun n) noexcept {
  constexpr std::array<std::string_view, 16> kWords = {
      "track",   "clip",    "note",  "scene", "take",  "device",           "section", "version",
      "slot",    "chain",   "chord", "automation point", "variation", "locator", "warp marker",
      "track, clip, note, scene, or device",
  };
  return kWords[static_cast<std::size_t>(n)];
}

EditError EditError::missing(Noun noun, std::string_view id) {
  return Missing{noun, Str::from(id)};
}
EditError EditError::missing(const id::TrackId& id) { return missing(Noun::Track, id.view()); }
EditError EditError::missing(const id::ClipId& id) { return missing(Noun::Clip, id.view()); }
EditError EditError::missing(const id::SceneId& id) { return missing(Noun::Scene, id.view()); }
EditError EditError::missing(const id::VersionId& id) { return missing(Noun::Version, id.view()); }
EditError EditError::missing(const id::PinId& id) { return missing(Noun::WarpMarker, id.view()); }
EditError EditError::missing(const id::NoteId& id) { return missing(Noun::Note, id.view()); }
EditError EditError::missing(const id::DeviceId& id) { return missing(Noun::Device, id.view()); }

std::string EditError::text() const {
  return std::visit([](const auto& e) { return std::string(sentence(e)); }, v);
}

}  // namespace velk::model::edit::error

namespace velk::model::edit::consolidate {

std::string_view text(Programming p) noexcept {
  constexpr std::array<std::string_view, 6> kWords = {
      "row settings", "Fill", "trig conditions", "chords", "an arpeggiator", "a melody line",
  };
  return kWords[static_cast<std::size_t>(p)];
}

}  // namespace velk::model::edit::consolidate
