#include <gtest/gtest.h>

#include <algorithm>
#include <velk/engine_protocol/graph.hpp>

namespace m = velk::engine_protocol::messages;
namespace graph = velk::engine_protocol::graph;

TEST(CompareNotes, OrdersByStartPitchIdAndRowStep) {
  auto n = [](std::string id, double start, std::uint64_t pitch,
              std::optional<std::uint64_t> step = std::nullopt) {
    m::ClipNote x{.id = std::move(id), .pitch = pitch, .start = start};
    if (step) x.row = m::NoteRow{.step = *step};
    return x;
  };
  struct Case {
    const char* what;
    m::ClipNote first, second;
  };
  const Case cases[] = {
      {"start 0.5 before 1.0", n("z", 0.5, 90), n("a", 1.0, 10)},
      {"-0 before +0", n("z", -0.0, 90), n("a", 0.0, 10)},
      {"pitch 60 before 64", n("z", 1.0, 60), n("a", 1.0, 64)},
      {"id a before b", n("a", 1.0, 60), n("b", 1.0, 60)},
      {"a prefix before the longer id", n("n1", 1.0, 60), n("n1x", 1.0, 60)},
      {"no row before step 1", n("a", 1.0, 60), n("a", 1.0, 60, 1)},
      {"step 2 before step 10", n("a", 1.0, 60, 2), n("a", 1.0, 60, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(graph::compare_notes(c.first, c.second));
    EXPECT_FALSE(graph::compare_notes(c.second, c.first));
  }
}

TEST(CompareNotes, SortingKeepsTheOrderOfEqualNotes) {
  std::vector<m::ClipNote> notes = {{.id = "a", .velocity = 1, .start = 1.0},
                                    {.id = "a", .velocity = 2, .start = 0.0},
                                    {.id = "a", .velocity = 3, .start = 1.0},
                                    {.id = "a", .velocity = 4, .row = m::NoteRow{.step = 0}}};
  std::stable_sort(notes.begin(), notes.end(), graph::compare_notes);
  std::vector<std::uint64_t> velocities;
  for (const auto& n : notes) velocities.push_back(n.velocity);
  EXPECT_EQ(velocities, (std::vector<std::uint64_t>{2, 4, 1, 3}));
}
