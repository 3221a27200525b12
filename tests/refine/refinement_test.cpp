// The refinement of whole models judged by physics: generated sounds of
// known modes, seeded as the analysis leaves its models (a fraction of a bin
// off, bandwidths too wide, noise peaks among them), must come back with
// the modes' values, within the errors they report and near the
// Cramer-Rao bound of the whole record.
#include "refine/refinement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tests/refine/synthetic_sound.hpp"

namespace ondrel::refine {
namespace {

using testing_support::Bound;
using testing_support::Mode;
using testing_support::synthetic_sound;
using testing_support::whole_record_bound;

constexpr double rate = 44100.0;
constexpr double pi = std::numbers::pi;

RefineOptions one_job() {
  RefineOptions o;
  o.jobs = 1;
  return o;
}

// The refined resonance nearest f, or none within tolerance Hz.
const RefinedResonance* nearest(const Refinement& r, double f, double tolerance) {
  const RefinedResonance* best = nullptr;
  for (const RefinedResonance& x : r.resonances) {
    if (std::abs(x.frequency - f) <= tolerance && (best == nullptr || std::abs(x.frequency - f) < std::abs(best->frequency - f))) {
      best = &x;
    }
  }
  return best;
}

// A mode the refinement must come back with: within 5 Hz, its frequency and
// bandwidth within five of their reported deviations, its amplitude within
// 0.5 dB.
void expect_mode(const Refinement& r, const Mode& mode) {
  SCOPED_TRACE(mode.frequency);
  const RefinedResonance* found = nearest(r, mode.frequency, 5.0);
  ASSERT_NE(found, nullptr);
  EXPECT_NEAR(found->frequency, mode.frequency, 5.0 * *found->frequency_std);
  EXPECT_NEAR(found->bandwidth, mode.bandwidth, 5.0 * *found->bandwidth_std);
  EXPECT_NEAR(20.0 * std::log10(found->amplitude / mode.amplitude), 0.0, 0.5);
}

struct SingleCase {
  const char* name;
  double frequency, bandwidth, snr_db;  // snr: 20 log10(2 a / noise sd)
};

class SingleModes : public ::testing::TestWithParam<SingleCase> {};

// Over many noise draws: the mode is found every time, its errors are near
// the bound of the whole record (the band skips the filter's length, a few
// per cent of the information), the standard deviations it reports cover
// the true errors within two of them in about 95 % of draws, and the
// noise peaks seeded beside it are pruned.
TEST_P(SingleModes, ComeBackAtTheBoundWithHonestDeviations) {
  const SingleCase& c = GetParam();
  const std::size_t frames = std::size_t(rate);  // 1 s
  const double a = 0.2;
  const double noise = 2.0 * a * std::pow(10.0, -c.snr_db / 20.0);
  const Bound bound = whole_record_bound({c.frequency, a, c.bandwidth, 0.3}, rate, frames, noise);
  const int draws = 40;
  double sq_f = 0.0, sq_bw = 0.0;
  int covered_f = 0, covered_bw = 0, extra = 0;
  std::mt19937 g(17);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int d = 0; d < draws; ++d) {
    const Mode mode{c.frequency, a, c.bandwidth, 2.0 * pi * u(g)};
    const std::vector<float> x = synthetic_sound({mode}, rate, frames, noise, 300u + std::uint32_t(d));
    // The analysis's model: the mode a fraction of a bin off with a third
    // too much bandwidth, and two noise peaks at the noise's level.
    const std::vector<Seed> seeds{{c.frequency + 0.4, 0.9 * a, 1.3 * c.bandwidth},
                                  {c.frequency * 1.37 + 11.0 * u(g), 0.5 * noise / 30.0, 0.8},
                                  {c.frequency * 0.71, 0.5 * noise / 30.0, 2.0}};
    const Refinement r = refine_model(x, rate, seeds, one_job());
    const RefinedResonance* m = nearest(r, c.frequency, 1.0 + c.bandwidth);
    ASSERT_NE(m, nullptr) << d;
    ASSERT_TRUE(m->frequency_std && m->bandwidth_std && m->amplitude_std) << d;
    const double ef = m->frequency - c.frequency, eb = m->bandwidth - c.bandwidth;
    sq_f += ef * ef;
    sq_bw += eb * eb;
    covered_f += std::abs(ef) <= 2.0 * *m->frequency_std;
    covered_bw += std::abs(eb) <= 2.0 * *m->bandwidth_std;
    const double at_onset = mode_at(mode, r.onset).amplitude;
    EXPECT_NEAR(m->amplitude / at_onset, 1.0, 6.0 * *m->amplitude_std / at_onset + 1e-3) << d;
    extra += int(r.resonances.size()) - 1;
  }
  EXPECT_LE(std::sqrt(sq_f / draws) / bound.frequency, 1.35);
  EXPECT_LE(std::sqrt(sq_bw / draws) / bound.bandwidth, 1.35);
  // 2 standard deviations hold 95.4 %: 40 draws scatter by about 3.3 %.
  EXPECT_GE(covered_f, 34);
  EXPECT_GE(covered_bw, 34);
  EXPECT_LE(extra, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleModes,
                         ::testing::Values(SingleCase{"narrow_clean", 523.0, 0.8, 60.0},
                                           SingleCase{"narrow_noisy", 2210.0, 1.5, 25.0},
                                           SingleCase{"wide", 1333.0, 25.0, 45.0}),
                         [](const ::testing::TestParamInfo<SingleCase>& info) { return std::string(info.param.name); });

struct PairCase {
  double separation;  // Hz
  double second;      // amplitude of the second mode over the first's
};

class ClosePairs : public ::testing::TestWithParam<PairCase> {};

// Two modes closer than the analysis resolves, reported as one resonance
// between them, come back as two, each marked as split from it.
TEST_P(ClosePairs, ThatTheAnalysisMergesComeBackAsTwo) {
  const PairCase& c = GetParam();
  const double f = 911.0;
  const std::vector<Mode> modes{{f, 0.2, 1.1, 0.4}, {f + c.separation, 0.2 * c.second, 1.6, 2.1}};
  const std::vector<float> x = synthetic_sound(modes, rate, std::size_t(2.0 * rate), 2.0 * 0.2 * 0.01, 41);
  const std::vector<Seed> seeds{{f + 0.55 * c.separation, 0.25, 3.0}};
  const Refinement r = refine_model(x, rate, seeds, one_job());
  ASSERT_EQ(r.resonances.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(r.resonances[k].frequency, modes[k].frequency, 0.1 * c.separation);
    EXPECT_NEAR(r.resonances[k].bandwidth, modes[k].bandwidth, 0.2);
    EXPECT_NEAR(20.0 * std::log10(r.resonances[k].amplitude / modes[k].amplitude), 0.0, 0.5);
    EXPECT_EQ(r.resonances[k].split_from, std::optional<std::size_t>(0));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosePairs,
                         ::testing::Values(PairCase{1.0, 1.0}, PairCase{2.0, 0.5}, PairCase{3.0, 1.0},
                                           PairCase{5.0, 0.5}));

// A mode the model lacks, 40 Hz from one it has, is found in the residual;
// a mode buried in the noise is pruned, unless pruning is off.
TEST(Refinement, FindsAMissingModeAndPrunesABuriedOne) {
  const double noise = 1e-3;
  // The buried mode's amplitude ratio over the whole record is about 2.
  const double buried = 2.0 * noise / std::sqrt(2.0 * rate / (2.0 * pi * 3.0));
  const std::vector<Mode> modes{{700.0, 0.2, 2.0, 0.0}, {740.0, 0.05, 1.0, 1.0}, {3100.0, buried, 3.0, 0.0}};
  const std::vector<float> x = synthetic_sound(modes, rate, std::size_t(1.5 * rate), noise, 8);
  const std::vector<Seed> seeds{{700.2, 0.2, 2.5}, {3100.0, buried, 3.0}};
  const Refinement r = refine_model(x, rate, seeds, one_job());
  ASSERT_EQ(r.resonances.size(), 2u);
  EXPECT_NEAR(r.resonances[0].frequency, 700.0, 0.01);
  EXPECT_NEAR(r.resonances[1].frequency, 740.0, 0.01);
  EXPECT_FALSE(r.resonances[1].source.has_value());
  EXPECT_FALSE(r.resonances[1].split_from.has_value());

  RefineOptions keep = one_job();
  keep.prune = false;
  keep.split = false;  // and so the given model alone
  const Refinement all = refine_model(x, rate, seeds, keep);
  ASSERT_EQ(all.resonances.size(), 2u);
  EXPECT_NEAR(all.resonances[1].frequency, 3100.0, 10.0);
}

// Wide modes the model lacks, which ring out before the analysis looks, come
// back with every mode of the sound and nothing else:
// - far from every resonance the model has, with a noise peak the model
//   reports beside it: from the spectrum just after the attack;
// - 30 Hz from a mode 30 times stronger, in whose main lobe it lies there,
//   with only a noise peak beside it (whose band is too narrow for it: the
//   band's filter skips its whole decay): from what the fitted modes leave;
// - near 0 Hz, where the band made for it reaches below 0 Hz and holds each
//   mode near it twice, at f and at -f: a weak mode the analysis's floor
//   left out is found by the residual search at its positive frequency
//   (found at -f, it was dropped as no mode of the band).
TEST(Refinement, FindsWideModesTheModelLacks) {
  struct Case {
    const char* name;
    std::vector<Mode> modes;
    std::vector<Seed> seeds;
    double seconds;
  };
  const Case cases[] = {
      {"far from the others", {{1000.0, 0.2, 1.0, 0.0}, {3300.0, 0.1, 15.0, 0.7}}, {{1000.1, 0.2, 1.2}, {3290.0, 2e-4, 0.2}}, 1.5},
      {"in a strong one's main lobe",
       {{1000.0, 0.3, 0.5, 0.2}, {1030.0, 0.01, 12.0, 1.0}},
       {{1000.02, 0.3, 0.6}, {1028.0, 2e-4, 0.6}},
       2.5},
      {"near 0 Hz",
       {{105.0, 0.075, 0.3, 0.2}, {150.0, 0.1, 15.0, 1.0}, {200.0, 0.006, 1.6, 2.5}},
       {{105.02, 0.07, 0.35}, {147.3, 2e-4, 0.6}, {200.1, 0.006, 1.8}},
       2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> x = synthetic_sound(c.modes, rate, std::size_t(c.seconds * rate), 1e-3, 21);
    const Refinement r = refine_model(x, rate, c.seeds, one_job());
    EXPECT_EQ(r.resonances.size(), c.modes.size());
    for (const Mode& m : c.modes) expect_mode(r, m);
  }
}

// A resonance decays, and a fit that grows is dropped; a tone that does not
// decay at all comes back, at a bandwidth of 0 within its deviation, and
// never a negative one.
TEST(Refinement, AnUndampedToneStaysAtBandwidthZero) {
  const Mode tone{500.0, 0.05, 0.0, 0.4};
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    const std::vector<float> x = synthetic_sound({tone}, rate, std::size_t(1.5 * rate), 1e-3, seed);
    const Refinement r = refine_model(x, rate, {{500.1, 0.05, 0.1}}, one_job());
    ASSERT_EQ(r.resonances.size(), 1u);
    const RefinedResonance& m = r.resonances[0];
    EXPECT_NEAR(m.frequency, tone.frequency, 5.0 * *m.frequency_std);
    EXPECT_GE(m.bandwidth, 0.0);
    EXPECT_LE(m.bandwidth, 3.0 * *m.bandwidth_std);
  }
}

// A component that falls to a fiftieth (four nepers) before a band's
// first sample (the widest band's filter is 3.7 ms long at 44.1 kHz) is
// known only by extrapolation: a 1200 Hz wide one is not reported, a 300 Hz
// wide one is, with its values, as a mode of 100 to 250 Hz must be.
TEST(Refinement, WhatDecaysBeforeTheBandsLookIsNoResonance) {
  const std::vector<Mode> modes{{880.0, 0.2, 1.0, 0.3}, {3000.0, 0.3, 300.0, 1.2}, {7000.0, 0.3, 1200.0, 0.4}};
  const std::vector<float> x = synthetic_sound(modes, rate, std::size_t(1.5 * rate), 1e-4, 5);
  const Refinement r = refine_model(x, rate, {{880.1, 0.2, 1.2}, {2990.0, 0.2, 250.0}}, one_job());
  ASSERT_EQ(r.resonances.size(), 2u);
  EXPECT_NEAR(r.resonances[0].frequency, 880.0, 0.01);
  const RefinedResonance& wide = r.resonances[1];
  ASSERT_TRUE(wide.frequency_std && wide.bandwidth_std);
  EXPECT_NEAR(wide.frequency, 3000.0, 5.0 * *wide.frequency_std);
  EXPECT_NEAR(wide.bandwidth, 300.0, 5.0 * *wide.bandwidth_std);
}

// --no-split adds no resonance: the wide mode far from the model's is not
// sought.
TEST(Refinement, WithoutTheSearchesNoResonanceIsAdded) {
  const std::vector<Mode> modes{{1000.0, 0.2, 1.0, 0.0}, {3300.0, 0.1, 15.0, 0.7}};
  const std::vector<float> x = synthetic_sound(modes, rate, std::size_t(1.5 * rate), 1e-3, 12);
  RefineOptions no_search = one_job();
  no_search.split = false;
  const Refinement r = refine_model(x, rate, {{1000.1, 0.2, 1.2}, {3290.0, 2e-4, 0.2}}, no_search);
  EXPECT_EQ(nearest(r, 3300.0, 5.0), nullptr);
}

// Wide modes keep their amplitude (the analysis loses up to 5 dB there),
// and a mode after leading silence keeps its frequency and bandwidth, with
// its amplitude and phase referred to the onset: the silence before it
// changes nothing.
struct LeadingSilenceCase {
  const char* name;
  Mode mode;
  std::size_t silence;  // frames before the mode starts
};

class LeadingSilence : public ::testing::TestWithParam<LeadingSilenceCase> {};

TEST_P(LeadingSilence, TheModeComesBackReferredToItsOnset) {
  const LeadingSilenceCase& c = GetParam();
  const std::vector<float> x = synthetic_sound({c.mode}, rate, std::size_t(1.5 * rate), 1e-4, 5, c.silence);
  const std::vector<Seed> seeds{{c.mode.frequency + 1.0, c.mode.amplitude * 0.6, c.mode.bandwidth * 1.4}};
  const Refinement r = refine_model(x, rate, seeds, one_job());
  ASSERT_EQ(r.resonances.size(), 1u);
  const RefinedResonance& m = r.resonances[0];
  const double t0 = double(c.silence) / rate;
  EXPECT_NEAR(m.frequency, c.mode.frequency, 5.0 * *m.frequency_std + 1e-9);
  EXPECT_NEAR(m.bandwidth, c.mode.bandwidth, 5.0 * *m.bandwidth_std + 1e-9);
  // The onset lies within a few frames of where the mode starts (its
  // first samples are below the detector's level), and the values are
  // the mode's there.
  EXPECT_NEAR(r.onset, t0, 0.002);
  EXPECT_EQ(double(r.onset_frame) / rate, r.onset);
  const double late = r.onset - t0;
  const double amplitude = c.mode.amplitude * std::exp(-pi * c.mode.bandwidth * late);
  EXPECT_NEAR(20.0 * std::log10(m.amplitude / amplitude), 0.0, 0.05);
  const double phase = c.mode.phase + 2.0 * pi * c.mode.frequency * late;
  EXPECT_NEAR(std::remainder(m.phase - phase, 2.0 * pi), 0.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, LeadingSilence,
                         ::testing::Values(LeadingSilenceCase{"wide", {1500.0, 0.3, 40.0, 0.5}, 0},
                                           LeadingSilenceCase{"very_wide", {4200.0, 0.1, 80.0, 1.5}, 0},
                                           LeadingSilenceCase{"after_silence", {880.0, 0.2, 3.0, 2.5},
                                                              std::size_t(0.3 * rate)},
                                           LeadingSilenceCase{"after_long_silence", {880.0, 0.2, 3.0, 2.5},
                                                              std::size_t(0.5 * rate)}),
                         [](const ::testing::TestParamInfo<LeadingSilenceCase>& i) { return i.param.name; });

// The refined model is the sound's: from no model, from a model of noise
// peaks and from one slightly off with a pair merged into one resonance,
// the same modes come back, each within three combined standard
// deviations, and a pair the given models show nothing of is found.
TEST(Refinement, IsTheSoundsWhateverTheModelGiven) {
  const std::vector<Mode> modes{{310.0, 0.2, 1.0, 0.3},  {997.0, 0.1, 0.8, 1.0}, {1000.0, 0.08, 1.2, 2.0},
                                {2250.0, 0.05, 3.0, 0.5}, {4100.0, 0.03, 6.0, 2.5}};
  const std::vector<float> x = synthetic_sound(modes, rate, std::size_t(2.0 * rate), 2e-3, 77);
  const std::vector<std::vector<Seed>> models{
      {},
      {{655.0, 0.001, 3.0}, {1730.0, 0.002, 1.0}, {3333.0, 0.001, 9.0}},
      {{310.3, 0.18, 1.4}, {998.6, 0.15, 3.0}, {2251.0, 0.04, 4.0}, {4098.0, 0.02, 9.0}},
  };
  std::vector<Refinement> refined;
  for (const std::vector<Seed>& seeds : models) refined.push_back(refine_model(x, rate, seeds, one_job()));
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.frequency);
    const RefinedResonance* first = nearest(refined[0], m.frequency, 0.5);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->frequency_std);
    for (std::size_t k = 1; k < refined.size(); ++k) {
      const RefinedResonance* other = nearest(refined[k], m.frequency, 0.5);
      ASSERT_NE(other, nullptr) << k;
      ASSERT_TRUE(other->frequency_std) << k;
      EXPECT_NEAR(other->frequency, first->frequency,
                  3.0 * std::hypot(*first->frequency_std, *other->frequency_std) + 1e-9)
          << k;
    }
  }
}

// A strike: a burst hundreds of hertz wide and louder than the modes at
// the onset, over two ringing modes. The model keeps the modes, and played
// from its onset it never stands above the recording in the first 25 ms
// (0.5 dB spared); what it left out as the strike is listed apart.
TEST(Refinement, TheStrikeLeavesTheModel) {
  const std::vector<Mode> modes{{523.0, 0.2, 1.0, 0.3}, {1410.0, 0.1, 2.0, 1.0}, {3000.0, 1.2, 400.0, 0.0},
                                {5200.0, 0.8, 700.0, 1.0}};
  const std::vector<float> x = synthetic_sound(modes, rate, std::size_t(1.5 * rate), 1e-4, 88);
  const Refinement r = refine_model(x, rate, {}, one_job());
  ASSERT_NE(nearest(r, 523.0, 0.1), nullptr);
  ASSERT_NE(nearest(r, 1410.0, 0.1), nullptr);
  const std::size_t onset = r.onset_frame;
  const std::size_t window = std::size_t(0.025 * rate);
  double recorded = 0.0, played = 0.0;
  for (std::size_t m = 0; m < window; ++m) {
    recorded = std::max(recorded, double(std::abs(x[onset + m])));
    double v = 0.0;
    for (const RefinedResonance& k : r.resonances) {
      const double t = double(m) / rate;
      v += 2.0 * k.amplitude * std::exp(-pi * k.bandwidth * t) * std::sin(2.0 * pi * k.frequency * t + k.phase);
    }
    played = std::max(played, std::abs(v));
  }
  EXPECT_LE(played, recorded * std::pow(10.0, 0.5 / 20.0) * (1.0 + 1e-9));
  for (const RefinedResonance& k : r.strike) EXPECT_EQ(nearest(r, k.frequency, 1e-9), nullptr);
}

// Two equal modes 0.4 Hz apart that start in opposition: the sound begins
// at the trough of their beat, and over its first 75 ms stays below a
// fifth of either alone. Both are modes, not the strike.
TEST(Refinement, APairThatStartsAtTheTroughOfItsBeatIsNoStrike) {
  const std::vector<Mode> modes{{1482.2, 0.2, 0.5, 1.0}, {1482.6, 0.2, 0.6, 1.0 + pi}};
  const std::vector<float> x = synthetic_sound(modes, rate, std::size_t(4.0 * rate), 4e-4, 31);
  const Refinement r = refine_model(x, rate, {}, one_job());
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.frequency);
    const RefinedResonance* found = nearest(r, m.frequency, 0.15);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->frequency_std);
    EXPECT_NEAR(found->frequency, m.frequency, 5.0 * *found->frequency_std);
  }
  EXPECT_TRUE(r.strike.empty());
}

