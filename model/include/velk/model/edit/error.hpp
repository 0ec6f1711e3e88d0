#pragma once
// The one error of every song edit. Its text is a whole English sentence for
// the person or agent who asked for the edit: no prefix, no code, no newline.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velk/base/str.hpp"
#include "velk/model/edit/programming.hpp"
#include "velk/model/id.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/schema/keys.hpp"
#include "velk/model/schema/kind.hpp"
#include "velk/model/schema/values.hpp"

// The project document's error. The document lies above the edits, so its
// errors come in through from_document, which the document defines.
namespace velk::model::document {
struct Error;
}  // namespace velk::model::document

namespace velk::model::edit::error {

// The kind of thing a lookup by id did not find.
enum class Noun : std::uint8_t {
  Track,
  Clip,
  Note,
  Scene,
  Take,
  Device,
  Section,
  Version,
  Slot,
  Chain,
  Chord,
  EnvelopePoint,
  Variation,
  Locator,
  WarpMarker,
  Deletable,
};
std::string_view noun_text(Noun n) noexcept;

using schema::TrackType;
using Text = json::Text;

struct EditError {
  // Variants, in the order of the catalogue of refusals. Ids are id texts;
  // a `what` is a static fragment naming the setting or problem.
  struct Missing { Noun kind; Str id; };
  struct SlotNotEmpty { Str track; Str version; };
  struct NotInArrangement { Str clip; };
  struct NoTakes { Str clip; };
  struct NoSuchTake { Str clip; std::size_t takes = 0; };
  struct ClipNotOnTrack { Str clip; Str track; };
  struct WrongTrack { Str track; TrackType kind; schema::Kind clip = schema::Kind::MidiClip; };
  struct NotAnAudioClip { Str clip; };
  struct InvalidSourceBpm {};
  struct WarpOff { Str clip; };
  struct BadWarpPin {};
  struct BadClipGain {};
  struct BadClipPitch {};
  struct BadFade {};
  struct NoJoin { Str left; Str right; };
  struct JoinOutside { Str left; Str right; double join = 0, earliest = 0, latest = 0; };
  struct NotAMidiClip { Str clip; };
  struct NoteAfterClipEnd { std::optional<Str> note; double start = 0, length = 0; };
  struct AfterSectionEnd { double start = 0; Text section; double length = 0; };
  struct NoNotesToRemove { Str clip; };
  struct ListedTwice { Str note; };
  struct NotALockTrig { Str note; };
  struct NotAFavouriteForm {};
  struct NoChordNotes {};
  struct BadTrig { std::string_view what; };
  struct BadArp { std::string_view what; };
  struct NotAPresetState {};
  struct BadLine { std::string_view what; };
  struct BadClipLoop { std::string_view what; };
  struct NoLineNote { Str clip; std::uint16_t step = 0; };
  struct BadSwing { double swing = 0; };
  struct BadRow { std::string_view what; };
  struct NotOneBlock { Str clip; };
  struct CannotJoinGroup { TrackType kind; };
  struct NotAGroup { Str track; TrackType kind; };
  struct AfterItself { Str track; };
  struct OtherRank { Str after; TrackType rank; TrackType kind; };
  struct MasterCannotMove {};
  struct CannotDuplicateTrack { TrackType kind; };
  struct MixedHomes {};
  struct TooMany { std::size_t total = 0; };
  struct SceneTaken { Str track; Str scene; };
  struct InsideSlot { double beat = 0; Str slot; double start = 0, end = 0; };
  struct TimeInsideSlot { double beat = 0; Text section; double start = 0, end = 0; };
  struct OverlapsSlot { double start = 0, end = 0; Str slot; double slot_start = 0, slot_end = 0; };
  struct CrossesRange { Text clip; double start = 0, end = 0; };
  struct OtherSection { Str version; };
  struct AlreadyPlays { Str slot; Str version; };
  struct NoSlots {};
  struct OneVersion {};
  struct VersionInSong { Str version; Text name; };
  struct LastVersion { Str section; };
  struct LetterTaken { Str section; Text name; };
  struct SceneOrder { std::size_t sections = 0; };
  struct SplitOutside { Str clip; double at = 0, length = 0; };
  struct PartOutside { Str clip; double from = 0, to = 0, length = 0; };
  struct SplitInSession { Str clip; };
  struct TrimOutside { Str clip; double start = 0, earliest = 0, end = 0; };
  struct ReversedPastFileStart { Str clip; };
  struct TrimInSession { Str clip; };
  struct AudioAway { Str clip; };
  struct Gain { double gain = 0; };
  struct SendGain { double gain = 0; };
  struct NoSends { TrackType kind; };
  struct NotAReturn { Str track; TrackType kind; };
  struct NoAudioFiles {};
  struct NotEmpty {};
  struct NegativeStart { double start = 0; };
  struct EmptyAudio { Text name; };
  struct AudioRate { Text name; double rate = 0; };
  struct NotARack { Str device; };
  struct NotASampler { Str device; };
  struct NoFreePad { Str rack; };
  struct PadNeedsInstrument {};
  struct PadOccupied { std::uint8_t note = 0; };
  struct PadHasInstrument { Text pad; Text instrument; };
  struct TrackHasInstrument { Text track; Text instrument; };
  struct NotAMacro { Text key; };
  struct NotInRack { Str rack; Str device; };
  struct NotOneChain {};
  struct NoDevices {};
  struct NotNextToEachOther {};
  struct NotMapped { Str rack; Text target; };
  struct InvalidEnvelopePoint {};
  struct SendToNoReturn { Str to; };
  struct MacroDrivenParam { schema::ParamRef param; };
  struct Unchanged {};
  struct BadTime { double start = 0, length = 0; };
  struct ChokeGroup { std::uint8_t group = 0; };
  struct PlaysNeedsPad {};
  struct OtherChains {};
  struct DrumRackUngroup {};
  struct Pitch { std::uint8_t pitch = 0; };
  struct MacroCount { std::uint8_t count = 0; };
  struct MacroInUse { Str rack; std::uint8_t slot = 0; };
  struct EmptyVariationName {};
  struct InsideItself { Str rack; };
  struct NoNotes {};
  struct UnknownParam { Str device; Text key; };
  struct NotLockable { Str device; };
  struct NotOnTrack { Str device; Str track; };
  struct ParamValue { double value = 0; };
  struct NothingToConsolidate {};
  struct ConsolidateChanged {};
  struct CannotConsolidate { Str clip; Text name; consolidate::Programming programming; };
  // A refusal of the document the edit runs against, with its own sentence.
  struct Document { std::string sentence; };

