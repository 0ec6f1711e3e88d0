#include "velk/engine_host/error.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace velk::engine_host::error {
namespace {

TEST(ErrorTest, DisplayTextOfEveryKind) {
  struct Case {
    Error error;
    std::string text;
    std::string debug;
  };
  const Case cases[] = {
      {Error::engine("bad-message", "Invalid metronome settings."),
       "bad-message: Invalid metronome settings.",
       R"(Engine { code: "bad-message", message: "Invalid metronome settings." })"},
      {Error::closed("The engine connection is closed."), "The engine connection is closed.",
       R"(Closed("The engine connection is closed."))"},
      {Error::timeout("The engine did not answer render in 60000 ms."),
       "The engine did not answer render in 60000 ms.",
       R"(Timeout("The engine did not answer render in 60000 ms."))"},
      {Error::restarting(), "The engine is restarting.", "Restarting"},
      {Error::loading(), "The engine is loading a plug-in.", "Loading"},
      {Error::lost(), "The engine stopped before it took the command.", "Lost"},
      {Error::graph("clip c1 is on missing t9"), "clip c1 is on missing t9",
       R"(Graph("clip c1 is on missing t9"))"},
      {Error::other("The engine host has not started."), "The engine host has not started.",
       R"(Other("The engine host has not started."))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.to_string(), c.text);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

TEST(ErrorTest, CloneOutlivesTheOriginal) {
  std::optional<Error> original = Error::closed("The engine closed the connection.");
  const Error copy = *original;
  original.reset();
  EXPECT_EQ(copy.to_string(), "The engine closed the connection.");
  EXPECT_TRUE(copy.is(Error::Kind::Closed));
}

}  // namespace
}  // namespace velk::engine_host::error
