#include "velk/engine/projection/audition.hpp"

#include <gtest/gtest.h>

namespace velk::engine {
namespace {

protocol::ClipNote note(std::int64_t pitch, double start, double length, std::int64_t velocity) {
  protocol::ClipNote n;
  n.id = "n" + std::to_string(pitch);
  n.pitch = pitch;
  n.velocity = velocity;
  n.start = start;
  n.length = length;
  return n;
}

TEST(Audition, PlaysNotesByStartThenLowestPitchInSecondsAtTheTempo) {
  const std::vector<protocol::ClipNote> notes = {
      note(64, 1.0, 1.0, 100), note(60, 1.0, 0.5, 90),
      note(72, 0.0, 2.0, 80),  note(50, 3.0, 0.0, 70),  // no length: not auditioned
      note(51, 2.0, -1.0, 70),
  };
  const auto plan = auditionNotesOf(notes, 120);
  const std::vector<AuditionNote> expected = {
      {.start = 0.0, .end = 1.0, .pitch = 72, .velocity = 80},
      {.start = 0.5, .end = 0.75, .pitch = 60, .velocity = 90},
      {.start = 0.5, .end = 1.0, .pitch = 64, .velocity = 100},
  };
  EXPECT_EQ(plan, expected);
}

TEST(Audition, OrderIsStrictAndIgnoresEnds) {
  const AuditionNote a{.start = 1, .end = 2, .pitch = 60, .velocity = 1};
  const AuditionNote b{.start = 1, .end = 9, .pitch = 60, .velocity = 9};
  EXPECT_FALSE(auditionBefore(a, b));
  EXPECT_FALSE(auditionBefore(b, a));
  EXPECT_FALSE(auditionBefore(a, a));
  const AuditionNote c{.start = 0.5, .end = 9, .pitch = 90, .velocity = 9};
  EXPECT_TRUE(auditionBefore(c, a));
  EXPECT_FALSE(auditionBefore(a, c));
}

}  // namespace
}  // namespace velk::engine