  std::variant<Missing, SlotNotEmpty, NotInArrangement, NoTakes, NoSuchTake, ClipNotOnTrack,
               WrongTrack, NotAnAudioClip, InvalidSourceBpm, WarpOff, BadWarpPin, BadClipGain,
               BadClipPitch, BadFade, NoJoin, JoinOutside, NotAMidiClip, NoteAfterClipEnd,
               AfterSectionEnd, NoNotesToRemove, ListedTwice, NotALockTrig, NotAFavouriteForm,
               NoChordNotes, BadTrig, BadArp, NotAPresetState, BadLine, BadClipLoop, NoLineNote,
               BadSwing, BadRow, NotOneBlock, CannotJoinGroup, NotAGroup, AfterItself, OtherRank,
               MasterCannotMove, CannotDuplicateTrack, MixedHomes, TooMany, SceneTaken,
               InsideSlot, TimeInsideSlot, OverlapsSlot, CrossesRange, OtherSection,
               AlreadyPlays, NoSlots, OneVersion, VersionInSong, LastVersion, LetterTaken,
               SceneOrder, SplitOutside, PartOutside, SplitInSession, TrimOutside,
               ReversedPastFileStart, TrimInSession, AudioAway, Gain, SendGain, NoSends,
               NotAReturn, NoAudioFiles, NotEmpty, NegativeStart, EmptyAudio, AudioRate,
               NotARack, NotASampler, NoFreePad, PadNeedsInstrument, PadOccupied,
               PadHasInstrument, TrackHasInstrument, NotAMacro, NotInRack, NotOneChain,
               NoDevices, NotNextToEachOther, NotMapped, InvalidEnvelopePoint, SendToNoReturn,
               MacroDrivenParam, Unchanged, BadTime, ChokeGroup, PlaysNeedsPad, OtherChains,
               DrumRackUngroup, Pitch, MacroCount, MacroInUse, EmptyVariationName, InsideItself,
               NoNotes, UnknownParam, NotLockable, NotOnTrack, ParamValue, NothingToConsolidate,
               ConsolidateChanged, CannotConsolidate, Document>
      v;

  template <class V>
    requires(!std::is_same_v<std::remove_cvref_t<V>, EditError>)
  EditError(V&& variant) : v(std::forward<V>(variant)) {}  // NOLINT: a variant is an error

  template <class V>
  bool is() const noexcept {
    return std::holds_alternative<V>(v);
  }
  template <class V>
  const V* as() const noexcept {
    return std::get_if<V>(&v);
  }

  // The refusal for an id that names nothing, with the noun of the id's type.
  static EditError missing(const id::TrackId& id);
  static EditError missing(const id::ClipId& id);
  static EditError missing(const id::SceneId& id);
  static EditError missing(const id::VersionId& id);
  static EditError missing(const id::PinId& id);
  static EditError missing(const id::NoteId& id);
  static EditError missing(const id::DeviceId& id);
  static EditError missing(Noun noun, std::string_view id);

  // The sentence the user or agent reads.
  std::string text() const;
};

// The edit error that carries a document's refusal.
EditError from_document(const document::Error& e);

static_assert(std::variant_size_v<decltype(EditError::v)> == 106);

}  // namespace velk::model::edit::error
