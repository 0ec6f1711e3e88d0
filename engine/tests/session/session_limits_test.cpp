// Numbers at the edges of their kinds, through the real engine program: every
// numeric field of the graph records and of "render" is sent with values far
// outside what a song holds. Each is refused with a sentence or handled, and
// the engine still answers "ping" afterwards (the sanitizer build ends the
// process on any overflow, so a survivor did no undefined arithmetic).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media/fixtures.hpp"
#include "support/engine_process.hpp"

namespace {

using velk::engine::testing::EngineProcess;
using velk::engine::testing::TempFolder;

constexpr double kHuge = 1e308;
constexpr std::int64_t kMaxInteger = 9007199254740991;  // 2^53 - 1

boost::json::value parse(std::string_view text) { return boost::json::parse(text); }

// A song that reaches every record kind: an audio clip with warp and fades on
// an audio track with a send, envelopes, split pan and a device; a MIDI clip
// with a note that has a condition, repeat, lock and row, a fill and a loop, on
// a MIDI track with an instrument rack.
boost::json::value baseGraph(const std::string& sample) {
  auto graph = parse(R"({
    "song":{"tempo":120,"numerator":4,"denominator":4,"swing":0.5},
    "tracks":[
      {"id":"a","kind":"audio","midiOut":null,"output":"m","gain":1,"pan":0,"muted":false,
       "sends":[{"to":"m","gain":0.5,"envelope":[{"beat":0,"value":1},{"beat":2,"value":0.5}]}],
       "chain":["eq"],"swing":null,"splitPan":{"left":-1,"right":1},
       "volumeEnvelope":[{"beat":0,"value":1},{"beat":1,"value":0.5}],
       "panEnvelope":[{"beat":0,"value":0}],
       "panLeftEnvelope":[{"beat":0,"value":-1}],
       "panRightEnvelope":[{"beat":0,"value":1}]},
      {"id":"m","kind":"midi","midiOut":null,"output":null,"gain":1,"pan":0,"muted":false,
       "sends":[],"chain":["synth","delay"],"swing":0.25,
       "racks":[{"id":"r","chains":[{"id":"rc","devices":["synth"],"key":{"low":0,"high":127},
                 "plays":2,"choke":1}]}]}],
    "clips":[
      {"id":"ca","track":"a","placement":{"kind":"arrangement","start":0},"length":4,
       "content":{"kind":"audio","file":{"hash":"h","path":""},"offset":0,"gain":1,
         "warp":{"stretch":1,"beatFrames":24000,"onsets":[0,24000],"loopStart":0,"loopEnd":48000,
                 "pins":[{"source":0,"output":0},{"source":24000,"output":1}],"mode":"beats"},
         "fades":{"inStart":0,"inEnd":0.1,"inSkew":0,"inSlope":0,"outStart":3.9,"outEnd":4,
                  "outSkew":0,"outSlope":0,"lead":0},
         "pitch":0,"reversed":false}},
      {"id":"cm","track":"m","placement":{"kind":"arrangement","start":0},"length":4,
       "content":{"kind":"midi","notes":[
         {"id":"n","pitch":60,"velocity":100,"start":0,"length":1,"chance":0.9,
          "condition":{"test":"ratio","a":1,"b":2,"not":false},
          "repeat":{"every":0.25,"fade":0.1},
          "locks":[{"device":"synth","param":"gain","value":0.5,"scope":"track","plays":2}],
          "row":{"cycle":1,"cycles":2,"step":0,"cell":0.25,"odd":false,"swing":0.1}}],
         "fill":{"kind":"every","n":2},"loop":{"from":0,"length":4},"grid":0.25}},
      {"id":"cs","track":"m","placement":{"kind":"session","scene":"s"},"length":2,
       "content":{"kind":"midi","notes":[],"fill":{"kind":"from","from":1}}}],
    "devices":[
      {"id":"eq","processor":{"kind":"builtin","type":"utility"},"enabled":true,"params":{},
       "state":null,"envelopes":[{"param":"gain","points":[{"beat":0,"value":0.5}]}]},
      {"id":"synth","processor":{"kind":"builtin","type":"synth"},"enabled":true,
       "params":{"gain":0.5},"state":null,"stateGeneration":1},
      {"id":"delay","processor":{"kind":"builtin","type":"utility"},"enabled":true,
       "params":{},"state":null}]})");
  graph.at_pointer("/clips/0/content/file/path") = sample;
  return graph;
}

