#include "refine/band_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::refine {
namespace {

struct PlanCase {
  const char* name;
  std::vector<Seed> seeds;
  std::size_t bands;
};

class BandsOfSeeds : public testing::TestWithParam<PlanCase> {};

// How seeds share bands: neighbours of like width share one, up to a few
// each; a narrow and a wide one get two, the wide one a short filter and
// span, the narrow one a long span at a low rate, even on one frequency
// (the fits join bands whose modes overlap where that explains their
// misfit); the strike's components, far wider, never take a mode's band.
TEST_P(BandsOfSeeds, ShareThemByFrequencyAndWidth) {
  const PlanCase& c = GetParam();
  const std::vector<BandPlan> plan = plan_bands(c.seeds, 44100.0);
  EXPECT_EQ(plan.size(), c.bands);
  std::size_t owned = 0;
  for (const BandPlan& b : plan) owned += b.owned.size();
  EXPECT_EQ(owned, c.seeds.size());
}

std::vector<Seed> cluster(std::size_t n, double spacing, double bandwidth) {
  std::vector<Seed> s;
  for (std::size_t k = 0; k < n; ++k) s.push_back({1000.0 + spacing * double(k), 0.05, bandwidth * (k % 2 ? 1.0 : 1.5)});
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BandsOfSeeds,
    testing::Values(PlanCase{"like_neighbours_share", {{1000.0, 0.1, 1.0}, {1004.0, 0.1, 1.5}}, 1},
                    PlanCase{"narrow_and_wide_apart", {{1000.0, 0.1, 0.3}, {1009.0, 0.1, 3.0}}, 2},
                    PlanCase{"two_decays_on_one_frequency", {{480.2, 0.075, 2.65}, {480.25, 0.02, 0.33}}, 2},
                    PlanCase{"the_strike_over_a_mode", {{261.6, 0.6, 2.2}, {263.0, 1.0, 200.0}}, 2},
                    PlanCase{"a_cluster_a_few_a_band", cluster(8, 2.5, 2.0), 2},
                    PlanCase{"spread_seeds_a_few_a_band", cluster(8, 30.0, 2.0), 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ondrel::refine
