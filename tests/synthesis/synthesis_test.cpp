// The rendering against the formula 2 a exp(-pi bw t) sin(2 pi f t + phase),
// evaluated directly in long double.
#include "synthesis/levels.hpp"
#include "synthesis/synthesis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

using ondrel::synthesis::default_duration;
using ondrel::synthesis::frame_count;
using ondrel::synthesis::ModelResonance;
using ondrel::synthesis::PhaseMode;
using ondrel::synthesis::plan_rendering;
using ondrel::synthesis::render_frames;
using ondrel::synthesis::RenderPlan;
using ondrel::synthesis::starting_phases;

long double formula(const std::vector<ModelResonance>& model, const std::vector<double>& phases, double rate,
                    std::int64_t n) {
  const long double pi = std::numbers::pi_v<long double>;
  const long double t = (long double)n / (long double)rate;
  long double sum = 0.0L;
  for (std::size_t i = 0; i < model.size(); ++i) {
    const ModelResonance& r = model[i];
    if (r.frequency >= rate / 2.0) continue;
    sum += 2.0L * r.amplitude * std::exp(-pi * r.bandwidth * t) *
           std::sin(2.0L * pi * r.frequency * t + (long double)phases[i]);
  }
  return sum;
}

std::vector<double> render_all(const RenderPlan& plan, std::int64_t frames) {
  std::vector<double> out(std::size_t(frames), 0.0);
  render_frames(plan, 0, out);
  return out;
}

// The double sum may differ from the exact value by the rounding of the
// recurrence, about 1e-12 of the amplitudes over a block; that is what
// "computed in double" promises, far inside a float's resolution.
void expect_matches_formula(const std::vector<ModelResonance>& model, const std::vector<double>& phases,
                            double rate, std::int64_t frames) {
  const RenderPlan plan = plan_rendering(model, rate, phases);
  const std::vector<double> out = render_all(plan, frames);
  double amplitude_sum = 0.0;
  for (const ModelResonance& r : model) amplitude_sum += 2.0 * std::abs(r.amplitude);
  double worst = 0.0;
  for (std::int64_t n = 0; n < frames; ++n) {
    worst = std::max(worst, double(std::abs((long double)out[std::size_t(n)] - formula(model, phases, rate, n))));
  }
  EXPECT_LT(worst, 1e-11 * amplitude_sum);
}

TEST(Synthesis, OneResonanceFollowsTheFormula) {
  const std::vector<ModelResonance> model{{440.0, 0.25, 3.0}};
  expect_matches_formula(model, {0.0}, 44100.0, 44100);
}

TEST(Synthesis, ManyResonancesWithPhasesFollowTheFormula) {
  std::vector<ModelResonance> model;
  for (int k = 1; k <= 12; ++k) model.push_back({97.0 * k * k * 0.31 + 50.0, 0.5 / k, 0.2 * k});
  const std::vector<double> phases = starting_phases(PhaseMode::random, 9, model.size());
  expect_matches_formula(model, phases, 48000.0, 30000);
}

TEST(Synthesis, AResonanceWithoutDecayStaysOnPhaseOverALongRendering) {
  // 200 s at 8 kHz: the sine argument reaches 1e6 rad; dropping whole
  // cycles keeps the phase error at the level of a double's rounding.
  const std::vector<ModelResonance> model{{1234.567, 0.5, 0.0}};
  const RenderPlan plan = plan_rendering(model, 8000.0, {0.0});
  const std::int64_t first = 1600000 - 3000;
  std::vector<double> out(3000);
  render_frames(plan, first, out);
  for (std::size_t k = 0; k < out.size(); k += 7)
    EXPECT_NEAR(out[k], double(formula(model, {0.0}, 8000.0, first + std::int64_t(k))), 1e-9);
}

