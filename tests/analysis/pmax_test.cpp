#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "analysis/peaks.hpp"

namespace ondrel {
namespace {

// Cubics with a known local maximum: p(x) = x^3 - 6x^2 + 9x + 1 has its
// maximum at x = 1 (p = 5) and its minimum at the last point x = 3.
TEST(Pmax, ExactCubicMaximum) {
  const PmaxResult r = pmax(1.0, 5.0, 3.0, 1.0);
  EXPECT_DOUBLE_EQ(r.x, 1.0);
  EXPECT_DOUBLE_EQ(r.y, 5.0);
}

// 1 + 3x^2 - x^3 through (0,1) (1,3) (2,5) (3,1): maximum at x = 2, p = 5,
// the other root of p' (x = 0) being the minimum.
TEST(Pmax, SecondCubicMaximum) {
  const PmaxResult r = pmax(1.0, 3.0, 5.0, 1.0);
  EXPECT_DOUBLE_EQ(r.x, 2.0);
  EXPECT_DOUBLE_EQ(r.y, 5.0);
}

// A parabola has no cubic term; the small stand-in keeps its vertex.
TEST(Pmax, ParabolaVertex) {
  const PmaxResult r = pmax(5.0, 6.0, 5.0, 2.0);  // 5 + 2x - x^2
  EXPECT_NEAR(r.x, 1.0, 1e-8);
  EXPECT_NEAR(r.y, 6.0, 1e-8);
}

struct PmaxFailure {
  const char* name;
  double y[4];
  const char* message;
};

class PmaxFails : public ::testing::TestWithParam<PmaxFailure> {};

TEST_P(PmaxFails, ThrowsLogicError) {
  const PmaxFailure& c = GetParam();
  try {
    pmax(c.y[0], c.y[1], c.y[2], c.y[3]);
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PmaxFails,
    ::testing::Values(
        // x^3 + x rises everywhere: p' has no root.
        PmaxFailure{"monotonic", {0.0, 2.0, 10.0, 30.0}, "pmax has negative discriminant"},
        // x^3 - 15x^2 + 72x: maximum at x = 4, beyond the last point.
        PmaxFailure{"maximum_above", {0.0, 58.0, 92.0, 108.0}, "pmax out of bounds"},
        // x^3 - 3x: maximum at x = -1, before the first point.
        PmaxFailure{"maximum_below", {0.0, -2.0, 2.0, 18.0}, "pmax out of bounds"}),
    [](const ::testing::TestParamInfo<PmaxFailure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ondrel
