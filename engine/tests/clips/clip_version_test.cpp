#include "velk/engine/clips/clip_version.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace velk::engine {
namespace {

protocol::ClipNode audioClip() {
  protocol::ClipNode c;
  c.id = "c";
  c.track = "t";
  c.placement = protocol::ArrangementPlacement{.start = 4};
  c.length = 2;
  protocol::AudioContent audio;
  audio.file.hash = "h";
  audio.file.path = "/tmp/a.wav";
  audio.offset = 10;
  audio.gain = 0.5;
  audio.fades = protocol::AudioFades{.inStart = 0,
                                     .inEnd = 0.1,
                                     .inSkew = 0,
                                     .inSlope = 0,
                                     .outStart = 1.9,
                                     .outEnd = 2,
                                     .outSkew = 0,
                                     .outSlope = 0,
                                     .lead = 0.01};
  audio.warp = protocol::BeatsWarp{};
  audio.warp->pins = {protocol::WarpPin{}};
  c.content = audio;
  return c;
}

protocol::AudioContent& audioOf(protocol::ClipNode& c) {
  return std::get<protocol::AudioContent>(c.content);
}

TEST(ClipVersion, EveryPlacedFieldMakesANewVersionButOnlyIdAndStartEnterTheHash) {
  const auto base = *versionOf(audioClip());
  struct Case {
    const char* name;
    std::function<void(protocol::ClipNode&)> change;
    bool sameHash;
  };
  const Case cases[] = {
      {"fade lead", [](auto& c) { audioOf(c).fades->lead = 0.02; }, true},
      {"no fades", [](auto& c) { audioOf(c).fades.reset(); }, true},
      {"warp pin", [](auto& c) { audioOf(c).warp->pins[0].output = 1; }, true},
      {"warp mode", [](auto& c) { audioOf(c).warp->mode = protocol::StretchMode::Repitch; }, true},
      {"reversed", [](auto& c) { audioOf(c).reversed = true; }, true},
      {"offset", [](auto& c) { audioOf(c).offset = 11; }, true},
      {"file path", [](auto& c) { audioOf(c).file.path = "/tmp/b.wav"; }, true},
      {"track", [](auto& c) { c.track = "u"; }, true},
      {"length", [](auto& c) { c.length = 3; }, true},
      {"start", [](auto& c) { std::get<protocol::ArrangementPlacement>(c.placement).start = 5; },
       false},
      {"clip id", [](auto& c) { c.id = "d"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clip = audioClip();
    c.change(clip);
    const auto v = *versionOf(clip);
    EXPECT_NE(v, base);
    EXPECT_EQ(ClipVersion::Hash{}(v) == ClipVersion::Hash{}(base), c.sameHash);
  }
  EXPECT_EQ(*versionOf(audioClip()), base);
}

}  // namespace
}  // namespace velk::engine