TEST(Synthesis, BlocksStartedOnBlockMultiplesGiveTheSameSamplesAsOneCall) {
  const std::vector<ModelResonance> model{{440.0, 0.25, 3.0}, {1000.0, 0.1, 0.5}};
  const RenderPlan plan = plan_rendering(model, 44100.0, {0.0, 1.0});
  const std::int64_t frames = 5 * std::int64_t(ondrel::synthesis::block_frames) + 17;
  const std::vector<double> whole = render_all(plan, frames);
  std::vector<double> part(2 * ondrel::synthesis::block_frames + 17);
  render_frames(plan, 3 * std::int64_t(ondrel::synthesis::block_frames), part);
  for (std::size_t k = 0; k < part.size(); ++k) ASSERT_EQ(part[k], whole[3 * ondrel::synthesis::block_frames + k]) << k;
}

// The voices are stepped eight to a group: counts that fill no group, one,
// one and a bit, and many, with some voices falling below the floor after
// the first blocks so that the groups are made up anew. Every count follows
// the formula, and calls cut at block multiples into uneven lengths give the
// bits of one call.
class VoiceCounts : public testing::TestWithParam<std::size_t> {};

TEST_P(VoiceCounts, FollowTheFormulaAndGiveTheSameBitsHoweverTheCallsAreCut) {
  const std::size_t count = GetParam();
  std::vector<ModelResonance> model;
  for (std::size_t k = 0; k < count; ++k) {
    // Every third one falls below the floor by the third block.
    const double bandwidth = k % 3 == 2 ? 50.0 + double(k) : 0.3 + 0.1 * double(k);
    model.push_back({60.0 + 371.3 * double(k), 0.3 / double(k + 1), bandwidth});
  }
  const std::vector<double> phases = starting_phases(PhaseMode::random, 11, count);
  const std::int64_t block = std::int64_t(ondrel::synthesis::block_frames);
  const std::int64_t frames = 5 * block + 321;
  expect_matches_formula(model, phases, 44100.0, frames);

  const RenderPlan plan = plan_rendering(model, 44100.0, phases);
  const std::vector<double> whole = render_all(plan, frames);
  // Calls of 1, 3 and 1 blocks and a short last one; then one that ends
  // inside a block.
  const std::int64_t cuts[][2] = {
      {0, block}, {block, 3 * block}, {4 * block, block}, {5 * block, 321}, {2 * block, block + 77}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut[0]);
    std::vector<double> part(static_cast<std::size_t>(cut[1]));
    render_frames(plan, cut[0], part);
    EXPECT_EQ(std::memcmp(part.data(), whole.data() + cut[0], part.size() * sizeof(double)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Synthesis, VoiceCounts, testing::Values(1, 7, 8, 9, 40),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return std::to_string(info.param) + "_voices";
                         });

// Below voice_floor (2^-40) at a block start, a voice is left out of that
// block and adds exactly nothing, whatever its sign. A bandwidth of 70 Hz
// takes a peak of 1 to 1.3e-9 at the second block's start and to 1.7e-18 at
// the third's.
TEST(Synthesis, AVoiceBelowTheFloorAtABlockStartIsLeftOutOfThatBlock) {
  const std::size_t block = ondrel::synthesis::block_frames;
  for (const double amplitude : {0.5, -0.5}) {
    SCOPED_TRACE(amplitude);
    const RenderPlan plan = plan_rendering({{1000.0, amplitude, 70.0}}, 44100.0, {1.0});
    const std::vector<double> out = render_all(plan, 4 * std::int64_t(block));
    EXPECT_NE(std::abs(out[block + 5]), 0.0);
    EXPECT_TRUE(std::all_of(out.begin() + 2 * std::ptrdiff_t(block), out.end(), [](double x) { return x == 0.0; }));
  }
}

TEST(Synthesis, ResonancesAtOrAboveNyquistAreLeftOut) {
  const std::vector<ModelResonance> model{{22049.0, 0.1, 1.0}, {22050.0, 0.1, 1.0}, {30000.0, 0.1, 1.0}};
  const RenderPlan plan = plan_rendering(model, 44100.0, {0.0, 0.0, 0.0});
  ASSERT_EQ(plan.voices.size(), 1u);
  EXPECT_EQ(plan.voices[0].frequency, 22049.0);
  EXPECT_EQ(plan.skipped, 2u);
  // At 48 kHz the second one is kept.
  EXPECT_EQ(plan_rendering(model, 48000.0, {0.0, 0.0, 0.0}).skipped, 1u);
}

TEST(Synthesis, DefaultDurationIsTheSixtyDecibelTimeOfTheSlowestResonance) {
  const std::vector<double> zeros(3, 0.0);
  const auto duration = [&](std::vector<ModelResonance> model) {
    return default_duration(plan_rendering(model, 44100.0, zeros));
  };
  // ln(1000) / (pi * 3): 60 dB in 0.733 s.
  EXPECT_NEAR(duration({{440.0, 0.1, 30.0}, {880.0, 0.1, 3.0}}), std::log(1000.0) / (std::numbers::pi * 3.0), 1e-12);
  // Not decaying, or slower than the cap: the cap.
  EXPECT_EQ(duration({{440.0, 0.1, 0.0}}), ondrel::synthesis::max_default_duration);
  EXPECT_EQ(duration({{440.0, 0.1, 0.05}}), ondrel::synthesis::max_default_duration);
  // A resonance above Nyquist does not set the length.
  EXPECT_NEAR(duration({{440.0, 0.1, 3.0}, {30000.0, 0.1, 0.01}}), std::log(1000.0) / (std::numbers::pi * 3.0),
              1e-12);

  EXPECT_EQ(frame_count(0.7329, 44100.0), 32321);  // 32320.9 rounded
  EXPECT_EQ(frame_count(1e-9, 44100.0), 1);
}

TEST(Synthesis, RandomPhasesComeFromTheSeedAlone) {
  const std::vector<double> a = starting_phases(PhaseMode::random, 7, 50);
  EXPECT_EQ(a, starting_phases(PhaseMode::random, 7, 50));
  EXPECT_NE(a, starting_phases(PhaseMode::random, 8, 50));
  // A longer list begins with the same phases.
  const std::vector<double> longer = starting_phases(PhaseMode::random, 7, 60);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), longer.begin()));
  for (const double phase : a) {
    EXPECT_GE(phase, 0.0);
    EXPECT_LT(phase, 2.0 * std::numbers::pi);
  }
  // The standard fixes mt19937's output: seeded with 1, its first value is
  // 1791095845, so the first phase is the same on every platform.
  EXPECT_EQ(starting_phases(PhaseMode::random, 1, 1)[0], 2.0 * std::numbers::pi * (1791095845.0 / 4294967296.0));
  EXPECT_EQ(starting_phases(PhaseMode::zero, 1, 3), std::vector<double>(3, 0.0));
}

