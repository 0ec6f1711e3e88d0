#include "velk/engine/protocol/builtin_params.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace velk::engine::protocol {
namespace {

TEST(BuiltinParams, ListsEachTypeInItsOrder) {
  struct Case {
    BuiltinType type;
    std::size_t count;
    std::string_view first, last;
  };
  const Case cases[] = {
      {BuiltinType::Eq, 21, "lowFrequency", "highOn"},
      {BuiltinType::Compressor, 6, "threshold", "mix"},
      {BuiltinType::Limiter, 4, "ceiling", "mode"},
      {BuiltinType::Utility, 7, "gain", "dcCut"},
      {BuiltinType::Saturator, 5, "drive", "mix"},
      {BuiltinType::Delay, 5, "time", "mix"},
      {BuiltinType::Reverb, 6, "predelay", "wet"},
      {BuiltinType::Drums, 80, "1.machine", "8.drive"},
      {BuiltinType::Sampler, 20, "tune", "bits"},
      {BuiltinType::Synth, 21, "osc1Wave", "level"},
      {BuiltinType::TransientShaper, 4, "attack", "mix"},
      {BuiltinType::Clipper, 5, "drive", "mix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(name(c.type));
    const auto keys = builtinParams(c.type);
    ASSERT_EQ(keys.size(), c.count);
    EXPECT_EQ(keys.front(), c.first);
    EXPECT_EQ(keys.back(), c.last);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size())
        << "repeated key";
  }
}

TEST(BuiltinParams, NamesDrumPadsOneToEightInDecimal) {
  const auto keys = builtinParams(BuiltinType::Drums);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 11),
            (std::vector<std::string>{"1.machine", "1.level", "1.tune", "1.decay", "1.a", "1.b",
                                      "1.c", "1.d", "1.punch", "1.drive", "2.machine"}));
  for (const auto& key : keys) {
    EXPECT_NE(key[0], '0');
    EXPECT_NE(key[0], '9');
  }
}

TEST(BuiltinParams, ComparesCaseAndRefusesUnknownTypes) {
  const auto utility = builtinParams(BuiltinType::Utility);
  EXPECT_NE(std::find(utility.begin(), utility.end(), "gain"), utility.end());
  EXPECT_EQ(std::find(utility.begin(), utility.end(), "Gain"), utility.end());
  EXPECT_TRUE(builtinParams(static_cast<BuiltinType>(12)).empty());
}

}  // namespace
}  // namespace velk::engine::protocol