// The result does not depend on the number of jobs, to the bit.
TEST(Refinement, IsTheSameWhateverTheJobs) {
  const std::vector<Mode> modes{{300.0, 0.2, 1.0, 0.0}, {450.0, 0.1, 2.0, 1.0}, {1210.0, 0.05, 4.0, 2.0},
                                {2500.0, 0.02, 8.0, 3.0}};
  const std::vector<float> x = synthetic_sound(modes, rate, std::size_t(rate), 1e-3, 9);
  const std::vector<Seed> seeds{{300.3, 0.2, 1.4}, {450.1, 0.1, 2.5}, {1209.0, 0.05, 5.0}, {2501.0, 0.02, 9.0}};
  RefineOptions many;
  many.jobs = 4;
  const Refinement a = refine_model(x, rate, seeds, one_job());
  const Refinement b = refine_model(x, rate, seeds, many);
  ASSERT_EQ(a.resonances.size(), b.resonances.size());
  for (std::size_t k = 0; k < a.resonances.size(); ++k) {
    EXPECT_EQ(a.resonances[k].frequency, b.resonances[k].frequency);
    EXPECT_EQ(a.resonances[k].amplitude, b.resonances[k].amplitude);
    EXPECT_EQ(a.resonances[k].bandwidth, b.resonances[k].bandwidth);
    EXPECT_EQ(a.resonances[k].frequency_std, b.resonances[k].frequency_std);
  }
}

