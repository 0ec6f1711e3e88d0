#include "velk/engine/clips/clip_slots.hpp"

#include <gtest/gtest.h>

#include "clips/clip_rig.hpp"

namespace velk::engine {
namespace {

using testing::Audio;
using testing::ClipRig;
using testing::gateOf;
using testing::kRate;
using testing::source;
using testing::sourceValue;
using testing::stereo;

protocol::ClipNode clipOf(std::string id, std::string track, const juce::File& file, double start,
                          double length, std::int64_t offset = 0, double gain = 1.0) {
  protocol::AudioContent content;
  content.file = {.hash = "h", .path = file.getFullPathName().toStdString()};
  content.offset = offset;
  content.gain = gain;
  return protocol::ClipNode{.id = std::move(id),
                            .track = std::move(track),
                            .placement = protocol::ArrangementPlacement{.start = start},
                            .length = length,
                            .content = std::move(content)};
}

struct Error {
  std::string code, message, clip;
  friend bool operator==(const Error&, const Error&) = default;
};

struct SlotsRig : ClipRig {
  SlotsRig()
      : slots(ClipSlots::Host{
            .engine = core.engine(),
            .playerOf = [this](const std::string& track) -> ClipPlayerPlugin* {
              const auto it = players.find(track);
              return it == players.end() ? nullptr : it->second.get();
            },
            .position = [this] { return position; },
            .error =
                [this](const std::string& code, const std::string& message,
                       const std::string& clip) {
                  errors.push_back({code, message, clip});
                },
        }) {}

  ClipPlayerPlugin& addPlayer(const std::string& track) {
    auto p = std::make_unique<ClipPlayerPlugin>(
        core::PluginCreationInfo{core.edit(), juce::ValueTree("PLUGIN"), true});
    p->initialise({.startTime = 0, .sampleRate = kRate, .blockSizeSamples = 512});
    p->incReferenceCount();  // held here, not by a track
    auto& ref = *p;
    players[track] = std::unique_ptr<ClipPlayerPlugin, Release>(p.release());
    return ref;
  }

  struct Release {
    void operator()(ClipPlayerPlugin* p) const { p->decReferenceCount(); }
  };

  protocol::Graph graphOf(std::vector<protocol::ClipNode> clips) {
    protocol::Graph graph;
    graph.song = {.tempo = 120, .numerator = 4, .denominator = 4, .swing = std::nullopt};
    graph.clips = std::move(clips);
    return graph;
  }

