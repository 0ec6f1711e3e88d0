// The decoders of the argument records, called directly: what each accepts
// and the texts of what it refuses. (Through Tool::parse the schema check
// refuses most of these inputs first.)

#include <gtest/gtest.h>

#include "support/json.hpp"
#include "velk/mcp/args/tool.hpp"

namespace velk::mcp::args {
namespace {

using testing::js;

template <class R>
std::string outcome(std::string_view literal) {
  auto r = R::decode(js(literal));
  return r ? std::string("ok") : r.error();
}

struct Case {
  std::string (*run)(std::string_view);
  std::string_view in, out;
};

TEST(RecordDecode, SongRecords) {
  using namespace song;
  const Case cases[] = {
      {outcome<EndTurnArgs>, R"({"x":1})", "ok"},
      {outcome<EndTurnArgs>, "[]", "ok"},
      {outcome<ReadMidiClockArgs>, "{}", "ok"},
      {outcome<RevertTurnArgs>, R"({"turnId":null})", "invalid type: null, expected a string"},
      {outcome<DeleteArgs>, "{}", "missing field `ids`"},
      {outcome<DeleteArgs>, R"({"ids":"t1"})", "Expected an array"},
      {outcome<DeleteArgs>, R"({"ids":["a",5]})", "invalid type: integer `5`, expected a string"},
      {outcome<DeleteArgs>, "5", "invalid type: integer `5`, expected struct DeleteArgs"},
      {outcome<DeleteArgs>, "null", "invalid type: null, expected struct DeleteArgs"},
      {outcome<SetMidiClockArgs>, R"({"clock":true})", "missing field `port`"},
      {outcome<SetMidiClockArgs>, R"({"port":"p","offsetMs":true})",
       "invalid type: boolean `true`, expected f64"},
      {outcome<SetMidiClockArgs>, R"({"port":"p","clock":1})",
       "invalid type: integer `1`, expected a boolean"},
      {outcome<ReadProjectArgs>, R"({"notesFor":null})", "Expected an array"},
      {outcome<NoteArgs>, R"({"velocity":300,"start":0})", "missing field `pitch`"},
      {outcome<NoteArgs>, R"({"velocity":null})", "Expected an unsigned integer"},
      {outcome<NoteArgs>, R"({"pitch":1,"start":0,"length":1,"condition":{"kind":"Ratio"}})",
       "Expected one of the schema choices"},
      {outcome<NoteArgs>, R"({"pitch":1,"start":0,"length":1,"repeat":{"fade":0.5}})",
       "missing field `rate`"},
      {outcome<NoteArgs>, R"({"pitch":1,"start":0,"length":1,"repeat":{"rate":"1/8"}})",
       "Expected one of the schema choices"},
      {outcome<LockedNoteArgs>, R"({"locks":null,"pitch":"x"})", "Expected an object"},
      {outcome<LockedNoteArgs>, R"("n")", "invalid type: string \"n\", expected struct NoteArgs"},
      {outcome<LockTrigArgs>, R"({"pitch":1,"start":0,"locks":{"d/x":null}})",
       "invalid type: null, expected f64"},
      {outcome<LockTrigArgs>, R"({"pitch":1,"start":0,"locks":{}})", "ok"},
      {outcome<NoteUpdateArgs>, R"({"noteId":"n","pitch":null})", "Expected an unsigned integer"},
      {outcome<WriteNotesArgs>, "{}", "missing field `clipId`"},
      {outcome<WriteNotesArgs>, R"({"clipId":"c"})", "missing field `notes`"},
      {outcome<WriteNotesArgs>, R"({"clipId":"c","notes":[]})", "ok"},
      {outcome<UpdateNotesArgs>, R"({"remove":null})", "Expected an array"},
      {outcome<AddClipArgs>, R"({"start":0})", "missing field `trackId`"},
      {outcome<AddClipArgs>, R"({"trackId":"t","start":0,"length":1,"fill":null})",
       "invalid type: null, expected struct ClipFillArgs"},
      {outcome<AddClipArgs>, R"({"trackId":"t","start":0,"length":1,"fill":"every"})",
       "invalid type: string \"every\", expected struct ClipFillArgs"},
      {outcome<AddClipArgs>, R"({"trackId":"t","start":0,"length":1,"rows":{"60":null}})",
       "invalid type: null, expected struct RowArgs"},
      {outcome<AddClipArgs>, R"({"trackId":"t","start":0,"length":1,"rows":{"128":{}}})",
       "Invalid MIDI pitch \"128\": expected 0 to 127"},
      {outcome<AddClipArgs>,
       R"({"trackId":"t","start":0,"length":1,"rows":{"60":{"rate":"1/16t"}}})",
       "Expected one of the schema choices"},
      {outcome<UpdateClipArgs>, R"({"clipId":"c","rows":{"x":null}})",
       "Invalid MIDI pitch \"x\": expected 0 to 127"},
      {outcome<UpdateClipArgs>, R"({"clipId":"c","transpose":2.5})", "Expected an integer"},
      {outcome<ClipFillArgs>, R"({"n":4})", "missing field `kind`"},
      {outcome<DuplicateArgs>, R"({"clipIds":[],"start":0,"count":1.5})",
       "Expected an unsigned integer"},
      {outcome<SplitClipArgs>, R"({"clipId":"c","at":[4,"8"]})",
       "invalid type: string \"8\", expected f64"},
      {outcome<PasteTimeArgs>, R"({"start":8,"end":4})", "missing field `at`"},
      {outcome<DuplicateTimeArgs>, "{}", "missing field `start`"},
      {outcome<RemoveSlotArgs>, R"({"slotIds":["s"]})", "missing field `slotId`"},
      {outcome<AddVersionArgs>, R"({"from":7})", "invalid type: integer `7`, expected a string"},
      {outcome<DeleteVersionsArgs>, "{}", "ok"},
      {outcome<AddTrackArgs>, R"({"type":"audio"})", "missing field `name`"},
      {outcome<AddTrackArgs>, "{}", "missing field `name`"},
      {outcome<AddTrackArgs>, R"({"name":"a","type":"Audio"})",
       "Expected one of the schema choices"},
      {outcome<AddTrackArgs>, R"({"name":"a","type":"master"})",
       "Expected one of the schema choices"},
      {outcome<AddTrackArgs>, R"({"name":"a","type":"midi","group":null})",
       "invalid type: null, expected a string"},
      {outcome<UpdateTrackArgs>, R"({"trackId":"t","sendsDb":null})", "Expected an object"},
      {outcome<UpdateTrackArgs>, R"({"trackId":"t","name":null})",
       "invalid type: null, expected a string"},
      {outcome<SetTempoArgs>, R"({"denominator":3})", "Expected one of the schema choices"},
      {outcome<SetTempoArgs>, R"({"denominator":"4"})", "Expected one of the schema choices"},
      {outcome<SetTempoArgs>, R"({"numerator":7.5})", "Expected an unsigned integer"},
      {outcome<ReEnableAutomationArgs>, R"({"target":"TrackVolume"})",
       "Expected one of the schema choices"},
      {outcome<ReEnableAutomationArgs>, R"({"toTrackId":"r"})", "ok"},
      {outcome<SetAudioWarpArgs>, "{}", "missing field `clipId`"},
      {outcome<SetAudioWarpArgs>, R"({"clipId":"c","mode":"complexpro"})",
       "Expected one of the schema choices"},
      {outcome<EditWarpMarkerArgs>, R"({"clipId":"c","frame":-1})", "Expected an unsigned integer"},
      {outcome<EditWarpMarkerArgs>, R"({"clipId":"c","frame":0.5})",
       "Expected an unsigned integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.run(c.in), c.out);
  }
}

TEST(RecordDecode, SongValues) {
  using namespace song;
  auto tempo = SetTempoArgs::decode(js(R"({"denominator":8.0})"));
  EXPECT_EQ(*tempo->denominator, Denominator::Eight);
  auto marker = EditWarpMarkerArgs::decode(js(R"({"clipId":"c","frame":1000.0,"beat":2})"));
  EXPECT_EQ(*marker->frame, 1000u);
  auto track = AddTrackArgs::decode(js(R"({"name":"a","type":"return"})"));
  EXPECT_EQ(track->type, TrackType::Return);
  auto del = DeleteArgs::decode(js(R"({"ids":["b","a","b"]})"));
  ASSERT_EQ(del->ids.size(), 3u);
  EXPECT_EQ(del->ids[2].text, "b");
  auto note = LockedNoteArgs::decode(
      js(R"({"pitch":60,"start":0,"length":1,"locks":{"z/1":null,"a/1":0.5}})"));
  ASSERT_TRUE(note.has_value()) << note.error();
  EXPECT_EQ(note->locks->begin()->first, "a/1");
  EXPECT_EQ(note->note.pitch, 60u);
  auto row = RowArgs::decode(js(R"({"rate":null,"dir":"pingpong"})"));
  EXPECT_TRUE(row->rate->is_null());
  EXPECT_EQ(row->dir->value(), RowDirArgs::Pingpong);
  EXPECT_FALSE(row->steps.has_value());
  auto rate = RowArgs::decode(js(R"({"rate":"1/16T"})"));
  EXPECT_EQ(rate->rate->value(), RowRateArgs::SixteenthTriplet);
}

TEST(RecordDecode, ChordMoves) {
  struct MoveCase {
    std::string_view in, out;
  };
  const MoveCase cases[] = {
      {R"({"octave":0})", "octave must be -2, -1, 1 or 2."},
      {R"({"octave":258})", "octave must be -2, -1, 1 or 2."},
      {R"({"rotate":0})", "rotate must be -4 to 4, not 0."},
      {R"({"spread_up":3})", "spread_up must be 1 or 2."},
      {R"({"spread_down":0})", "spread_down must be 1 or 2."},
      {R"({"transpose":12})", "transpose must be -11 to 11, not 0."},
      {R"({"octave":1.5})", "Expected an integer"},
      {R"({"octave":1,"rotate":1})", "A chord move object must have exactly one key."},
      {"{}", "A chord move object must have exactly one key."},
      {"3", "Expected a chord move string or object."},
      {"null", "Expected a chord move string or object."},
      {R"("invert")", "Unknown chord move \"invert\"."},
      {R"("octave")", "Unknown chord move \"octave\"."},
      {R"({"Drop":"root"})", "Unknown chord move \"Drop\"."},
      {R"({"spread_both":1})", "Unknown chord move \"spread_both\"."},
      {R"({"drop":"Root"})", "drop must be root, third, fifth or seventh."},
      {R"({"drop":1})", "drop must be root, third, fifth or seventh."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(outcome<chords::MoveArg>(c.in), c.out);
  }
  auto moves = chords::AddChordArgs::decode(js(
      R"({"moves":["spread_both",{"octave":-1},{"drop":"third"},"widest_down",{"octave":2.0}]})"));
  ASSERT_TRUE(moves.has_value()) << moves.error();
  using K = chords::MoveArg::Kind;
  const auto& m = *moves->spec.moves;
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0].kind, K::SpreadBoth);
  EXPECT_EQ(m[1].kind, K::Octave);
  EXPECT_EQ(m[1].amount, -1);
  EXPECT_EQ(m[2].kind, K::Drop);
  EXPECT_EQ(m[2].tone, chords::ToneArg::Third);
  EXPECT_EQ(m[3].kind, K::WidestDown);
  EXPECT_EQ(m[4].amount, 2);
}

TEST(RecordDecode, ChordAndMelodyRecords) {
  using namespace chords;
  const Case cases[] = {
      {outcome<SetKeyArgs>, "{}", "missing field `root`"},
      {outcome<SetKeyArgs>, R"({"root":"H#x"})", "ok"},
      {outcome<AddChordArgs>, R"({"alter":["add9"]})", "Expected one of the schema choices"},
      {outcome<AddChordArgs>, R"({"alter":["sus4","sus4"],"shape":[]})", "ok"},
      {outcome<AddChordArgs>, R"({"moves":[{"octave":1},3,{"bad":1}]})",
       "Expected a chord move string or object."},
      {outcome<AddChordArgs>, R"({"shape":null})", "Expected an array"},
      {outcome<UpdateChordArgs>, R"({"name":null})", "missing field `chordId`"},
      {outcome<RemoveChordArgs>, R"({"chordId":3})",
       "invalid type: integer `3`, expected a string"},
      {outcome<ChordPlacementArgs>, "{}", "missing field `start`"},
      {outcome<ChordPlacementArgs>, R"({"start":0,"length":4,"velocity":100.5})",
       "Expected an unsigned integer"},
      {outcome<ChordPlacementArgs>, R"({"start":0,"length":4,"octave":"2"})",
       "Expected an integer"},
      {outcome<ChordPlacementArgs>, R"({"start":0,"length":4,"voicing":null})",
       "Expected one of the schema choices"},
      {outcome<WriteChordsArgs>,
       R"({"clipId":"c","chords":[{"start":0,"length":1},{"start":1},{}]})",
       "missing field `length`"},
      {outcome<WriteChordsArgs>, R"({"clipId":"c","chords":[],"replace":null})",
       "invalid type: null, expected a boolean"},
      {outcome<WriteChordsArgs>, R"({"clipId":"c","chords":[7]})",
       "invalid type: integer `7`, expected struct ChordPlacementArgs"},
      {outcome<ReplaceChordBlockArgs>, "{}", "missing field `clipId`"},
      {outcome<SetClipArpArgs>, R"({"clipId":"c"})", "ok"},
      {outcome<SetClipArpArgs>, R"({"clipId":"c","mode":"Up"})",
       "Expected one of the schema choices"},
      {outcome<SetClipArpArgs>, R"({"clipId":"c","gate":1})", "Expected one of the schema choices"},
      {outcome<SetClipArpArgs>, R"({"clipId":"c","steps":null})", "Expected an array"},
      {outcome<SetClipArpArgs>, R"({"clipId":"c","steps":[{"offset":2.5}]})",
       "Expected an integer"},
      {outcome<SetClipArpArgs>, R"({"clipId":"c","steps":[{"silent":null}]})",
       "invalid type: null, expected a boolean"},
      {outcome<SetClipArpArgs>, R"({"clipId":"c","steps":["x"]})",
       "invalid type: string \"x\", expected struct ArpStepArgs"},
      {outcome<SetClipRhythmArgs>, R"({"clipId":"c","rhythm":["note","hold","Rest","x"]})",
       "Expected one of the schema choices"},
      {outcome<SetClipRhythmArgs>, R"({"clipId":"c","rhythm":["note"]})", "ok"},
      {outcome<SetClipLineArgs>, R"({"clipId":"c"})", "missing field `steps`"},
      {outcome<SetClipLineArgs>, "{}", "missing field `clipId`"},
      {outcome<SetClipLineArgs>, R"({"clipId":"c","steps":[{"pitch":60}]})",
       "missing field `step`"},
      {outcome<SetClipLineArgs>, R"({"clipId":"c","steps":[{"step":4,"pitch":60,"length":null}]})",
       "Expected an unsigned integer"},
      {outcome<SetClipLineArgs>, R"({"clipId":"c","steps":[{"step":4,"pitch":null,"length":2}]})",
       "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.run(c.in), c.out);
  }
}

TEST(RecordDecode, CommentRecords) {
  using namespace comments;
  const Case cases[] = {
      {outcome<ListCommentsArgs>, "{}", "ok"},
      {outcome<AddCommentArgs>, R"({"start":12})", "missing field `text`"},
      {outcome<AddCommentArgs>, R"({"text":"t","mentions":null})", "Expected an array"},
      {outcome<AddCommentArgs>, R"({"text":"t","mentions":[]})", "ok"},
      {outcome<AddCommentArgs>,
       R"({"text":"t","mentions":[{"userId":"a","client":"claude"},{"userId":"b","client":"other"},{"userId":"c","client":"Codex"}]})",
       "Expected one of the schema choices"},
      {outcome<AnswerCommentArgs>, "{}", "missing field `commentId`"},
      {outcome<ReactArgs>, "{}", "missing field `commentId`"},
      {outcome<ReactArgs>, R"({"commentId":"m","emoji":"\u2764"})",
       "Expected one of the schema choices"},
      {outcome<MentionArgs>, R"({"client":"codex"})", "missing field `userId`"},
      {outcome<MentionArgs>, "{}", "missing field `userId`"},
      {outcome<MentionArgs>, R"({"userId":"u"})", "missing field `client`"},
      {outcome<MentionArgs>, "[]", "invalid length 0, expected struct MentionArgs with 3 elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.run(c.in), c.out);
  }
  auto heart = ReactArgs::decode(js(R"({"commentId":"m","emoji":"\u2764\ufe0f"})"));
  ASSERT_TRUE(heart.has_value());
  EXPECT_EQ(heart->emoji, Emoji::Heart);
  auto eyes = ReactArgs::decode(js("{\"commentId\":\"m\",\"emoji\":\"\U0001F440\"}"));
  EXPECT_EQ(eyes->emoji, Emoji::Eyes);
  auto start = AddCommentArgs::decode(js(R"({"text":"t","start":12})"));
  EXPECT_EQ(*start->start, 12.0);
  EXPECT_FALSE(start->length.has_value());
}

TEST(RecordDecode, EngineRecords) {
  using namespace engine;
  const Case cases[] = {
      {outcome<RecordArgs>, R"({"bars":4})", "missing field `takes`"},
      {outcome<RecordArgs>, "{}", "missing field `bars`"},
      {outcome<RecordArgs>, R"({"bars":"4","takes":1})", "Expected an unsigned integer"},
      {outcome<RecordArgs>, R"({"tracks":null,"bars":4,"takes":2})", "Expected an array"},
      {outcome<RecordArgs>, R"({"tracks":[{}],"bars":4,"takes":2})", "ok"},
      {outcome<RecordArgs>, "[[], 4, 2]", "ok"},
      {outcome<RecordArgs>, "[]", "invalid length 1, expected struct RecordArgs with 3 elements"},
      {outcome<RecordArgs>, "[null, 4, 2]", "Expected an array"},
      {outcome<RecordArgs>, R"({"tracks":[{"input":true}],"bars":4,"takes":2})",
       "data did not match any variant of untagged enum Input"},
      {outcome<StopArgs>, "[]", "ok"},
      {outcome<StopArgs>, "[0]", "invalid length 1, expected fewer elements in array"},
      {outcome<StopArgs>, "7", "invalid type: integer `7`, expected struct StopArgs"},
      {outcome<StopArgs>, R"({"any":[1]})", "ok"},
      {outcome<CaptureArgs>, R"({"seconds":null})", "invalid type: null, expected f64"},
      {outcome<CaptureArgs>, R"({"inputs":[2.5]})",
       "data did not match any variant of untagged enum Input"},
      {outcome<ChooseTakeArgs>, R"({"take":1})", "missing field `clipId`"},
      {outcome<ChooseTakeArgs>, R"(["c"])",
       "invalid length 1, expected struct ChooseTakeArgs with 2 elements"},
      {outcome<ChooseTakeArgs>, R"({"clipId":"c","take":-1})",
       "data did not match any variant of untagged enum TakeChoice"},
      {outcome<ExportStemsArgs>, R"({"folder":"/f","tracks":"All"})",
       "data did not match any variant of untagged enum StemTracks"},
      {outcome<ExportStemsArgs>, R"(["/f"])", "ok"},
      {outcome<ExportStemsArgs>, R"(["/f","all",false,1])",
       "invalid length 4, expected fewer elements in array"},
      {outcome<ExportMixArgs>, "[]",
       "invalid length 0, expected struct ExportMixArgs with 1 element"},
      {outcome<PlayArgs>, R"({"beat":null})", "invalid type: null, expected f64"},
      {outcome<PlayArgs>, R"({"beat":true})", "invalid type: boolean `true`, expected f64"},
      {outcome<LocateArgs>, "{}", "missing field `beat`"},
      {outcome<LocateArgs>, "[8, 9]", "invalid length 2, expected fewer elements in array"},
      {outcome<SetLoopArgs>, R"({"on":1})", "invalid type: integer `1`, expected a boolean"},
      {outcome<SetLoopArgs>, R"({"bars":2.5})", "Expected an unsigned integer"},
      {outcome<SendTestNoteArgs>, R"({"port":5})", "invalid type: integer `5`, expected a string"},
      {outcome<SendTestNoteArgs>, "[]",
       "invalid length 0, expected struct SendTestNoteArgs with 2 elements"},
      {outcome<SendTestNoteArgs>, R"(["p"])", "ok"},
      {outcome<LoadPresetArgs>, "[]",
       "invalid length 0, expected struct LoadPresetArgs with 4 elements"},
      {outcome<ListPluginsArgs>, R"(["a","b"])",
       "invalid length 2, expected fewer elements in array"},
      {outcome<AddDeviceArgs>, R"(["t", null])", "invalid type: null, expected a string"},
      {outcome<AddDeviceArgs>, R"(["t", "c", 0])",
       "invalid length 3, expected struct AddDeviceArgs with 6 elements"},
      {outcome<AddDeviceArgs>, R"({"format":"VST3","uid":"u"})",
       "Expected one of the schema choices"},
      {outcome<AddDeviceArgs>, R"({"uid":"u"})", "missing field `format`"},
      {outcome<UpdateDeviceArgs>, R"({"deviceId":"d","enabled":null})",
       "invalid type: null, expected a boolean"},
      {outcome<SetDeviceParamsArgs>, R"({"deviceId":"d","params":[{"value":0.5}]})",
       "missing field `id`"},
      {outcome<SetDeviceParamsArgs>, R"({"deviceId":"d","params":[{"id":"1"}]})", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.run(c.in), c.out);
  }
  auto input = Input::decode(js("3.0"));
  EXPECT_EQ(std::get<std::uint64_t>(input->v), 3u);
  auto named = Input::decode(js(R"("3-4")"));
  EXPECT_EQ(std::get<std::string>(named->v), "3-4");
  auto take = ChooseTakeArgs::decode(js(R"({"clipId":"c","take":"2"})"));
  EXPECT_EQ(std::get<model::id::TakeId>(take->take.v).view(), "2");
  auto number = ChooseTakeArgs::decode(js(R"({"clipId":"c","take":2})"));
  EXPECT_EQ(std::get<std::uint64_t>(number->take.v), 2u);
  auto all = ExportStemsArgs::decode(js(R"({"folder":"/f","tracks":"all"})"));
  EXPECT_TRUE(std::holds_alternative<StemTracks::All>(all->tracks->v));
  auto listed = ExportStemsArgs::decode(js(R"({"folder":"/f","tracks":["b","a","b"]})"));
  EXPECT_EQ(std::get<1>(listed->tracks->v).size(), 3u);
}

TEST(RecordDecode, RackRecords) {
  using namespace racks;
  const Case cases[] = {
      {outcome<GroupDevicesArgs>, R"({"deviceIds":"d"})", "Expected an array"},
      {outcome<GroupDevicesArgs>, R"({"deviceIds":[]})", "ok"},
      {outcome<AddChainArgs>, R"({"rackId":"r","key":{"low":36}})", "missing field `high`"},
      {outcome<AddChainArgs>, R"({"rackId":"r","key":null})",
       "invalid type: null, expected struct KeyArgs"},
      {outcome<AddChainArgs>, R"(["r1"])", "ok"},
      {outcome<AddChainArgs>, "[]",
       "invalid length 0, expected struct AddChainArgs with 5 elements"},
      {outcome<KeyArgs>, "[36]", "invalid length 1, expected struct KeyArgs with 2 elements"},
      {outcome<KeyArgs>, "[36, 48]", "ok"},
      {outcome<UpdateChainArgs>, R"({"chainId":"c"})", "ok"},
      {outcome<UngroupArgs>, "7", "invalid type: integer `7`, expected struct UngroupArgs"},
      {outcome<UngroupArgs>, R"({"rackId":"r","extra":1})", "ok"},
      {outcome<SetDeviceSampleArgs>, R"(["d"])",
       "invalid length 1, expected struct SetDeviceSampleArgs with 2 elements"},
      {outcome<SetDeviceSampleArgs>, R"(["d", null])", "ok"},
      {outcome<SetDeviceSampleArgs>, R"({"deviceId":"d","path":5})",
       "invalid type: integer `5`, expected a string"},
      {outcome<LoadSamplePadArgs>, R"(["r", "t"])",
       "invalid length 2, expected struct LoadSamplePadArgs with 5 elements"},
      {outcome<MapMacroArgs>, R"(["r", 1, "d"])",
       "invalid length 3, expected struct MapMacroArgs with 7 elements"},
      {outcome<MapMacroArgs>, R"(["r", 1, "d", "p"])", "ok"},
      {outcome<ClearMacroArgs>, R"(["r"])",
       "invalid length 1, expected struct ClearMacroArgs with 2 elements"},
      {outcome<SetMacroKindArgs>, R"({"rackId":"r","macro":1,"kind":"Knob"})",
       "Expected one of the schema choices"},
      {outcome<SetMacroCountArgs>, R"({"rackId":"r"})", "missing field `count`"},
      {outcome<RenameVariationArgs>, R"({"rackId":"r","variationId":"v"})", "missing field `name`"},
      {outcome<RecallVariationArgs>, "{}", "missing field `rackId`"},
      {outcome<RecallVariationArgs>, "null",
       "invalid type: null, expected struct RecallVariationArgs"},
      {outcome<DeleteVariationArgs>, R"(["r1", "v1", "x"])",
       "invalid length 3, expected fewer elements in array"},
      {outcome<RenameVariationArgs>, R"(["r1", "v1"])",
       "invalid length 2, expected struct RenameVariationArgs with 3 elements"},
      {outcome<AddVariationArgs>, R"(["r1"])", "ok"},
      {outcome<SetLocksArgs>, R"({"noteIds":["n"],"locks":{"a":"0.5"}})",
       "invalid type: string \"0.5\", expected f64"},
      {outcome<ClearLocksArgs>, "[]",
       "invalid length 0, expected struct ClearLocksArgs with 1 element"},
      {outcome<ClearLocksArgs>, R"([["n"]])", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.run(c.in), c.out);
  }
  auto group = GroupDevicesArgs::decode(js(R"({"deviceIds":["d2","d1","d2"]})"));
  ASSERT_EQ(group->deviceIds.size(), 3u);
  EXPECT_EQ(group->deviceIds[0].view(), "d2");
}

}  // namespace
}  // namespace velk::mcp::args
