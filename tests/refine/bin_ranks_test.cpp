#include "refine/bin_ranks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace ondrel::refine {
namespace {

// A table of frames x bins, bin k's column drawn its own way: exponential
// powers (as a noise spectrum's), many ties, zeros, values spanning 60
// binades, one value repeated throughout.
std::vector<float> table(std::size_t frames, std::size_t bins) {
  std::mt19937 engine(17);
  std::exponential_distribution<double> exponential(1.0);
  std::uniform_int_distribution<int> small(0, 3);
  std::uniform_real_distribution<double> exponent(-40.0, 20.0);
  std::vector<float> v(frames * bins);
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t k = 0; k < bins; ++k) {
      float x = 0.0f;
      switch (k % 5) {
        case 0: x = float(1e-9 * exponential(engine)); break;
        case 1: x = float(small(engine)); break;            // ties and zeros
        case 2: x = float(std::exp2(exponent(engine))); break;
        case 3: x = 0.25f; break;                           // one value only
        default: x = float(exponential(engine)) * (f % 7 == 0 ? 1e6f : 1.0f); break;
      }
      v[f * bins + k] = x;
    }
  }
  return v;
}

struct RankCase {
  const char* name;
  std::size_t frames, bins, rank, max_held;
};

class RankInBins : public testing::TestWithParam<RankCase> {};

// Whether the values are held at once, after one digit, or found bit by
// bit, every bin's rank-th value is the one its whole column ranks there,
// and the frames are made once per pass, as few passes as the bound allows.
TEST_P(RankInBins, GivesWhatRankingTheWholeColumnGives) {
  const RankCase& c = GetParam();
  const std::vector<float> v = table(c.frames, c.bins);
  int passes = 0;
  const EachFrame each_frame = [&](const std::function<void(const float*)>& use) {
    ++passes;
    for (std::size_t f = 0; f < c.frames; ++f) use(&v[f * c.bins]);
    return true;
  };
  const std::optional<std::vector<float>> ranked = rank_in_bins(c.frames, c.bins, c.rank, each_frame, c.max_held);
  ASSERT_TRUE(ranked);
  ASSERT_EQ(ranked->size(), c.bins);
  std::vector<float> column(c.frames);
  for (std::size_t k = 0; k < c.bins; ++k) {
    for (std::size_t f = 0; f < c.frames; ++f) column[f] = v[f * c.bins + k];
    std::nth_element(column.begin(), column.begin() + std::ptrdiff_t(c.rank - 1), column.end());
    EXPECT_EQ((*ranked)[k], column[c.rank - 1]) << "bin " << k;
  }
  // Three digits of 11 bits fix all 32; one pass more gathers what is left.
  EXPECT_LE(passes, 4);
  if (c.frames * c.bins <= c.max_held) {
    EXPECT_EQ(passes, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RankInBins,
                         testing::Values(RankCase{"HeldAtOnce", 301, 20, 31, max_held_values},
                                         RankCase{"AfterDigits", 3001, 20, 301, 500},
                                         RankCase{"BitByBit", 3001, 20, 301, 0},
                                         RankCase{"Smallest", 3001, 20, 1, 100},
                                         RankCase{"Largest", 3001, 20, 3001, 100},
                                         RankCase{"OneFrame", 1, 7, 1, 0}),
                         [](const testing::TestParamInfo<RankCase>& i) { return std::string(i.param.name); });

// A frame that cannot be made fails the ranking, on any pass.
TEST(RankInBins, FailsWhenAFrameCannotBeMade) {
  int calls = 0;
  const EachFrame second_fails = [&](const std::function<void(const float*)>& use) {
    const float v[2] = {1.0f, 2.0f};
    for (int f = 0; f < 10; ++f) use(v);
    return ++calls < 2;
  };
  EXPECT_FALSE(rank_in_bins(10, 2, 1, second_fails, 0));
  const EachFrame fails = [](const std::function<void(const float*)>&) { return false; };
  EXPECT_FALSE(rank_in_bins(10, 2, 1, fails));
}

}  // namespace
}  // namespace ondrel::refine
