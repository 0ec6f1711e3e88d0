#include "velk/engine/devices/utility_frame.hpp"

#include <gtest/gtest.h>

namespace velk::engine {
namespace {

protocol::DeviceNode utility(protocol::NumberMap params) {
  protocol::DeviceNode d;
  d.id = "u";
  d.processor = protocol::BuiltinProcessor{.type = protocol::BuiltinType::Utility};
  d.params = std::move(params);
  return d;
}

TEST(UtilityFrame, ANodeWithoutValuesPlaysUnchanged) {
  const FaderFrame f = utilityFrameOf(utility({}));
  EXPECT_EQ(f, FaderFrame{});
  EXPECT_EQ(f.gain, 1.0f);
  EXPECT_EQ(f.pan, 0.0f);
  EXPECT_EQ(f.width, 1.0f);
}

TEST(UtilityFrame, ConvertsEachNormalisedValueIntoItsField) {
  const FaderFrame f = utilityFrameOf(utility({{"gain", 1.0},
                                               {"pan", 0.25},
                                               {"width", 0.0},
                                               {"invertLeft", 0.5},
                                               {"invertRight", 0.49},
                                               {"mono", 1.0},
                                               {"dcCut", 0.75},
                                               {"unknown", 1.0}}));
  EXPECT_EQ(f.gain, 2.0f);  // +6 dB
  EXPECT_EQ(f.pan, -0.5f);
  EXPECT_EQ(f.width, 0.0f);
  EXPECT_TRUE(f.invertLeft);  // a switch at exactly 0.5 is on
  EXPECT_FALSE(f.invertRight);
  EXPECT_TRUE(f.mono);
  EXPECT_TRUE(f.dcCut);
  EXPECT_FALSE(f.mute || f.skip || f.hold);
}

TEST(UtilityFrame, ClampsValuesOutsideTheRange) {
  const FaderFrame f = utilityFrameOf(utility({{"gain", 3.0}, {"pan", -1.0}, {"width", -0.5}}));
  EXPECT_EQ(f.gain, 2.0f);
  EXPECT_EQ(f.pan, -1.0f);
  EXPECT_EQ(f.width, 0.0f);
}

}  // namespace
}  // namespace velk::engine
