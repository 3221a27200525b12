#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis/peak_matching.hpp"

namespace ondrel {
namespace {

using Pairs = std::vector<std::pair<float, float>>;  // (first window, second window) Hz

// Records the pairs in the order a rule offers them, and where passes begin.
struct RecordingSink {
  Pairs pairs;
  std::vector<std::size_t> pass_starts;
  void pass() { pass_starts.push_back(pairs.size()); }
  void pair(const Peak& a, const Peak& b) { pairs.emplace_back(a.frequency, b.frequency); }
};

PeakList peaks_at(std::initializer_list<float> freqs, float level = -20.0f) {
  PeakList list;
  for (float f : freqs) list.push_back(Peak{f, level});
  return list;
}

struct MatchCase {
  const char* name;
  std::vector<float> a;
  std::vector<float> b;
  float thr;
  bool closest;
  Pairs expected;
};

class PeakMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PeakMatching, PairsInOrder) {
  const MatchCase& c = GetParam();
  PeakList A, B;
  for (float f : c.a) A.push_back(Peak{f, -20.0f});
  for (float f : c.b) B.push_back(Peak{f, -30.0f});
  RecordingSink sink;
  match_peaks(A, B, c.thr, c.closest, sink);
  EXPECT_EQ(sink.pairs, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeakMatching,
    ::testing::Values(
        MatchCase{"first_200_300_too_far", {100, 200}, {105, 300}, 10, false, {{100, 105}}},
        MatchCase{"closest_200_300_too_far", {100, 200}, {105, 300}, 10, true, {{100, 105}}},
        // 105 is closer to 108 than to 100.
        MatchCase{"closest_prefers_nearer", {100, 108}, {105}, 10, true, {{108, 105}}},
        MatchCase{"first_takes_first", {100, 108}, {105}, 10, false, {{100, 105}}},
        // 103 is farther from 101 than 100 is: chain stops, then 103 - 110.
        MatchCase{"closest_two_passes", {100, 103}, {101, 110}, 10, true, {{100, 101}, {103, 110}}},
        MatchCase{"first_two_passes", {100, 103}, {101, 110}, 10, false, {{100, 101}, {103, 110}}},
        MatchCase{"closest_equal", {100, 200}, {100, 200}, 10, true, {{100, 100}, {200, 200}}},
        MatchCase{"first_equal", {100, 200}, {100, 200}, 0.5f, false, {{100, 100}, {200, 200}}},
        // A chain of two steps, each tighter: paired from the top down.
        MatchCase{"closest_chain_top_down", {100, 105}, {103, 106}, 10, true, {{105, 106}, {100, 103}}},
        // The step from 104 to 110 widens: 104 pairs with 103, 100 is left.
        MatchCase{"closest_chain_widens", {100, 104}, {103, 110}, 10, true, {{104, 103}}},
        // 125 - 100 fails the threshold; then the pivot is 130 from A.
        MatchCase{"closest_pivot_in_a", {100, 130}, {125}, 10, true, {{130, 125}}},
        MatchCase{"closest_nothing_near", {100}, {120}, 10, true, {}},
        MatchCase{"first_nothing_near", {100}, {120}, 10, false, {}},
        // Duplicates in Q at the same distance: the last one is taken.
        MatchCase{"closest_duplicate_partner", {100, 108, 108}, {105}, 10, true, {{108, 105}}},
        MatchCase{"empty_first_window", {}, {100}, 10, true, {}}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// A chain's pairs form one pass; the model they make is ascending because
// each further resonance of a pass goes in front of the one before it.
TEST(ModelSink, ChainKeepsAscendingOrder) {
  const PeakList A = peaks_at({50, 100, 105, 300}, -20.0f);
  const PeakList B = peaks_at({50, 103, 106, 300}, -30.0f);
  RecordingSink rec;
  match_peaks_closest(A, B, 10.0f, rec);
  EXPECT_EQ(rec.pairs, (Pairs{{50, 50}, {105, 106}, {100, 103}, {300, 300}}));
  EXPECT_EQ(rec.pass_starts, (std::vector<std::size_t>{0, 1, 3}));

  ResonanceModel model;
  ModelSink sink(model, 0.0f, 0.1f, 0.1f);
  match_peaks_closest(A, B, 10.0f, sink);
  std::vector<float> freqs;
  for (const Resonance& r : model) freqs.push_back(r.frequency);
  EXPECT_EQ(freqs, (std::vector<float>{50, 103, 106, 300}));
}

// Pairs whose level did not fall make no resonance; the order of the rest
// is kept even when the first pair of a pass is dropped.
TEST(ModelSink, RisingPairsAreDropped) {
  PeakList A = peaks_at({100, 105}, -20.0f);
  PeakList B = peaks_at({103, 106}, -30.0f);
  B[1].amplitude = -20.0f;  // 105 -> 106 did not fall: equal level
  ResonanceModel model;
  ModelSink sink(model, 0.0f, 0.1f, 0.1f);
  match_peaks_closest(A, B, 10.0f, sink);
  ASSERT_EQ(model.size(), 1u);
  EXPECT_EQ(model.front().frequency, 103.0f);
}

// A pair's resonance follows the physics of an exponential decay: the
// bandwidth is the one that makes exp(-pi bw t) fall by a1 - a2 dB over
// t2 - t1, and the amplitude is the level at time 0 of the envelope whose
// mean over the first window is a1.
TEST(ResonanceFromPair, DecayPhysics) {
  struct Row {
    float a1, a2, t1, t2, wsize;
  };
  for (const Row& row : {Row{-20.0f, -30.0f, 0.0f, 0.1f, 0.1f}, Row{-3.0f, -3.5f, 0.25f, 0.6f, 0.05f},
                         Row{-40.0f, -95.0f, 0.0f, 0.05f, 0.05f}}) {
    SCOPED_TRACE(::testing::Message() << row.a1 << " -> " << row.a2 << " dB");
    const std::optional<Resonance> r =
        resonance_from_pair(Peak{440.0f, row.a1}, Peak{441.0f, row.a2}, row.t1, row.t2, row.wsize);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->frequency, 441.0f);
    EXPECT_EQ(r->doubling, 0);

    const long double pi = 3.141592653589793238L;
    const long double ln10 = 2.302585092994045684L;
    const long double fall = static_cast<long double>(row.a1) - row.a2;
    const long double dt = static_cast<long double>(row.t2) - row.t1;
    const long double bw = fall * ln10 / (20.0L * pi * dt);
    EXPECT_NEAR(r->bandwidth, static_cast<double>(bw), 1e-6 * static_cast<double>(bw));

    // Mean of exp(-pi bw t) over [t1, t1 + w] in dB, from the level at 0.
    const long double x = pi * bw * row.wsize;
    const long double mean = std::exp(-pi * bw * row.t1) * (1.0L - std::exp(-x)) / x;
    const long double level0 = row.a1 - 20.0L * std::log10(mean);
    EXPECT_NEAR(r->amplitude, static_cast<double>(level0), 1e-4);
  }
}

TEST(ResonanceFromPair, NoFallNoResonance) {
  EXPECT_FALSE(resonance_from_pair(Peak{100, -20}, Peak{100, -20}, 0.0f, 0.1f, 0.1f));
  EXPECT_FALSE(resonance_from_pair(Peak{100, -20}, Peak{100, -10}, 0.0f, 0.1f, 0.1f));
}

// t2 is not checked against t1: equal times give an infinite bandwidth,
// reversed ones a negative bandwidth.
TEST(ResonanceFromPair, UncheckedWindowOrder) {
  const std::optional<Resonance> same = resonance_from_pair(Peak{100, -20}, Peak{100, -30}, 0.1f, 0.1f, 0.1f);
  ASSERT_TRUE(same);
  EXPECT_TRUE(std::isinf(same->bandwidth));
  const std::optional<Resonance> reversed =
      resonance_from_pair(Peak{100, -20}, Peak{100, -30}, 0.2f, 0.1f, 0.1f);
  ASSERT_TRUE(reversed);
  EXPECT_LT(reversed->bandwidth, 0.0f);
}

}  // namespace
}  // namespace ondrel
