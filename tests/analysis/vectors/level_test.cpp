// The level assignment scale_out * log10(max(v * scale_in, floor)): accuracy
// of the four-at-a-time log10 and of the scalar remainder, the floor, in-place
// use, orientation and the two-dimensional refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analysis/vectors/vector.hpp"

namespace matmtl {
namespace {

// This is the gap between 1.0f and the next float, 2^-23 or about 1.19e-7. The tolerances below
// multiply it by the size of the expected value, so they allow a relative error, not a fixed one.
constexpr float eps_f = std::numeric_limits<float>::epsilon();
// With scale_out 10 this floor reads as 10 * log10(1e-10) = -100 dB.
constexpr float floor_1e10 = 1.0e-10f;

// The dB value in double from the same float operands.
double reference_level(float x, float scale_out, float scale_in, float floor) {
  // The product is rounded to float before it is widened, so the reference starts from a float
  // operand as the level does. A product in double would charge that rounding to the logarithm.
  const float clamped = std::max(x * scale_in, floor);
  return double(scale_out) * std::log10(double(clamped));
}

// Rounding of log10 in float, the float product by scale_out, and the
// cancellation of e log10(2) against log10(m) near m = 1/sqrt(2).
double level_tolerance(double reference, float scale_out, float x) {
  // The binary exponent times log10(2) gives its decimal share, and the 0.5 keeps the bound above
  // zero where the reference is 0. For x = 1000 the exponent is 9 and e is 3.21; with scale_out 10
  // and reference 30 the tolerance is 2 * eps * (30 + 32.1), about 1.5e-5. x must be finite and
  // not 0, since ilogb has no true exponent for those.
  const double e = std::fabs(std::ilogb(x)) * 0.30103 + 0.5;
  return 2.0 * double(eps_f) * (std::fabs(reference) + std::fabs(double(scale_out)) * e);
}

Vector filled(const std::vector<float>& values) {
  Vector v(std::int32_t(values.size()), 0.0f);
  for (std::size_t i = 0; i < values.size(); ++i) v[std::int32_t(i)] = values[i];
  return v;
}

TEST(LevelAssignment, EverySizeUpToNineMatchesTheDoubleLog) {
  // Sizes 1 to 3 have only a remainder, 4 and 8 only whole groups of four, and 5 to 7 and 9 have
  // both. Size 0 must give an empty result.
  for (std::int32_t n = 0; n <= 9; ++n) {
    SCOPED_TRACE("size " + std::to_string(n));
    std::vector<float> values;
    // The values run from 0.0048 at i = 0 to about 169 at i = 8, far above the floor, so the clamp
    // plays no part here.
    for (std::int32_t i = 0; i < n; ++i) values.push_back(std::pow(3.7f, float(i - 4)) * 0.9f);
    const Vector source = filled(values);
    Vector out;
    out.assign_level(source, 1, n, 10.0f, 1.0f, floor_1e10);
    ASSERT_EQ(out.size(), n);
    for (std::int32_t i = 0; i < n; ++i) {
      const double ref = reference_level(values[std::size_t(i)], 10.0f, 1.0f, floor_1e10);
      EXPECT_NEAR(double(out[i]), ref, level_tolerance(ref, 10.0f, values[std::size_t(i)])) << i;
    }
  }
}

TEST(LevelAssignment, FloorHoldsSilenceAtMinus100dB) {
  // Zero, a negative value, tiny values and the floor itself must all come out as the floor. Nine
  // elements are two groups of four and one over, so the last zero tests the floor in the
  // remainder as well.
  const Vector source = filled({0.0f, 1e-12f, 1e-10f, 2e-10f, -5.0f, 0.0f, 1e-30f, 1.0f, 0.0f});
  Vector out;
  out.assign_level(source, 1, 9, 10.0f, 1.0f, floor_1e10);
  for (std::int32_t i : {0, 1, 2, 4, 5, 6, 8}) {
    SCOPED_TRACE("element " + std::to_string(i));
    EXPECT_NEAR(out[i], -100.0f, 2 * 100.0f * eps_f);
  }
  // 2e-10 is just above the floor and must pass unclamped: 10 * (0.30103 - 10) = -96.9897.
  EXPECT_NEAR(out[3], -96.9897f, 1e-4f);
  EXPECT_EQ(out[7], 0.0f);
}

TEST(LevelAssignment, AccurateAcrossTheFloatRange) {
  // Log-spaced values over the normal range, plus the points where the
  // mantissa reduction switches (sqrt(1/2), sqrt(2)) and values near 1.
  std::vector<float> values;
  // The decimal exponent climbs from -37 in steps of 0.0037 and stops just short of 37.
  for (int k = 0; k < 20000; ++k) values.push_back(std::pow(10.0f, -37.0f + 74.0f * float(k) / 20000.0f));
  for (float c : {0.70710677f, 0.70710683f, 1.4142135f, 1.4142137f, 1.0f, 2.0f, 0.5f})
    for (int k = -40; k <= 40; ++k) values.push_back(c * (1.0f + float(k) * eps_f));
  // With the 20000 spaced values and 7 * 81 neighbours, these two limits make 20569 values, one
  // more than a multiple of four, so the remainder has work too.
  values.push_back(std::numeric_limits<float>::min());
  values.push_back(std::numeric_limits<float>::max());
  Vector v = filled(values);
  const std::int32_t n = v.size();
  v.assign_level(v, 1, n, 1.0f, 1.0f, 0.0f);  // plain log10, in place
  double worst = 0.0;
  for (std::int32_t i = 0; i < n; ++i) {
    // The input is taken from values because v now holds the results.
    const float x = values[std::size_t(i)];
    const double ref = std::log10(double(x));
    const double err = std::fabs(double(v[i]) - ref);
    ASSERT_LE(err, level_tolerance(ref, 1.0f, x)) << "x = " << x;
    // Error in units of the last place of the result.
    worst = std::max(worst, err / (double(eps_f) * std::max(std::fabs(ref), 1e-30)));
  }
  // The figure is only recorded; the assertion in the loop decides the test. The 1e-30 keeps the
  // division defined at x = 1, where the reference is 0.
  RecordProperty("worst_relative_error_in_eps", std::to_string(worst));
}

TEST(LevelAssignment, SpecialValuesGetTheStandardResults) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // This is 2^-143, below the smallest normal float 2^-126, so its logarithm of about -43.05 is
  // right only if subnormals are not taken for zero.
  const float sub = std::numeric_limits<float>::denorm_min() * 64.0f;
  const Vector source = filled({0.0f, -1.0f, inf, nan, sub, 1000.0f, -0.0f, 10.0f});
  Vector out;
  // The larger of v and -inf is v, so zeros of either sign reach the logarithm and give -inf, and
  // -1 gives NaN.
  out.assign_level(source, 1, 8, 1.0f, 1.0f, -inf);  // no effective floor
  EXPECT_EQ(out[0], -inf);
  EXPECT_TRUE(std::isnan(out[1]));
  EXPECT_EQ(out[2], inf);
  EXPECT_TRUE(std::isnan(out[3]));
  EXPECT_NEAR(double(out[4]), std::log10(double(sub)), 1e-5);
  EXPECT_NEAR(out[5], 3.0f, 4 * eps_f);
  EXPECT_EQ(out[6], -inf);
  EXPECT_NEAR(out[7], 1.0f, 2 * eps_f);
}

TEST(LevelAssignment, ScalesBeforeAndAfterTheLog) {
  const Vector source = filled({2.0f, 4.0f, 8.0f, 16.0f, 32.0f});
  Vector out;
  // The inputs become 1, 2, 4, 8 and 16 before the logarithm, so the levels start at 0 and rise by
  // about 6.02. Leaving out scale_in would shift each of them by that step.
  out.assign_level(source, 1, 5, 20.0f, 0.5f, floor_1e10);
  for (std::int32_t i = 0; i < 5; ++i) {
    const double ref = 20.0 * std::log10(double(source[i]) * 0.5);
    EXPECT_NEAR(double(out[i]), ref, level_tolerance(ref, 20.0f, source[i])) << i;
  }
}

TEST(LevelAssignment, InPlaceOnAVectorAndOnSharedCopies) {
  Vector power = filled({1.0f, 10.0f, 100.0f, 1000.0f, 1e-3f, 0.0f});
  Vector view(power);
  // The extent equals the current length, so the result stays in the storage that view shares.
  power.assign_level(power, 1, 6, 10.0f, 1.0f, floor_1e10);
  const float expected[] = {0.0f, 10.0f, 20.0f, 30.0f, -30.0f, -100.0f};
  for (std::int32_t i = 0; i < 6; ++i) {
    // For the first element the tolerance is 0: the level of 1.0 must be exactly 0.
    EXPECT_NEAR(power[i], expected[i], 4 * eps_f * std::fabs(expected[i])) << i;
    EXPECT_EQ(view[i], power[i]) << i;  // the copy sees the same storage
  }

  // A shorter extent over a shared vector: the target moves to its own
  // storage and the source keeps its values.
  Vector source = filled({1.0f, 10.0f, 100.0f, 1000.0f, 10000.0f});
  Vector target(source);
  target.assign_level(source, 1, 3, 10.0f, 1.0f, floor_1e10);
  ASSERT_EQ(target.size(), 3);
  EXPECT_NEAR(target[2], 20.0f, 4 * eps_f * 20.0f);
  EXPECT_EQ(source.size(), 5);
  EXPECT_EQ(source[2], 100.0f);
}

// One row of the table: the extent to assign, the orientation the target has before, and the
// outcome. column_after is not read when throws is set, as the test returns first.
struct Orientation {
  std::string name;
  std::int32_t rows, columns;
  bool start_column;
  bool throws;
  bool column_after;
};

class LevelOrientation : public ::testing::TestWithParam<Orientation> {};

TEST_P(LevelOrientation, FollowsTheExtentAndRefusesTwoDimensions) {
  const Orientation& p = GetParam();
  // Sixteen elements cover the largest extent below, 4 x 3 = 12, so a refusal cannot come from a
  // source that is too short.
  const Vector source(16, 1.0f);
  Vector out(2, 5.0f);
  // A new vector is a row; assigning a 2 x 1 extent first turns it into a column.
  if (p.start_column) out.assign_level(source, 2, 1, 1.0f, 1.0f, floor_1e10);
  ASSERT_EQ(out.column(), p.start_column);
  if (p.throws) {
    try {
      out.assign_level(source, p.rows, p.columns, 10.0f, 1.0f, floor_1e10);
      FAIL() << "no error";
    } catch (const error& e) {
      EXPECT_EQ(std::string(e.what()), "matmtl error: MatMTLVector:: " +
                                           std::string("adjustment of orientation failed for 2d "
                                                       "argument object Vector<>::operator=(OBJS)\n"));
    }
    return;
  }
  out.assign_level(source, p.rows, p.columns, 10.0f, 1.0f, floor_1e10);
  EXPECT_EQ(out.column(), p.column_after);
  EXPECT_EQ(out.size(), p.rows * p.columns);
}

// One row gives a row and one column gives a column, while 1 x 1 keeps what the target was. An
// extent of 0 x 5 counts as an empty column, and only the extents with both sides above one throw.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelOrientation,
    ::testing::Values(Orientation{"row", 1, 8, true, false, false},
                      Orientation{"column", 8, 1, false, false, true},
                      Orientation{"one_by_one_keeps_row", 1, 1, false, false, false},
                      Orientation{"one_by_one_keeps_column", 1, 1, true, false, true},
                      Orientation{"zero_rows_is_column", 0, 5, false, false, true},
                      Orientation{"row_of_zero", 1, 0, true, false, false},
                      Orientation{"two_by_two", 2, 2, false, true, false},
                      Orientation{"four_by_three", 4, 3, true, true, false}),
    [](const ::testing::TestParamInfo<Orientation>& info) { return info.param.name; });

TEST(LevelAssignment, RefusesAnExtentBeyondItsSource) {
  const Vector source(4, 1.0f);
  Vector out(4, 5.0f);
  // The extent is a plain row, so the fifth element missing from the source is the only ground for
  // refusal. The checks after it show that the target keeps its length and first value.
  EXPECT_THROW(out.assign_level(source, 1, 5, 10.0f, 1.0f, floor_1e10), error);
  EXPECT_EQ(out.size(), 4);
  EXPECT_EQ(out[0], 5.0f);
}

}  // namespace
}  // namespace matmtl
