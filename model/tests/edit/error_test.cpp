#include "velk/model/edit/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velk/model/document/error.hpp"

namespace velk::model::edit::error {
namespace {

using E = EditError;
using schema::TrackType;

Str s(const char* t) { return Str::from(t); }
json::Text t(const char* u) { return json::Text::from(u); }

struct Case {
  EditError error;
  std::string sentence;
};

std::vector<Case> every_variant() {
  const TrackType audio{TrackType::Audio{}};
  const TrackType midi{TrackType::Midi{}};
  const TrackType group{TrackType::Group{}};
  const TrackType master{TrackType::Master{}};
  const TrackType ret{TrackType::Return{}};
  return {
      {E::Missing{Noun::Deletable, s("x")},
       "No track, clip, note, scene, or device has ID \"x\"."},
      {E::SlotNotEmpty{s("t"), s("v")}, "The slot is no longer empty."},
      {E::NotInArrangement{s("c")}, "Clip \"c\" is not in the arrangement."},
      {E::NoTakes{s("c")}, "Clip \"c\" has no takes."},
      {E::NoSuchTake{s("c"), 3}, "Clip \"c\" has 3 takes."},
      {E::ClipNotOnTrack{s("c"), s("t")}, "Clip c is no longer on track t."},
      {E::WrongTrack{s("t"), audio, schema::Kind::MidiClip},
       "Track \"t\" is a audio track. MIDI clips go on midi or hardware tracks."},
      {E::NotAnAudioClip{s("c")}, "Clip c is not an audio clip."},
      {E::InvalidSourceBpm{}, "Source BPM must be between 5 and 999."},
      {E::WarpOff{s("c")}, "Clip c plays without Warp: turn Warp on to add warp markers."},
      {E::BadWarpPin{},
       "A warp marker goes between the end markers, after the marker before it and before the "
       "marker after it."},
      {E::BadClipGain{}, "Clip gain must be between -70 and 24 dB."},
      {E::BadClipPitch{},
       "Transpose is whole semitones from -48 to 48, and Detune whole cents from -50 to 50."},
      {E::BadFade{}, "A fade length must be 0 or more, and a fade curve between -1 and 1."},
      {E::NoJoin{s("a"), s("b")},
       "Clip \"a\" does not end where clip \"b\" starts on one track, so they have no "
       "crossfade."},
      {E::JoinOutside{s("a"), s("b"), 9.5, 4, 12},
       "The join of clips \"a\" and \"b\" cannot move to beat 9.5: it must be after beat 4, up to "
       "the end of the audio of the clip before, and before the end of the clip after (the nearer "
       "of the two is beat 12)."},
      {E::NotAMidiClip{s("c")}, "Clip \"c\" is an audio clip. Only MIDI clips have notes."},
      {E::NoteAfterClipEnd{std::nullopt, 9, 8},
       "A note starts at beat 9, at or after the end of the clip (length 8)."},
      {E::AfterSectionEnd{17, t("Verse"), 16},
       "Beat 17 is at or after the end of the section \"Verse\" (length 16 beats), so the clip "
       "would not play."},
      {E::NoNotesToRemove{s("c")}, "Clip \"c\" has no notes to remove."},
      {E::ListedTwice{s("n")}, "Note \"n\" is listed twice. Give each note once."},
      {E::NotALockTrig{s("n")},
       "Note \"n\" is a note trig, not a lock trig. Use delete or update_notes for it."},
      {E::NotAFavouriteForm{},
       "A favourite chord takes step with shape (it follows the scale), or offset with intervals "
       "(it keeps its type in every scale)."},
      {E::NoChordNotes{}, "The new chord has no notes."},
      {E::BadTrig{"chance runs from 0 to 1"},
       "A trig value is out of range: chance runs from 0 to 1."},
      {E::BadArp{"rate"}, "An arpeggiator setting is out of range: rate."},
      {E::NotAPresetState{}, "A preset state goes on a plug-in device, by the SHA-256 of its file."},
      {E::BadLine{"pitch"}, "A melody step is out of range: pitch."},
      {E::BadClipLoop{"the loop ends before it starts"},
       "The clip region is not valid: the loop ends before it starts."},
      {E::NoLineNote{s("c"), 12}, "Clip \"c\" has no melody note on step 12."},
      {E::BadSwing{0.9}, "Swing must be from 0.50 to 0.80, not 0.9."},
      {E::BadRow{"gate"}, "A row setting is out of range: gate."},
      {E::NotOneBlock{s("c")},
       "The notes are not one chord block. Give all notes of clip \"c\" with one start and one "
       "chordRoot (three or more when they have no chordRoot)."},
      {E::CannotJoinGroup{master}, "A master track cannot join a group."},
      {E::NotAGroup{s("t"), midi}, "Track \"t\" is a midi track, not a group."},
      {E::AfterItself{s("t")}, "A track cannot go after itself."},
      {E::OtherRank{s("m"), master, group},
       "Track \"m\" is a master track. Place a regular track after a track of the same kind."},
      {E::MasterCannotMove{}, "The master track cannot move."},
      {E::CannotDuplicateTrack{ret}, "A return track cannot be duplicated."},
      {E::MixedHomes{},
       "These clips are in more than one section version, or in a version and the arrangement. "
       "Duplicate the clips of one version, or arrangement clips, in one call."},
      {E::TooMany{10001}, "This adds 10001 clips and notes; one call adds at most 10000."},
      {E::SceneTaken{s("t"), s("sc")},
       "Track \"t\" already has a clip in scene \"sc\". Delete it first."},
      {E::InsideSlot{6, s("sl"), 4, 8},
       "Beat 6 is inside the slot \"sl\" (beats 4 to 8). Add a slot where a slot starts or ends, "
       "or in a gap."},
      {E::TimeInsideSlot{6, t("Chorus"), 4, 8},
       "Beat 6 is inside the section \"Chorus\" (beats 4 to 8). Start and end the time at the "
       "edge of a section or outside it."},
      {E::OverlapsSlot{2, 6, s("sl"), 4, 8},
       "Beats 2 to 6 overlap the slot \"sl\" (beats 4 to 8)."},
      {E::CrossesRange{t("Bass"), 2, 6},
       "The clip \"Bass\" (beats 2 to 6) crosses the range. Choose a range that holds whole "
       "clips."},
      {E::OtherSection{s("v")},
       "Version \"v\" is a version of another section. Add a slot to play it."},
      {E::AlreadyPlays{s("sl"), s("v")}, "Slot \"sl\" already plays version \"v\"."},
      {E::NoSlots{}, "Name one slot at least."},
      {E::OneVersion{}, "These sections have one version. Add a version first."},
      {E::VersionInSong{s("v"), t("B")},
       "The song plays version B (\"v\"). Play another version in its slots first."},
      {E::LastVersion{s("se")}, "Section \"se\" keeps one version at least."},
      {E::LetterTaken{s("se"), t("C")}, "Section \"se\" already has a version C."},
      {E::SceneOrder{4}, "List each of the 4 sections once."},
      {E::SplitOutside{s("c"), 9, 8},
       "The split must be inside the clip: beat 9 is not between 0 and 8, the length of clip "
       "\"c\"."},
      {E::PartOutside{s("c"), 3, 2, 8},
       "A part of clip \"c\" is from beat 0 to 8, its length, and starts before it ends: beats 3 "
       "to 2 are not."},
      {E::SplitInSession{s("c")},
       "Clip \"c\" is in a session scene. Split a clip of the arrangement or of a section "
       "version."},
      {E::TrimOutside{s("c"), 9, -2, 8},
       "The start of clip \"c\" can move from beat -2 to before beat 8, its end: beat 9 is "
       "outside."},
      {E::ReversedPastFileStart{s("c")},
       "Clip \"c\" plays reversed and already ends at the start of its file: it gets longer only "
       "with a loop."},
      {E::TrimInSession{s("c")},
       "Clip \"c\" is in a session scene. Trim the start of a clip of the arrangement or of a "
       "section version."},
      {E::AudioAway{s("c")}, "The audio of clip \"c\" is not on this computer yet."},
      {E::Gain{-0.5}, "A track gain is a number of 0 or more, not -0.5."},
      {E::SendGain{3.5}, "A send gain is a number from 0 to 2, not 3.5."},
      {E::NoSends{master}, "A master track has no sends."},
      {E::NotAReturn{s("t"), audio}, "Track \"t\" is a audio track, not a return track."},
      {E::NoAudioFiles{}, "Give at least one audio file."},
      {E::NotEmpty{}, "Import the song into a new project."},
      {E::NegativeStart{-1}, "A clip starts at beat 0 or later, not at beat -1."},
      {E::EmptyAudio{t("a.wav")}, "The audio file \"a.wav\" has no frames."},
      {E::AudioRate{t("a.wav"), 0},
       "The audio file \"a.wav\" has the sample rate 0, which is not a number above 0."},
      {E::NotARack{s("d")}, "Device \"d\" is not a rack."},
      {E::NotASampler{s("d")}, "Device \"d\" is not a Sampler."},
      {E::NoFreePad{s("r")}, "Rack \"r\" has no free pad left on any MIDI note."},
      {E::PadNeedsInstrument{}, "Choose an instrument for this pad."},
      {E::PadOccupied{60}, "Pad C3 is already in use."},
      {E::PadHasInstrument{t("Pad C3"), t("Sampler")}, "Pad C3 already plays Sampler."},
      {E::TrackHasInstrument{t("Bass"), t("Synth")}, "Bass already plays Synth."},
      {E::NotAMacro{t("17")}, "A rack has the macros 1 to 16, not \"17\"."},
      {E::NotInRack{s("r"), s("d")},
       "Device \"d\" is not inside rack \"r\". A macro maps a param of a device inside its "
       "rack."},
      {E::NotOneChain{}, "These devices are in more than one chain. Group devices of one chain."},
      {E::NoDevices{}, "Give at least one device."},
      {E::NotNextToEachOther{},
       "These devices are not next to each other in their chain. Group devices that are next to "
       "each other."},
      {E::NotMapped{s("r"), t("d/cutoff")}, "Rack \"r\" does not map \"d/cutoff\"."},
      {E::InvalidEnvelopePoint{}, "Use a nonnegative beat and a value between 0 and 1."},
      {E::SendToNoReturn{s("t")}, "Track \"t\" is not a return track."},
      {E::MacroDrivenParam{schema::ParamRef{id::DeviceId::make("d"), t("cutoff")}},
       "A macro drives param \"cutoff\" of device \"d\". Automate the macro."},
      {E::Unchanged{}, "The gesture changes nothing."},
      {E::BadTime{-1, 0}, "Use a start beat of 0 or more and a length above 0, not -1 and 0."},
      {E::ChokeGroup{17}, "A choke group is from 1 to 16, not 17."},
      {E::PlaysNeedsPad{},
       "A chain plays another note only when its key is one note. Set a key of one note, or "
       "clear the played note."},
      {E::OtherChains{},
       "Another chain plays or contains devices. Remove that chain before you ungroup the rack."},
      {E::DrumRackUngroup{}, "A drum rack cannot be ungrouped because its pads filter MIDI notes."},
      {E::Pitch{200}, "A pitch is from 0 to 127, not 200."},
      {E::MacroCount{20}, "A rack shows 1 to 16 macros, not 20."},
      {E::MacroInUse{s("r"), 3},
       "Macro 3 of rack \"r\" still has mappings. Unmap it before hiding it."},
      {E::EmptyVariationName{}, "Give a non-empty variation name."},
      {E::InsideItself{s("r")}, "Rack \"r\" cannot move into a chain inside itself."},
      {E::NoNotes{}, "Give at least one note."},
      {E::UnknownParam{s("d"), t("wobble")}, "Device \"d\" has no param \"wobble\"."},
      {E::NotLockable{s("d")}, "Device \"d\" takes no parameter lock."},
      {E::NotOnTrack{s("d"), s("t")},
       "Device \"d\" is not on track \"t\". A lock targets a device on the note's track."},
      {E::ParamValue{1.5}, "A param value is a number from 0 to 1, not 1.5."},
      {E::NothingToConsolidate{}, "Select arrangement clips or a time with clips to consolidate."},
      {E::ConsolidateChanged{},
       "The clips changed while Consolidate read them. Nothing changed; try again."},
      {E::CannotConsolidate{s("c"), t("Lead"), consolidate::Programming::Arp},
       "Clip \"Lead\" has an arpeggiator, which a consolidated clip cannot keep."},
      {from_document(document::Error::too_large()),
       "This change is larger than 1 MiB. Make it in smaller changes."},
  };
}

TEST(EditError, EveryVariantReadsAsItsSentence) {
  const auto cases = every_variant();
  std::vector<bool> seen(std::variant_size_v<decltype(EditError::v)>, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    EXPECT_EQ(c.error.text(), c.sentence);
    seen[c.error.v.index()] = true;
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "variant " << i;
}

TEST(EditError, ArgumentFormsFollowEachSentence) {
  const struct {
    EditError error;
    std::string sentence;
  } cases[] = {
      {E::NoteAfterClipEnd{Str::from("n1"), 9, 8},
       "Note \"n1\" would start at beat 9, at or after the end of the clip (length 8)."},
      {E::WrongTrack{s("t"), TrackType{TrackType::Midi{}}, schema::Kind::AudioClip},
       "Track \"t\" is a midi track. Audio clips go on audio tracks."},
      {E::WrongTrack{s("t"), TrackType{TrackType::Audio{}}, schema::Kind::Device},
       "Track \"t\" is a audio track. Instruments need a MIDI track."},
      {E::OtherRank{s("r"), TrackType{TrackType::Return{}}, TrackType{TrackType::Audio{}}},
       "Track \"r\" is a return track. Place a regular track after a track of the same kind."},
      // Decimal never takes an exponent; the JSON form may.
      {E::Gain{1e21}, "A track gain is a number of 0 or more, not 1000000000000000000000."},
      {E::Gain{1e-7}, "A track gain is a number of 0 or more, not 0.0000001."},
      {E::SendGain{24}, "A send gain is a number from 0 to 2, not 24."},
      // Unpaired surrogates in a text read as the replacement character.
      {E::EmptyAudio{json::Text::from_units(std::u16string_view(u"\xD800", 1))},
       "The audio file \"\xEF\xBF\xBD\" has no frames."},
      {E::missing(id::ClipId::make("x")), "No clip has ID \"x\"."},
      {E::missing(id::PinId::make("p")), "No warp marker has ID \"p\"."},
      {E::missing(id::TrackId::make("abc")), "No track has ID \"abc\"."},
      {E::missing(id::SceneId::make("s")), "No scene has ID \"s\"."},
      {E::missing(id::VersionId::make("v")), "No version has ID \"v\"."},
      {from_document(document::Error::make("The song is read-only.")), "The song is read-only."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    EXPECT_EQ(c.error.text(), c.sentence);
  }
}

TEST(EditError, NounsAndProgrammingReadAsTheirWords) {
  EXPECT_EQ(noun_text(Noun::EnvelopePoint), "automation point");
  EXPECT_EQ(noun_text(Noun::Locator), "locator");
  EXPECT_EQ(consolidate::text(consolidate::Programming::Rows), "row settings");
  EXPECT_EQ(consolidate::text(consolidate::Programming::Line), "a melody line");
}

}  // namespace
}  // namespace velk::model::edit::error
