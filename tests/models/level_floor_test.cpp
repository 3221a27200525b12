// The level floor that ondrel-export and ondrel-refine share: which
// resonances a floor in dB relative to the strongest keeps.
#include "models/level_floor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ondrel::models {
namespace {

TEST(LevelFloor, KeepsWhatLiesAtOrAboveTheFloorByMagnitude) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double strongest, db, amplitude;
    bool kept;
  } cases[] = {
      {1.0, -20.0, 0.1, true},      // the floor itself: 10^(-1)
      {1.0, -20.0, 0.0999, false},
      {1.0, -20.0, -0.5, true},     // by |a|
      {1.0, -20.0, nan, false},
      {1.0, 0.0, 1.0, true},        // 0 dB keeps the strongest level only
      {1.0, 0.0, 0.999999, false},
      {0.5, -60.0, 0.0005, true},   // 0.5 x 10^(-3)
      {0.5, -60.0, 0.000499, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.db) + " dB, a " + std::to_string(c.amplitude));
    EXPECT_EQ(level_floor(c.strongest, c.db).keeps(c.amplitude), c.kept);
  }
}

TEST(LevelFloor, TakesFiniteLevelsOfZeroOrLess) {
  EXPECT_TRUE(valid_level_floor(0.0));
  EXPECT_TRUE(valid_level_floor(-60.0));
  EXPECT_TRUE(valid_level_floor(-0.0));
  EXPECT_FALSE(valid_level_floor(60.0));
  EXPECT_FALSE(valid_level_floor(1e-9));
  EXPECT_FALSE(valid_level_floor(-std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(valid_level_floor(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace ondrel::models