// The numeric fields of the graph records, by JSON pointer into the base graph.
const std::vector<std::string>& graphNumbers() {
  static const std::vector<std::string> fields = {
      "/song/tempo",
      "/song/numerator",
      "/song/denominator",
      "/song/swing",
      "/tracks/0/gain",
      "/tracks/0/pan",
      "/tracks/0/sends/0/gain",
      "/tracks/0/sends/0/envelope/1/beat",
      "/tracks/0/sends/0/envelope/1/value",
      "/tracks/0/splitPan/left",
      "/tracks/0/splitPan/right",
      "/tracks/0/volumeEnvelope/1/beat",
      "/tracks/0/volumeEnvelope/1/value",
      "/tracks/0/panEnvelope/0/value",
      "/tracks/0/panLeftEnvelope/0/beat",
      "/tracks/0/panRightEnvelope/0/value",
      "/tracks/1/swing",
      "/tracks/1/racks/0/chains/0/key/low",
      "/tracks/1/racks/0/chains/0/key/high",
      "/tracks/1/racks/0/chains/0/plays",
      "/tracks/1/racks/0/chains/0/choke",
      "/clips/0/placement/start",
      "/clips/0/length",
      "/clips/0/content/offset",
      "/clips/0/content/gain",
      "/clips/0/content/pitch",
      "/clips/0/content/warp/stretch",
      "/clips/0/content/warp/beatFrames",
      "/clips/0/content/warp/onsets/1",
      "/clips/0/content/warp/loopStart",
      "/clips/0/content/warp/loopEnd",
      "/clips/0/content/warp/pins/1/source",
      "/clips/0/content/warp/pins/1/output",
      "/clips/0/content/fades/inStart",
      "/clips/0/content/fades/inEnd",
      "/clips/0/content/fades/inSkew",
      "/clips/0/content/fades/inSlope",
      "/clips/0/content/fades/outStart",
      "/clips/0/content/fades/outEnd",
      "/clips/0/content/fades/outSkew",
      "/clips/0/content/fades/outSlope",
      "/clips/0/content/fades/lead",
      "/clips/1/placement/start",
      "/clips/1/length",
      "/clips/1/content/notes/0/pitch",
      "/clips/1/content/notes/0/velocity",
      "/clips/1/content/notes/0/start",
      "/clips/1/content/notes/0/length",
      "/clips/1/content/notes/0/chance",
      "/clips/1/content/notes/0/condition/a",
      "/clips/1/content/notes/0/condition/b",
      "/clips/1/content/notes/0/repeat/every",
      "/clips/1/content/notes/0/repeat/fade",
      "/clips/1/content/notes/0/locks/0/value",
      "/clips/1/content/notes/0/locks/0/plays",
      "/clips/1/content/notes/0/row/cycle",
      "/clips/1/content/notes/0/row/cycles",
      "/clips/1/content/notes/0/row/step",
      "/clips/1/content/notes/0/row/cell",
      "/clips/1/content/notes/0/row/swing",
      "/clips/1/content/fill/n",
      "/clips/1/content/loop/from",
      "/clips/1/content/loop/length",
      "/clips/1/content/grid",
      "/clips/2/content/fill/from",
      "/devices/0/envelopes/0/points/0/beat",
      "/devices/0/envelopes/0/points/0/value",
      "/devices/1/params/gain",
      "/devices/1/stateGeneration",
  };
  return fields;
}

// The values each field is tried with: the ends of the integers and numbers
// the protocol carries, and the small values that divide. An integer field
// refuses the fractions while reading; the others reach the engine.
const std::vector<boost::json::value>& extremes() {
  static const std::vector<boost::json::value> values = {0,     kMaxInteger, -kMaxInteger,
                                                         kHuge, -kHuge,      1e-300};
  return values;
}

class SessionLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample = folder.file("tone.wav");
    velk::engine::testing::Audio audio{48000, 24, {std::vector<float>(48000, 0.25f)}};
    juce::WavAudioFormat wav;
    ASSERT_TRUE(velk::engine::testing::writeAudio(wav, sample, audio, 24));
    start();
  }

  void start() {
    engine.emplace();
    ASSERT_TRUE(engine->await("hello"));
    ASSERT_TRUE(engine->init().is_null());
    revision = 0;
  }

  // Pings the engine; when it does not answer (it crashed or hangs), records
  // the failure and starts a fresh one for the next case.
  void expectAlive() {
    bool answered = false;
    try {
      answered = engine->call("ping", {}, std::chrono::seconds(30)).is_null();
    } catch (const std::exception&) {
      answered = false;  // no reply at all
    }
    if (!answered) {
      engine->wait(std::chrono::seconds(2));
      const std::string errors = engine->errors();
      ADD_FAILURE() << "the engine stopped answering; it wrote:\n"
                    << errors.substr(errors.size() > 3000 ? errors.size() - 3000 : 0);
      start();
    }
  }

  // The reply's error, or none when the engine did not reply within a minute.
  std::optional<boost::json::value> answer(std::string_view type, boost::json::object fields) {
    try {
      const auto id = engine->send(type, std::move(fields));
      const auto reply = engine->reply(id, std::chrono::seconds(20));
      if (!reply) return std::nullopt;
      return reply->at("error");
    } catch (const std::exception&) {
      return std::nullopt;  // the engine is gone
    }
  }

  // Refusals past the reader carry a whole sentence (the reader's own name the
  // place of the fault and the kind expected).
  static void expectSentence(const boost::json::value& error) {
    if (error.is_null() || error.at("code") == "bad-message") return;
    const auto& message = error.at("message").as_string();
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.back(), '.') << message;
  }

  boost::json::object render(double start, double length, double rate) {
    return {{"path", folder.file("out.wav").getFullPathName().toStdString()},
            {"start", start},
            {"length", length},
            {"sampleRate", rate},
            {"format", "wav"},
            {"mutedRows", boost::json::array{}}};
  }

  TempFolder folder;
  juce::File sample;
  std::optional<EngineProcess> engine;
  std::int64_t revision = 0;
};

TEST_F(SessionLimitsTest, GraphNumbersOutOfRangeAreRefusedOrPlayed) {
  const auto base = baseGraph(sample.getFullPathName().toStdString());
  for (const auto& pointer : graphNumbers()) {
    for (const auto& value : extremes()) {
      SCOPED_TRACE(pointer + " = " + boost::json::serialize(value));
      auto graph = base;
      graph.at_pointer(pointer) = value;
      const auto loaded =
          answer("graph.load",
                 {{"revision", ++revision}, {"graph", graph}, {"pending", boost::json::array{}}});
      ASSERT_TRUE(loaded.has_value()) << "graph.load was not answered";
      expectSentence(*loaded);
      if (loaded->is_null()) {
        // An accepted graph plays: render a slice of it, and move the tempo.
        const auto rendered = answer("render", render(0, 0.25, 48000));
        EXPECT_TRUE(rendered.has_value()) << "render was not answered";
        if (rendered) expectSentence(*rendered);
        auto now = parse(R"({"song":{"tempo":90,"numerator":4,"denominator":4,"swing":null},
          "put":{"tracks":[],"clips":[],"devices":[]},
          "remove":{"tracks":[],"clips":[],"devices":[]},"order":null})");
        const auto updated =
            answer("graph.update", {{"revision", ++revision}, {"now", now}, {"nextBar", nullptr}});
        EXPECT_TRUE(updated.has_value()) << "graph.update was not answered";
        if (updated) expectSentence(*updated);
      }
      expectAlive();
    }
  }
}

