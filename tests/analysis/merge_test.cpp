#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/merge.hpp"

namespace ondrel {

// Test-only comparison and printing of whole resonances (found by ADL).
static bool operator==(const Resonance& x, const Resonance& y) {
  return x.frequency == y.frequency && x.amplitude == y.amplitude && x.bandwidth == y.bandwidth &&
         x.doubling == y.doubling;
}

[[maybe_unused]] static void PrintTo(const Resonance& r, std::ostream* os) {
  *os << "{" << r.frequency << " Hz, " << r.amplitude << " dB, " << r.bandwidth << " Hz, d" << r.doubling
      << "}";
}

namespace {

ResonanceModel model_of(std::vector<Resonance> rs) { return ResonanceModel(rs.begin(), rs.end()); }

std::vector<Resonance> contents(const ResonanceModel& m) { return {m.begin(), m.end()}; }

MergeSettings settings(float thr, bool closest, float max_d_band = -12.0f, float min_delta = -0.05f,
                       bool check = false) {
  MergeSettings s;
  s.res_threshold = thr;
  s.max_d_band = max_d_band;
  s.min_d_reldeltaT = min_delta;
  s.res_match_type = closest;
  s.check_mode = check;
  return s;
}

// Width-check factor for t2 = 0.1 s, wsize = 0.1 s: ln 10 / (20 pi T), T = 0.15 s.
const float Dw = static_cast<float>(2.302585092994046 / (static_cast<double>(0.1f * 0.5f + 0.1f) * 62.83185307179586));

// Width of a -20 dB resonance that must have reached -96 dB by T.
float checked(float amplitude) { return (amplitude - -96.0f) * Dw; }

struct MergeCase {
  const char* name;
  MergeSettings settings;
  std::vector<Resonance> merged;
  std::vector<Resonance> basic;
  std::vector<Resonance> expected;
};

class Merging : public ::testing::TestWithParam<MergeCase> {};

TEST_P(Merging, GivesExpectedModel) {
  const MergeCase& c = GetParam();
  ResonanceModel merged = model_of(c.merged);
  ResonanceModel basic = model_of(c.basic);
  merge_models(c.settings, basic, merged, -96.0f, 0.1f, 0.1f);
  EXPECT_TRUE(basic.empty());
  EXPECT_EQ(contents(merged), c.expected);
  EXPECT_EQ(merged.size(), c.expected.size());
}

// Both rules where they must agree, the closest rule's chains, and the
// check, doubling and insertion of new resonances.
INSTANTIATE_TEST_SUITE_P(
    Cases, Merging,
    ::testing::Values(
        MergeCase{"doubled_closest", settings(10, true, 12, 0.05f),
                  {{100, -10, 20, 0}}, {{100, -12, 5, 0}},
                  {{100, -10, 20, 1}, {100, -12, 5, 2}}},
        MergeCase{"doubled_first", settings(10, false, 12, 0.05f),
                  {{100, -10, 20, 0}}, {{100, -12, 5, 0}},
                  {{100, -10, 20, 1}, {100, -12, 5, 2}}},
        MergeCase{"doubled_max_only", settings(10, true, 12, -0.05f),
                  {{100, -10, 5.2f, 0}}, {{100, -12, 5, 0}},
                  {{100, -10, 5.2f, 1}, {100, -12, 5, 2}}},
        // The bandwidths differ by less than 5 %: an update, not a pair.
        MergeCase{"min_delta_refuses", settings(10, true, 12, 0.05f),
                  {{100, -10, 5.2f, 0}}, {{100, -12, 5, 0}}, {{100, -10, 5, 0}}},
        MergeCase{"too_wide_to_double", settings(10, true, 12, 0.05f),
                  {{100, -10, 20, 0}}, {{100, -12, 13, 0}}, {{100, -10, 13, 0}}},
        // Doubling off: frequency and bandwidth taken, amplitude kept.
        MergeCase{"doubling_off_updates", settings(10, true, -12, 0.05f),
                  {{100, -10, 20, 0}}, {{100.5f, -12, 5, 0}}, {{100.5f, -10, 5, 0}}},
        MergeCase{"wider_updates", settings(10, true, 12, 0.05f),
                  {{100, -10, 5, 0}}, {{100, -12, 8, 0}}, {{100, -10, 8, 0}}},
        // A doubled pair replaces only its second resonance, all three values.
        MergeCase{"pair_second_closest", settings(5, true, 12, 0.05f),
                  {{100, -10, 20, 1}, {110, -12, 5, 2}}, {{109, -15, 4, 0}},
                  {{100, -10, 20, 1}, {109, -15, 4, 2}}},
        MergeCase{"pair_second_first", settings(5, false, 12, 0.05f),
                  {{100, -10, 20, 1}, {110, -12, 5, 2}}, {{109, -15, 4, 0}},
                  {{100, -10, 20, 1}, {109, -15, 4, 2}}},
        // "First" rule: 102 updates 100, 150 goes in front of 200, and 200,
        // left when the basic model ran out, is width-checked.
        MergeCase{"first_rule_example", settings(5, false, -12, -0.05f, true),
                  {{100, -30, 2, 0}, {200, -20, 1, 0}}, {{102, -31, 3, 0}, {150, -40, 1, 0}},
                  {{102, -30, 3, 0}, {150, -40, 1, 0}, {200, -20, checked(-20), 0}}},
        // A merged resonance the new model does not contain is widened.
        MergeCase{"width_check_unseen", settings(10, true, -12, -0.05f, true),
                  {{500, -20, 1, 0}}, {{1000, -30, 2, 0}},
                  {{500, -20, checked(-20), 0}, {1000, -30, 2, 0}}},
        MergeCase{"width_check_keeps_wider", settings(10, true, -12, -0.05f, true),
                  {{500, -20, 30, 0}}, {}, {{500, -20, 30, 0}}},
        // Only a pair's second resonance is checked.
        MergeCase{"empty_basic_check_on", settings(10, true, -12, -0.05f, true),
                  {{100, -20, 1, 0}, {300, -30, 1, 1}, {301, -40, 2, 2}},
                  {},
                  {{100, -20, checked(-20), 0}, {300, -30, 1, 1}, {301, -40, checked(-40), 2}}},
        MergeCase{"empty_basic_check_off", settings(10, true),
                  {{100, -20, 1, 0}, {300, -30, 1, 1}, {301, -40, 2, 2}}, {},
                  {{100, -20, 1, 0}, {300, -30, 1, 1}, {301, -40, 2, 2}}},
        MergeCase{"empty_merged_takes_all", settings(10, true, 12, 0.05f, true), {},
                  {{100, -20, 1, 0}, {200, -30, 2, 0}},
                  {{100, -20, 1, 0}, {200, -30, 2, 0}}},
        // Basic resonances below the merged head are inserted in front of it.
        MergeCase{"new_below_inserted", settings(5, false), {{200, -20, 1, 0}},
                  {{50, -30, 2, 0}, {100, -30, 2, 0}},
                  {{50, -30, 2, 0}, {100, -30, 2, 0}, {200, -20, 1, 0}}},
        // Closest chain, basic pivot: 105 goes to 108; 100, passed over
        // below the chain, is width-checked.
        MergeCase{"closest_merged_passed_over", settings(10, true, -12, -0.05f, true),
                  {{100, -20, 1, 0}, {108, -25, 1, 0}}, {{105, -26, 2, 0}},
                  {{100, -20, checked(-20), 0}, {105, -25, 2, 0}}},
        // Closest chain, merged pivot: 108 folds into 105; 100, passed over,
        // becomes a new resonance in front of it.
        MergeCase{"closest_basic_passed_over", settings(10, true, -12, -0.05f, true),
                  {{105, -20, 1, 0}}, {{100, -30, 2, 0}, {108, -31, 3, 0}},
                  {{100, -30, 2, 0}, {108, -20, 3, 0}}},
        // A two-step chain pairs 105-106 and 100-103.
        MergeCase{"closest_chain", settings(10, true),
                  {{100, -20, 1, 0}, {105, -21, 1, 0}}, {{103, -30, 2, 0}, {106, -31, 3, 0}},
                  {{103, -20, 2, 0}, {106, -21, 3, 0}}},
        // A chain whose lower pair doubles: the doubled partner leaves the
        // basic model, and the next pair takes the resonance before it.
        MergeCase{"closest_chain_with_doubling", settings(10, true, 12, 0.05f),
                  {{100, -20, 20, 0}, {105, -21, 20, 0}}, {{103, -30, 2, 0}, {106, -31, 3, 0}},
                  {{100, -20, 20, 1}, {103, -30, 2, 2}, {105, -21, 20, 1}, {106, -31, 3, 2}}},
        // Far apart: a basic resonance above the pair's first frequency
        // passes the pair, and ends up behind it once the merged model ends.
        MergeCase{"closest_far_above_pair", settings(5, true),
                  {{100, -20, 20, 1}, {130, -21, 2, 2}}, {{115, -30, 2, 0}},
                  {{100, -20, 20, 1}, {130, -21, 2, 2}, {115, -30, 2, 0}}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// The factor itself: Dw = ln 10 / (20 pi (wsize / 2 + t2)) in double,
// rounded to float, and the minimum width of an unseen -20 dB resonance.
TEST(MergeWidthCheck, Factor) {
  EXPECT_NEAR(Dw, 0.24431185f, 1e-7f);
  ResonanceModel merged = model_of({{700, -20, 0.5f, 0}});
  ResonanceModel basic;
  merge_models(settings(10, true, -12, -0.05f, true), basic, merged, -96.0f, 0.1f, 0.1f);
  EXPECT_NEAR(merged.front().bandwidth, 18.5677f, 1e-4f);
}

// Nodes move between the models: the merged model ends up holding the very
// nodes of the basic model that were inserted or doubled.
TEST(MergeNodes, MovedNotCopied) {
  ResonanceModel merged = model_of({{100, -10, 20, 0}, {400, -10, 1, 0}});
  ResonanceModel basic = model_of({{100, -12, 5, 0}, {250, -20, 1, 0}, {900, -20, 1, 0}});
  std::vector<const Resonance*> nodes;
  for (const Resonance& r : basic) nodes.push_back(&r);
  merge_models(settings(10, true, 12, 0.05f), basic, merged, -96.0f, 0.1f, 0.1f);
  ASSERT_EQ(merged.size(), 5u);
  std::vector<const Resonance*> in_merged;
  for (const Resonance& r : merged) in_merged.push_back(&r);
  EXPECT_EQ(in_merged[1], nodes[0]);  // doubled partner
  EXPECT_EQ(in_merged[2], nodes[1]);  // inserted
  EXPECT_EQ(in_merged[4], nodes[2]);  // appended at the end
}

}  // namespace
}  // namespace ondrel