  double position = 0;
  std::vector<Error> errors;
  std::map<std::string, std::unique_ptr<ClipPlayerPlugin, Release>> players;
  ClipSlots slots;
};

TEST(ClipSlots, ClipsOfOneTrackShareAReaderOfAFileAndOtherTracksGetTheirOwn) {
  SlotsRig rig;
  const auto a = rig.write("a.wav", source(1000));
  const auto b = rig.write("b.wav", source(1000));
  rig.slots.syncClips(rig.graphOf({clipOf("c1", "t1", a, 0, 1), clipOf("c2", "t1", a, 2, 1),
                                   clipOf("c3", "t2", a, 0, 1), clipOf("c4", "t1", b, 4, 1)}));
  EXPECT_TRUE(rig.errors.empty());
  ASSERT_EQ(rig.slots.slots().size(), 4u);
  const std::string pa = a.getFullPathName().toStdString();
  const std::string pb = b.getFullPathName().toStdString();
  std::vector<std::pair<std::string, std::string>> keys;
  for (const auto& [key, reader] : rig.slots.readers()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::pair<std::string, std::string>>{{"t1", pa}, {"t1", pb}, {"t2", pa}}));
  for (const auto& [version, slot] : rig.slots.slots()) {
    ASSERT_NE(slot.voice, nullptr);
    EXPECT_EQ(slot.readPath, version.filePath);
  }
  // Dropping the clips of b drops its reader.
  rig.slots.syncClips(rig.graphOf({clipOf("c1", "t1", a, 0, 1), clipOf("c3", "t2", a, 0, 1)}));
  EXPECT_EQ(rig.slots.readers().size(), 2u);
  EXPECT_EQ(rig.slots.slots().size(), 2u);
}

TEST(ClipSlots, AnyChangeOfTheClipMakesANewVoice) {
  SlotsRig rig;
  const auto a = rig.write("a.wav", source(1000));
  rig.slots.syncClips(rig.graphOf({clipOf("c1", "t1", a, 0, 1)}));
  const auto first = rig.slots.slots().begin()->second.voice;
  rig.slots.syncClips(rig.graphOf({clipOf("c1", "t1", a, 0, 1)}));
  EXPECT_EQ(rig.slots.slots().begin()->second.voice, first);
  rig.slots.syncClips(rig.graphOf({clipOf("c1", "t1", a, 0, 1, 0, 0.5)}));
  ASSERT_EQ(rig.slots.slots().size(), 1u);
  EXPECT_NE(rig.slots.slots().begin()->second.voice, first);
  EXPECT_EQ(rig.slots.slots().begin()->second.voice->gain(), 0.5f);
}

TEST(ClipVersion, NegativeZeroIsZeroAndOnlyArrangementAudioClipsHaveOne) {
  const juce::File f("/tmp/x.wav");
  auto clip = clipOf("c", "t", f, -0.0, 2);
  std::get<protocol::AudioContent>(clip.content).pitch = -0.0;
  const auto v = versionOf(clip);
  ASSERT_TRUE(v.has_value());
  EXPECT_FALSE(std::signbit(v->start));
  EXPECT_FALSE(std::signbit(v->pitch));
  EXPECT_EQ(*v, *versionOf(clipOf("c", "t", f, 0.0, 2)));
  EXPECT_EQ(ClipVersion::Hash{}(*v), ClipVersion::Hash{}(*versionOf(clipOf("c", "t", f, 0.0, 2))));
  auto session = clip;
  session.placement = protocol::SessionPlacement{.scene = "s"};
  EXPECT_FALSE(versionOf(session).has_value());
  auto midi = clip;
  midi.content = protocol::MidiContent{};
  EXPECT_FALSE(versionOf(midi).has_value());
}

TEST(ClipSlots, AnUnreadableFileIsReportedAndMakesTheGraphUnplayable) {
  SlotsRig rig;
  const auto a = rig.write("a.wav", source(1000));
  const juce::File gone = rig.folder.file("gone.wav");
  const juce::File empty = rig.folder.file("empty.wav");
  empty.replaceWithText("");
  const auto graph = rig.graphOf({clipOf("ok", "t1", a, 0, 1), clipOf("c2", "t1", gone, 2, 1),
                                  clipOf("c3", "t1", empty, 3, 1)});
  rig.slots.syncClips(graph);
  const std::string g = gone.getFullPathName().toStdString();
  const std::string e = empty.getFullPathName().toStdString();
  EXPECT_EQ(rig.errors, (std::vector<Error>{{"file-missing", "Cannot read " + g, "c2"},
                                            {"file-missing", "Cannot read " + e, "c3"}}));
  EXPECT_EQ(rig.slots.slots().size(), 3u);
  const auto unreadable = rig.slots.playable(graph);
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().text, "Cannot read " + g);
  EXPECT_TRUE(rig.slots.playable(rig.graphOf({clipOf("ok", "t1", a, 0, 1)})).has_value());
}

TEST(ClipSlots, FirstSpanStartsWherePlaybackIs) {
  SlotsRig rig;
  const auto flac = rig.write("a.flac", source(200000));
  struct Case {
    const char* name;
    bool reversed;
    double pitch;
    std::int64_t want;
  };
  for (const Case& c : {Case{"forward", false, 0, 1000 + 72000},
                        Case{"reversed", true, 0, 200000 - (1000 + 72000) - 1},
                        Case{"an octave up", false, 12, 1000 + 144000}}) {
    SCOPED_TRACE(c.name);
    protocol::AudioContent content;
    content.offset = 1000;
    content.pitch = c.pitch;
    content.reversed = c.reversed;
    auto reader = rig.slots.firstSpanOf(flac, 200000, content, 1.5);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->getReadPosition(), c.want);
  }
  // Positions past the file clamp to its last sample.
  protocol::AudioContent late;
  late.offset = 199990;
  EXPECT_EQ(rig.slots.firstSpanOf(flac, 200000, late, 1.0)->getReadPosition(), 199999);
}

TEST(ClipSlots, SameFramesComparesLengthRateAndChannels) {
  SlotsRig rig;
  const auto a = rig.write("a.wav", source(1000));
  const auto same = rig.write("same.flac", source(1000));
  const auto shorter = rig.write("short.wav", source(999));
  Audio mono{.rate = kRate, .bits = 32, .channels = {std::vector<float>(1000, 0.1f)}};
  const auto one = rig.write("mono.wav", mono);
  EXPECT_TRUE(rig.slots.sameFrames(a, same));
  EXPECT_FALSE(rig.slots.sameFrames(a, shorter));
  EXPECT_FALSE(rig.slots.sameFrames(a, one));
  EXPECT_FALSE(rig.slots.sameFrames(a, rig.folder.file("none.wav")));
}