TEST_F(SessionLimitsTest, RenderNumbersOutOfRangeAreRefusedOrRendered) {
  ASSERT_TRUE(
      engine
          ->call("graph.load", {{"revision", ++revision},
                                {"graph", baseGraph(sample.getFullPathName().toStdString())},
                                {"pending", boost::json::array{}}})
          .is_null());
  struct Case {
    const char* name;
    double start, length, rate;
    std::optional<boost::json::object> wav;
    std::int64_t mutedRow;
    std::string_view refusal;  // empty: renders
  };
  auto wav = [](std::int64_t rate, bool asLoop) {
    return boost::json::object{{"rate", rate}, {"depth", 16},       {"dither", "triangular"},
                               {"mono", true}, {"normalize", true}, {"asLoop", asLoop}};
  };
  constexpr std::string_view range =
      "The render range must lie within 1000000 beats of the song start.";
  constexpr std::string_view rate = "The render sample rate must lie from 8000 to 384000 Hz.";
  constexpr std::string_view short_ = "The render range is shorter than one sample.";
  const std::vector<Case> cases = {
      {"huge start", kHuge, 0.25, 48000, std::nullopt, 0, range},
      {"huge negative start", -kHuge, 0.25, 48000, std::nullopt, 0, range},
      {"start past any sample count", 1e15, 0.25, 48000, std::nullopt, 0, range},
      {"end past the limit", 999999.9, 0.25, 48000, std::nullopt, 0, range},
      {"start near the limit", 999999, 0.25, 48000, std::nullopt, 0, ""},
      {"huge length", 0, kHuge, 48000, std::nullopt, 0, range},
      {"length past any sample count", 0, 1e15, 48000, std::nullopt, 0, range},
      {"length of less than a sample", 0, 1e-300, 48000, std::nullopt, 0, short_},
      {"huge rate", 0, 0.25, kHuge, std::nullopt, 0, rate},
      {"rate past any block", 0, 0.25, 1e12, std::nullopt, 0, rate},
      {"tiny rate", 0, 0.25, 1e-300, std::nullopt, 0, rate},
      {"rate below one hertz", 0, 0.25, 0.5, std::nullopt, 0, rate},
      {"highest rate", 0, 0.25, 384000, std::nullopt, 0, ""},
      {"lowest rate", 0, 0.25, 8000, std::nullopt, 0, ""},
      {"huge loop", 0, kHuge, 48000, wav(48000, true), 0, range},
      {"loop of less than a sample", 0, 1e-300, 48000, wav(48000, true), 0, short_},
      {"loop at a huge start", 1e15, 1, 48000, wav(44100, true), 0, range},
      {"loop near the limit", 999998, 1, 48000, wav(44100, true), 0, ""},
      {"export at a tiny rate", 0, 0.25, 1e-300, wav(8000, false), 0, rate},
      {"huge muted row", 0, 0.25, 48000, std::nullopt, kMaxInteger, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto command = render(c.start, c.length, c.rate);
    if (c.wav) command["wav"] = *c.wav;
    command["mutedRows"] = boost::json::array{
        boost::json::object{{"track", "m"}, {"muted", boost::json::array{c.mutedRow}}}};
    const auto error = answer("render", command);
    EXPECT_TRUE(error.has_value()) << "render was not answered";
    if (error && c.refusal.empty()) {
      EXPECT_TRUE(error->is_null()) << *error;
    }
    if (error && !c.refusal.empty()) {
      EXPECT_EQ(*error, (boost::json::object{{"code", "render-failed"}, {"message", c.refusal}}));
    }
    expectAlive();
  }
}

}  // namespace