// A silent sound holds none of the model: nothing is significant, nothing
// NaN. A sound shorter than a band's filter cannot be fitted there: the
// model comes back as it was, without standard deviations, and a note says
// why.
TEST(Refinement, WhatTheSoundCannotHoldOrFit) {
  const std::vector<Seed> seeds{{440.0, 0.1, 0.1}, {1000.0, 0.05, 0.1}};
  EXPECT_TRUE(refine_model(std::vector<float>(std::size_t(rate), 0.0f), rate, seeds, one_job()).resonances.empty());

  // The given model's seeds alone (the sound's own would replace them).
  RefineOptions given_only = one_job();
  given_only.sound_seeds = 0;
  const std::vector<float> x = synthetic_sound({{440.0, 0.1, 0.1, 0.0}, {1000.0, 0.05, 0.1, 0.0}}, rate, 3000, 1e-4, 3);
  const Refinement r = refine_model(x, rate, seeds, given_only);
  ASSERT_EQ(r.resonances.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(r.resonances[k].frequency, seeds[k].frequency);
    // The seed's amplitude (at the first frame), at the onset.
    EXPECT_DOUBLE_EQ(r.resonances[k].amplitude, seeds[k].amplitude * std::exp(-pi * seeds[k].bandwidth * r.onset));
    EXPECT_EQ(r.resonances[k].bandwidth, seeds[k].bandwidth);
    EXPECT_FALSE(r.resonances[k].frequency_std.has_value());
  }
  ASSERT_FALSE(r.notes.empty());
  EXPECT_NE(r.notes[0].find("kept as they were"), std::string::npos) << r.notes[0];
}

}  // namespace
}  // namespace ondrel::refine
