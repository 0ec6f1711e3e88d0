#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <velk/engine_protocol/messages/params.hpp>

#include "support.hpp"

using namespace velk::engine_protocol::messages;
using velk::engine_protocol::testing::J;
using velk::engine_protocol::testing::refusal;

TEST(ParamRange, MapsPositionsByCurve) {
  struct Case {
    ParamRange range;
    double position;
    double value;
    double tolerance;
  };
  const Case cases[] = {
      {{0, 10, ParamCurve::Linear}, 0.25, 2.5, 0},
      {{0, 10, ParamCurve::Linear}, -1, 0, 0},
      {{0, 10, ParamCurve::Linear}, 2, 10, 0},
      {{20, 20000, ParamCurve::Log}, 0.5, 632.45553203367592, 1e-9},
      {{20, 20000, ParamCurve::Log}, 0, 20, 0},
      {{20, 20000, ParamCurve::Log}, 1, 20000, 1e-9},
      {{-100, 0, ParamCurve::Gain}, 0, -100, 0},
      {{-100, 0, ParamCurve::Gain}, 0.5, 20 * std::log10(0.5), 1e-12},
      {{-100, 0, ParamCurve::Gain}, 1, 0, 1e-12},
      {{-60, 6, ParamCurve::Gain}, 0.5, -0.0162, 1e-4},
      {{-120, -110, ParamCurve::Gain}, 0, -100, 0},
      {{-120, -110, ParamCurve::Gain}, 0.5, -100, 0},
      {{-120, -110, ParamCurve::Gain}, 1, -100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(
        fmt::format("{} {} {} at {}", name(c.range.curve), c.range.min, c.range.max, c.position));
    EXPECT_NEAR(c.range.real(c.position), c.value, c.tolerance);
  }
}

TEST(ParamInfo, NamesTheStepAtAPosition) {
  ParamInfo abc{.id = "mode", .steps = 3, .stepNames = {"A", "B", "C"}};
  struct Case {
    double position;
    std::optional<std::string_view> name;
  };
  const Case cases[] = {{0, "A"}, {0.24, "A"}, {0.25, "B"}, {0.75, "C"},
                        {1, "C"}, {5, "C"},    {-3, "A"},   {0.5, "B"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(abc.step_name(c.position), c.name);
  }
  auto view = abc.step_name(0);
  EXPECT_EQ(view->data(), abc.stepNames[0].data()) << "the name is not copied";

  ParamInfo two_names{.steps = 3, .stepNames = {"A", "B"}};
  EXPECT_EQ(two_names.step_name(1), std::nullopt);
  EXPECT_EQ(two_names.step_name(0.5), std::optional<std::string_view>("B"));
  ParamInfo one_step{.steps = 1, .stepNames = {"A"}};
  ParamInfo no_steps{.stepNames = {"A", "B"}};
  for (double x : {0.0, 0.5, 1.0}) {
    EXPECT_EQ(one_step.step_name(x), std::nullopt);
    EXPECT_EQ(no_steps.step_name(x), std::nullopt);
  }
}

TEST(ParamRange, ReadsStrictly) {
  struct Case {
    std::string_view in;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"curve":"log","max":8000,"min":20})", "(accepted)"},
      {R"({"min":0,"max":1})", "missing field `curve`"},
      {R"({"min":0,"max":1,"curve":"exp"})",
       "unknown variant `exp`, expected one of `linear`, `gain`, `log`"},
      {R"({"min":0,"max":1,"curve":"Log"})",
       "unknown variant `Log`, expected one of `linear`, `gain`, `log`"},
      {R"({"min":0,"max":1,"curve":2})", "invalid type: integer `2`, expected a string"},
      {R"({"min":0,"max":1,"curve":"log","step":1})",
       "unknown field `step`, expected one of `min`, `max`, `curve`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(refusal(read_param_range(J(c.in))), c.error);
  }
  EXPECT_EQ(*read_param_range(J(R"({"curve":"log","max":8000,"min":20})")),
            (ParamRange{.min = 20, .max = 8000, .curve = ParamCurve::Log}));
}

TEST(UndrivenScan, OffersOnlyParametersNoMacroDrives) {
  const std::vector<ParamInfo> params = {{.id = "a"}, {.id = "b"}, {.id = "c"}, {.id = "d"}};
  const std::set<std::string> mapped = {"a", "b", "d"};
  auto driven = [&](const ParamInfo& p) { return mapped.contains(p.id); };
  std::size_t position = 0;
  const ParamInfo* first = next_undriven(params, position, driven);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, "c");
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(next_undriven(params, position, driven), nullptr);
  EXPECT_EQ(position, 4u);

  std::size_t all = 0;
  auto every = [](const ParamInfo&) { return true; };
  EXPECT_EQ(next_undriven(params, all, every), nullptr);
  std::size_t none = 0;
  auto nothing = [](const ParamInfo&) { return false; };
  std::vector<std::string> offered;
  while (const auto* p = next_undriven(params, none, nothing)) offered.push_back(p->id);
  EXPECT_EQ(offered, (std::vector<std::string>{"a", "b", "c", "d"}));
}
