#include "velk/model/place.hpp"

#include <gtest/gtest.h>

#include "testkit.hpp"

namespace velk::model {
namespace {

TEST(ExactPosition, BarsBeatsAndSixteenths) {
  struct Case {
    double beat, bar;
    std::string_view text;
  };
  const Case cases[] = {{0, 4, "1.1"},
                        {4.25, 4, "2.1.2"},
                        {4.1, 4, "2.1+0.1"},
                        {9.5, 4, "3.2.3"},
                        {5 + 1.0 / 3, 4, "2.2+0.333"},
                        {6, 3, "3.1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(place::exact_position(c.beat, c.bar), c.text);
  }
}

TEST(Span, WholeBarsOrBarBeatBounds) {
  EXPECT_EQ(place::span(0, 16, 4), "1\u20134");
  EXPECT_EQ(place::span(2, 3, 4), "1.3\u20132.1");
  EXPECT_EQ(place::span(5, 0, 4), "2.2");
  EXPECT_EQ(place::span(4, 0.5, 4), "2.1\u20132.1");
}

TEST(Position, NameMiddleDotAndBarBeat) {
  EXPECT_EQ(place::position(json::Text::from("Bass"), 4, 16.5),
            json::Text::from("Bass \u00b7 5.1"));
}

TEST(PlainNumber, ShortestDecimalWithoutExponent) {
  EXPECT_EQ(place::plain_number(3.0), "3");
  EXPECT_EQ(place::plain_number(0.1), "0.1");
  EXPECT_EQ(place::plain_number(1e21), "1000000000000000000000");
  EXPECT_EQ(place::plain_number(1e-7), "0.0000001");
}

TEST(ClipSpans, TrackByTrackThenClipByClip) {
  using namespace testkit;  // NOLINT
  Project p;
  p.tracks = list({track("t2"), track("t1")});
  p.clips = list({audio_clip("a", "t1"), midi_clip("m", "t2", Placement{Placement::Arrangement{8}}),
                  midi_clip("s", "t2", Placement{Placement::Session{id::SceneId::make("x")}}),
                  audio_clip("b", "t1")});
  const auto spans = place::clip_spans(p, sections::arrange_slots(p));
  std::vector<std::string> order;
  for (const auto& s : spans) order.push_back(std::string(s.clip.id().view()));
  EXPECT_EQ(order, (std::vector<std::string>{"m", "s", "a", "b"}));
  EXPECT_EQ(spans[0].track->id.view(), "t2");
  EXPECT_EQ(spans[0].span.start, 8);
  EXPECT_FALSE(spans[1].span.start.has_value());  // a session clip is not on the timeline
  EXPECT_EQ(spans[3].track->id.view(), "t1");
}

}  // namespace
}  // namespace velk::model