namespace {

using Bytes = std::vector<unsigned char>;

void le(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put(Bytes& b, std::string_view id) { b.insert(b.end(), id.begin(), id.end()); }

// A 16-bit mono WAV whose header lies as `lie` says: "loops" (a sampler
// chunk counting 2^32 - 1 loops), "cues" (a cue chunk counting 2^32 - 2
// points), "chunk" (a chunk size past the end), "rf64" (an RF64 data size of
// 2^62).
Bytes lyingWave(std::string_view lie) {
  Bytes b;
  put(b, lie == "rf64" ? "RF64" : "RIFF");
  le(b, lie == "rf64" ? 0xFFFFFFFFu : 1000, 4);
  put(b, "WAVE");
  if (lie == "rf64") {
    put(b, "ds64");
    le(b, 28, 4);
    le(b, 1000, 8);
    le(b, std::uint64_t{1} << 62, 8);
    le(b, std::uint64_t{1} << 61, 8);
    le(b, 0, 4);
  }
  put(b, "fmt ");
  le(b, 16, 4);
  for (const auto& [v, n] : {std::pair{1, 2}, {1, 2}, {48000, 4}, {96000, 4}, {2, 2}, {16, 2}}) {
    le(b, static_cast<std::uint64_t>(v), n);
  }
  if (lie == "loops") {
    put(b, "smpl");
    le(b, 60, 4);
    for (int i = 0; i < 7; ++i) le(b, 0, 4);
    le(b, 0xFFFFFFFFu, 4);
    for (int i = 0; i < 7; ++i) le(b, 0, 4);
  } else if (lie == "cues") {
    put(b, "cue ");
    le(b, 28, 4);
    le(b, 0xFFFFFFFEu, 4);
    for (int i = 0; i < 6; ++i) le(b, 0, 4);
  } else if (lie == "chunk") {
    put(b, "junk");
    le(b, 0xFFFFFFF0u, 4);
  }
  put(b, "data");
  le(b, lie == "rf64" ? 0xFFFFFFFFu : 400, 4);
  for (int i = 0; i < 200; ++i) le(b, static_cast<std::uint64_t>(i * 100), 2);
  return b;
}

TEST_F(SessionLimitsTest, ClipFilesThatLieOrAreNoFilesAreMissingAndTheLoadIsAnswered) {
  std::vector<std::pair<std::string, std::string>> clips;  // id, path
  for (const char* lie : {"loops", "cues", "chunk", "rf64"}) {
    const auto file = folder.file((std::string(lie) + ".wav").c_str());
    const Bytes bytes = lyingWave(lie);
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    clips.emplace_back(lie, file.getFullPathName().toStdString());
  }
  const auto fifo = folder.file("pipe.wav");
  ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
  clips.emplace_back("fifo", fifo.getFullPathName().toStdString());
  const auto dir = folder.file("folder.wav");
  ASSERT_TRUE(dir.createDirectory().wasOk());
  clips.emplace_back("folder", dir.getFullPathName().toStdString());
  clips.emplace_back("device", "/dev/zero");

  auto graph = parse(R"({"song":{"tempo":120,"numerator":4,"denominator":4,"swing":null},
    "tracks":[{"id":"a","kind":"audio","midiOut":null,"output":null,"gain":1,"pan":0,
               "muted":false,"sends":[],"chain":[],"swing":null}],
    "clips":[],"devices":[]})");
  for (const auto& [id, path] : clips) {
    graph.at("clips").as_array().push_back(
        boost::json::object{{"id", id},
                            {"track", "a"},
                            {"placement", {{"kind", "arrangement"}, {"start", 0}}},
                            {"length", 1},
                            {"content",
                             {{"kind", "audio"},
                              {"file", {{"hash", id}, {"path", path}}},
                              {"offset", 0},
                              {"gain", 1}}}});
  }
  const auto loaded =
      answer("graph.load",
             {{"revision", ++revision}, {"graph", graph}, {"pending", boost::json::array{}}});
  ASSERT_TRUE(loaded.has_value()) << "graph.load was not answered";
  EXPECT_TRUE(loaded->is_null()) << *loaded;

  std::map<std::string, std::string> missing;  // clip id to message
  for (const auto& message : engine->seen()) {
    if (message.at("type") != "error" || message.at("code") != "file-missing") continue;
    missing.emplace(message.at("target").at("id").as_string(), message.at("message").as_string());
  }
  for (const auto& [id, path] : clips) {
    SCOPED_TRACE(id);
    EXPECT_EQ(missing[id], "Cannot read " + path);
  }
  const auto rendered = answer("render", render(0, 0.25, 48000));
  ASSERT_TRUE(rendered.has_value()) << "render was not answered";
  EXPECT_EQ(rendered->at("code"), "render-failed");
  expectAlive();
}

TEST_F(SessionLimitsTest, RenderTargetsThatAreFoldersAreRefusedWithTheCallersPath) {
  ASSERT_TRUE(
      engine
          ->call("graph.load", {{"revision", ++revision},
                                {"graph", baseGraph(sample.getFullPathName().toStdString())},
                                {"pending", boost::json::array{}}})
          .is_null());
  auto refusal = [](const std::string& path) {
    return boost::json::value(
        boost::json::object{{"code", "render-failed"}, {"message", "Cannot write " + path + "."}});
  };
  // A folder that does not exist yet, named with a trailing separator.
  const std::string newFolder = folder.dir().getFullPathName().toStdString() + "/new/";
  auto command = render(0, 0.25, 48000);
  command["path"] = newFolder;
  EXPECT_EQ(answer("render", command), refusal(newFolder));
  EXPECT_FALSE(folder.file("new").existsAsFile());
  // An existing folder, with and without the separator.
  const std::string existing = folder.dir().getFullPathName().toStdString();
  for (const std::string& path : {existing, existing + "/"}) {
    SCOPED_TRACE(path);
    command["path"] = path;
    EXPECT_EQ(answer("render", command), refusal(path));
  }
  // A folder that exists but takes no files, not even from root: the
  // sentence names the asked-for path, not the temporary file beside it.
  const std::string unwritable = "/proc/velk-render-test.wav";
  command["path"] = unwritable;
  const auto error = answer("render", command);
  ASSERT_TRUE(error.has_value());
  ASSERT_TRUE(error->is_object()) << *error;
  const std::string message(error->at("message").as_string());
  EXPECT_NE(message.find(unwritable), std::string::npos) << message;
  EXPECT_EQ(message.find(".velk-render-"), std::string::npos) << message;
  EXPECT_TRUE(message.ends_with(".")) << message;
  expectAlive();
}

}  // namespace