// At the bounds: voices whose peaks all add up in the first sample (the same
// frequency, starting phase pi/2, no decay) and whose amplitudes sum to
// max_amplitude_sum, over several blocks so that the rotation's rounding
// has its full length; and the widest bandwidth, which decays within one
// frame. Every sample stays finite and within the sum of the peaks.
TEST(SynthesisBounds, TheLargestAmplitudesAndBandwidthsRenderFinite) {
  using ondrel::synthesis::max_amplitude_sum;
  using ondrel::synthesis::max_bandwidth;
  const double half_pi = std::numbers::pi / 2.0;
  for (const std::size_t count : {std::size_t(1), std::size_t(2), std::size_t(1000)}) {
    SCOPED_TRACE(count);
    const std::vector<ModelResonance> model(count, ModelResonance{1000.0, max_amplitude_sum / double(count), 0.0});
    const RenderPlan plan = plan_rendering(model, 44100.0, std::vector<double>(count, half_pi));
    EXPECT_FALSE(plan.unrenderable);
    const std::vector<double> out = render_all(plan, 3 * std::int64_t(ondrel::synthesis::block_frames));
    double peak = 0.0;
    for (const double x : out) {
      ASSERT_TRUE(std::isfinite(x));
      peak = std::max(peak, std::abs(x));
    }
    // The first sample is the sum of the peaks, 2 max_amplitude_sum, to the
    // rounding of the sums.
    EXPECT_NEAR(peak / (2.0 * max_amplitude_sum), 1.0, 1e-9);
  }

  const std::vector<ModelResonance> wide{{1000.0, 0.5, max_bandwidth}, {440.0, 0.25, 3.0}};
  const RenderPlan plan = plan_rendering(wide, 44100.0, {half_pi, 0.0});
  EXPECT_FALSE(plan.unrenderable);
  const std::vector<double> out = render_all(plan, 100);
  EXPECT_DOUBLE_EQ(out[0], 1.0);  // 2 a sin(pi / 2) + 2 a' sin(0)
  for (std::int64_t n = 1; n < 100; ++n) {
    // The wide one has gone: only the 440 Hz resonance remains.
    ASSERT_NEAR(out[std::size_t(n)], double(formula({wide[1]}, {0.0}, 44100.0, n)), 1e-12) << n;
  }
  // It is the widest: pi times the next double up is no longer finite.
  EXPECT_TRUE(std::isfinite(std::numbers::pi * max_bandwidth));
  EXPECT_FALSE(std::isfinite(std::numbers::pi * std::nextafter(max_bandwidth, INFINITY)));
}

