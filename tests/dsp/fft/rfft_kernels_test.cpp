// The mixed-radix kernels on their own: factorisation, and the half-complex
// layout for odd as well as even sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/fft/detail/backends.hpp"
#include "dsp/fft/detail/rfft_kernels.hpp"
#include "tests/dsp/fft/dft_oracle.hpp"

namespace ondrel {
namespace {

using fft_detail::FactorTable;

// Factor tables are compared entry by entry with hand-written lists, and then transforms driven by
// such tables are compared with a direct DFT. A table holds the size, the number of factors, and
// then the factors themselves. One group of sizes gets its table through internal_factor_table;
// the larger sizes call rfft_factor alone and also multiply the factors back together. The last
// test calls rfft_init first, because the forward and backward kernels take the work array and the
// factor table it was given.
struct FactorCase {
  const char* name;
  std::int32_t n;
  std::vector<std::int32_t> factors;  // in table order
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of the bytes of the struct.
void PrintTo(const FactorCase& c, std::ostream* os) { *os << c.name; }

class FactorTableTest : public ::testing::TestWithParam<FactorCase> {};

TEST_P(FactorTableTest, HoldsSizeCountAndFactorsInOrder) {
  const FactorCase& c = GetParam();
  const FactorTable table = fft_detail::internal_factor_table(c.n);
  EXPECT_EQ(table[0], c.n);
  // Fatal on purpose: the count sets the end of the range copied next, so a wrong one must stop
  // the test before it reads past the table.
  ASSERT_EQ(table[1], static_cast<std::int32_t>(c.factors.size()));
  const std::vector<std::int32_t> got(table.begin() + 2, table.begin() + 2 + table[1]);
  EXPECT_EQ(got, c.factors);
}

// The lists fix the order as well as the values: at most one 2, in front, then the 4s, then odd
// factors ascending. So 8 is {2, 4}, 64 is {4, 4, 4}, and 40 is {2, 4, 5} although the 2 is not
// the first factor found. Size 1 has a count of 0 and no factors.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FactorTableTest,
    ::testing::Values(FactorCase{"n40_found_4_2_5", 40, {2, 4, 5}}, FactorCase{"n12", 12, {4, 3}},
                      FactorCase{"n6", 6, {2, 3}}, FactorCase{"n14", 14, {2, 7}},
                      FactorCase{"n22", 22, {2, 11}}, FactorCase{"n2", 2, {2}},
                      FactorCase{"n8", 8, {2, 4}}, FactorCase{"n64", 64, {4, 4, 4}},
                      FactorCase{"n1", 1, {}}, FactorCase{"n45", 45, {3, 3, 5}},
                      FactorCase{"n88200", 88200, {2, 4, 3, 3, 5, 5, 7, 7}},
                      FactorCase{"n2018_prime_half", 2018, {2, 1009}},
                      FactorCase{"n2_times_3pow12", 2 * 531441, {2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}}),
    [](const ::testing::TestParamInfo<FactorCase>& info) { return std::string(info.param.name); });

// Sizes past the old 13 factors, up to the most a std::int32_t has (19):
// factored only, since their tables would take up to 16 GB.
class FactorOnlyTest : public ::testing::TestWithParam<FactorCase> {};

TEST_P(FactorOnlyTest, HoldsSizeCountAndFactorsInOrder) {
  const FactorCase& c = GetParam();
  const FactorTable table = fft_detail::rfft_factor(c.n);
  EXPECT_EQ(table[0], c.n);
  ASSERT_EQ(table[1], static_cast<std::int32_t>(c.factors.size()));
  const std::vector<std::int32_t> got(table.begin() + 2, table.begin() + 2 + table[1]);
  EXPECT_EQ(got, c.factors);
  // Multiplied in 64 bits, since a wrong list could exceed 32. The product also checks the
  // expected list itself, which was typed by hand.
  std::int64_t product = 1;
  for (std::int32_t f : got) product *= f;
  EXPECT_EQ(product, c.n);
}

// Joins head, count copies of factor, and tail. For example, repeated({2}, 3, 17, {5}) gives a 2,
// seventeen 3s and a 5, which is 19 factors.
std::vector<std::int32_t> repeated(std::vector<std::int32_t> head, std::int32_t factor, int count,
                                   std::vector<std::int32_t> tail = {}) {
  head.insert(head.end(), static_cast<std::size_t>(count), factor);
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// An odd power of two needs the leading 2 and an even one does not: 2^29 = 2 * 4^14 has 15
// factors, and 2^30 = 4^15 also has 15. The cases ending in "most" reach 19 in different mixes,
// such as 1 + 3 + 15 for 128 * 3^15.
INSTANTIATE_TEST_SUITE_P(
    LargeSizes, FactorOnlyTest,
    ::testing::Values(FactorCase{"n2x3pow13", 2 * 1594323, repeated({2}, 3, 13)},
                      FactorCase{"n2pow27", 1 << 27, repeated({2}, 4, 13)},
                      FactorCase{"n2pow29", 1 << 29, repeated({2}, 4, 14)},
                      FactorCase{"n2pow30", 1 << 30, repeated({}, 4, 15)},
                      FactorCase{"n2x3pow18_most", 2 * 387420489, repeated({2}, 3, 18)},
                      FactorCase{"n3pow19_most", 1162261467, repeated({}, 3, 19)},
                      FactorCase{"n128x3pow15_most", 128 * 14348907, repeated({2, 4, 4, 4}, 3, 15)},
                      FactorCase{"n16x3pow17_most", 16 * 129140163, repeated({4, 4}, 3, 17)},
                      FactorCase{"n2x3pow17x5_most", 10 * 129140163, repeated({2}, 3, 17, {5})},
                      FactorCase{"int32_max_prime", 2147483647, {2147483647}},
                      FactorCase{"largest_even", 2147483646, {2, 3, 3, 7, 11, 31, 151, 331}}),
    [](const ::testing::TestParamInfo<FactorCase>& info) { return std::string(info.param.name); });

TEST(FactorTable, SizesBelowOneAreRefused) {
  EXPECT_THROW(fft_detail::rfft_factor(0), std::invalid_argument);
  EXPECT_THROW(fft_detail::rfft_factor(-4), std::invalid_argument);
}

// Kernel transforms of any size, in the half-complex layout, against the DFT.
TEST(RfftKernels, HalfComplexLayoutForOddAndEvenSizes) {
  const double eps = std::numeric_limits<float>::epsilon();
  for (std::int32_t n : {1, 2, 3, 5, 6, 7, 9, 12, 15, 21, 25, 27, 33, 35, 49, 77, 105, 121, 128, 135, 343}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const std::vector<float> x = test::random_signal(n, 40u + static_cast<std::uint32_t>(n));
    // Two floats per sample, for every size including 1.
    auto work = std::make_unique<float[]>(2 * static_cast<std::size_t>(n));
    FactorTable factors{};
    fft_detail::rfft_init(n, work.get(), factors);

    std::vector<float> r = x;
    // Transforms r in place; x stays as it was for the oracle and for the comparison after the way
    // back.
    fft_detail::rfft_forward(n, r.data(), work.get(), factors);
    const std::vector<long double> want = test::direct_dft_halfcomplex(x);
    // The added 1 keeps the tolerance above zero at n = 1, where log2 is 0. At n = 128 it comes to
    // 2 * (7 + 1) = 16 epsilon times the norm.
    const double tol = 2.0 * eps * (std::log2(static_cast<double>(n)) + 1.0) * static_cast<double>(test::norm2(x));
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_NEAR(r[i], static_cast<double>(want[i]), tol) << "index " << i;
    }

    // Backward is unscaled: it returns n times the input.
    fft_detail::rfft_backward(n, r.data(), work.get(), factors);
    // r has now been through both kernels, so this bounds their combined error. It is a bound per
    // sample after division by n, hence without the norm used for the spectrum.
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_NEAR(r[i] / static_cast<float>(n), x[i], 2.0 * eps * (std::log2(static_cast<double>(n)) + 1.0))
          << "index " << i;
    }
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace ondrel