TEST(ClipSlots, ACompressedClipSwitchesToItsDecodedCopy) {
  SlotsRig rig;
  const auto flac = rig.write("a.flac", source(48000));
  ClipFiles files(&core::Engine::canBeMemoryMapped, rig.folder.file("decoded"), {});
  rig.slots.setClipFiles(&files);
  rig.slots.syncClips(rig.graphOf({clipOf("c1", "t1", flac, 0, 1)}));
  const auto& slot = rig.slots.slots().begin()->second;
  ASSERT_NE(slot.voice, nullptr);
  EXPECT_EQ(slot.readPath, flac.getFullPathName());
  // The first span is not shared.
  EXPECT_TRUE(rig.slots.readers().empty());
  rig.slots.waitForClipFiles(rig.retirer);
  EXPECT_TRUE(slot.voice->usesDecoded());
  EXPECT_TRUE(slot.readPath.endsWith(".wav"));
  EXPECT_EQ(rig.slots.readers().size(), 1u);
}

// The whole road: clips become voices, the voices reach their track's
// player with their gates, and the player renders their mix.
TEST(ClipSlots, ClipsPlayTheirFilesOnTheirTracks) {
  SlotsRig rig;
  auto& p1 = rig.addPlayer("t1");
  auto& p2 = rig.addPlayer("t2");
  const auto wav = rig.write("a.wav", source(48000));
  const auto flac = rig.write("b.flac", source(48000));
  const Audio a = testing::readAudio(wav);
  const Audio b = testing::readAudio(flac);
  // At 120 bpm a beat is half a second: c1 plays 0.25..0.75 s, c2 0.5..1 s.
  const auto graph = rig.graphOf(
      {clipOf("c1", "t1", wav, 0.5, 1, 100, 0.5), clipOf("c2", "t2", flac, 1, 1, 0, 0.25)});
  rig.slots.syncClips(graph);
  rig.slots.syncVoices(rig.retirer);
  rig.slots.publishGates(graph.song, rig.retirer);
  EXPECT_EQ(p1.voices().size(), 1u);
  EXPECT_EQ(p2.voices().size(), 1u);
  for (auto* player : {&p1, &p2}) {
    juce::AudioBuffer<float> out(2, 48000);
    out.clear();
    for (int done = 0; done < 48000; done += 500) {
      const double t = done / kRate;
      player->applyToBuffer(core::PluginRenderContext{.destBuffer = &out,
                                                      .bufferStartSample = done,
                                                      .bufferNumSamples = 500,
                                                      .editTime = {t, t + 500 / kRate},
                                                      .isPlaying = true,
                                                      .isRendering = true});
    }
    for (int s = 0; s < 48000; ++s) {
      float want = 0;
      if (player == &p1 && s >= 12000 && s < 36000) want = 0.5f * a.channels[1][s - 12000 + 100];
      if (player == &p2 && s >= 24000) want = 0.25f * b.channels[1][s - 24000];
      ASSERT_NEAR(out.getSample(1, s), want, 1e-6f) << "sample " << s;
    }
  }
  // Removing t2's clip empties its player.
  rig.slots.syncClips(rig.graphOf({clipOf("c1", "t1", wav, 0.5, 1, 100, 0.5)}));
  rig.slots.syncVoices(rig.retirer);
  EXPECT_TRUE(p2.voices().empty());
  EXPECT_EQ(p1.voices().size(), 1u);
}

TEST(ClipSlots, FailedReadsAreTakenPerTrack) {
  SlotsRig rig;
  auto& p = rig.addPlayer("t1");
  rig.addPlayer("t2");
  p.setReadOptions([] { return true; }, 0);
  const auto wav = rig.write("a.wav", source(4800));
  const auto graph = rig.graphOf({clipOf("c1", "t1", wav, 0, 0.2)});
  rig.slots.syncClips(graph);
  rig.slots.syncVoices(rig.retirer);
  rig.slots.publishGates(graph.song, rig.retirer);
  juce::AudioBuffer<float> out(2, 4800);
  for (int done = 0; done < 4800; done += 480) {
    const double t = done / kRate;
    p.applyToBuffer(core::PluginRenderContext{.destBuffer = &out,
                                              .bufferStartSample = done,
                                              .bufferNumSamples = 480,
                                              .editTime = {t, t + 480 / kRate},
                                              .isPlaying = true,
                                              .isRendering = true});
  }
  EXPECT_EQ(rig.slots.takeFailedReads(),
            (std::vector<std::pair<std::string, std::uint64_t>>{{"t1", 10}}));
  EXPECT_TRUE(rig.slots.takeFailedReads().empty());
}

}  // namespace
}  // namespace velk::engine