TEST(SynthesisBounds, ThePlanNamesTheFirstResonanceBeyondThem) {
  using ondrel::synthesis::max_amplitude_sum;
  using ondrel::synthesis::max_bandwidth;
  using Reason = ondrel::synthesis::UnrenderableResonance::Reason;
  const double above_sum = std::nextafter(max_amplitude_sum, INFINITY);
  struct Case {
    const char* name;
    std::vector<ModelResonance> model;
    double rate;
    bool refused;
    Reason reason;
    std::size_t index;
    double value;
  };
  const Case cases[] = {
      {"one amplitude just beyond", {{440.0, 0.5, 3.0}, {880.0, above_sum, 3.0}}, 44100.0, true, Reason::amplitude, 1,
       above_sum},
      {"a negative one", {{440.0, -1e308, 3.0}}, 44100.0, true, Reason::amplitude, 0, -1e308},
      {"two whose sum is beyond", {{440.0, 0.6 * max_amplitude_sum, 3.0}, {880.0, -0.6 * max_amplitude_sum, 3.0}},
       44100.0, true, Reason::amplitude_sum, 1, -0.6 * max_amplitude_sum},
      {"a bandwidth just beyond", {{440.0, 0.5, std::nextafter(max_bandwidth, INFINITY)}}, 44100.0, true,
       Reason::bandwidth, 0, std::nextafter(max_bandwidth, INFINITY)},
      // Left out above Nyquist, a resonance never counts, but it keeps its index.
      {"beyond but above Nyquist", {{30000.0, 1e308, 1e308}, {440.0, 0.5, 1e308}}, 44100.0, true, Reason::bandwidth,
       1, 1e308},
      {"the same at 96 kHz", {{30000.0, 1e308, 1e308}, {440.0, 0.5, 1e308}}, 96000.0, true, Reason::amplitude, 0,
       1e308},
      {"at the bounds", {{440.0, 0.5 * max_amplitude_sum, max_bandwidth}, {880.0, -0.5 * max_amplitude_sum, 0.0}},
       44100.0, false, Reason::amplitude, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderPlan plan = plan_rendering(c.model, c.rate, std::vector<double>(c.model.size(), 0.0));
    ASSERT_EQ(plan.unrenderable.has_value(), c.refused);
    if (!c.refused) continue;
    EXPECT_EQ(plan.unrenderable->reason, c.reason);
    EXPECT_EQ(plan.unrenderable->index, c.index);
    EXPECT_EQ(plan.unrenderable->value, c.value);
  }
}

}  // namespace

namespace {

// Six decimals for the gains a report meets, an exponent where they would
// print a gain as 0.
TEST(GainText, NeverPrintsANonZeroGainAsZero) {
  EXPECT_EQ(ondrel::synthesis::gain_text(0.4456254), "0.445625");
  EXPECT_EQ(ondrel::synthesis::gain_text(1.0), "1.000000");
  EXPECT_EQ(ondrel::synthesis::gain_text(0.0001), "0.000100");
  EXPECT_EQ(ondrel::synthesis::gain_text(4.456e-301), "4.45600e-301");
}

}  // namespace
