// The seeds found in the sound alone, judged by physics: generated sounds of
// known decaying modes must give one seed per mode, within a few Cramer-Rao
// deviations of the whole record (or a tenth of its bandwidth), close pairs
// two seeds, and noise alone, a noise-free sound's side lobes, silence, DC,
// a click or a sound too short for any frame no seed that is not a mode.
#include "refine/sound_seeds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "refine/noise_floor.hpp"
#include "refine/onset.hpp"
#include "tests/refine/synthetic_sound.hpp"

namespace ondrel::refine {
namespace {

using testing_support::Bound;
using testing_support::Mode;
using testing_support::synthetic_sound;
using testing_support::whole_record_bound;

constexpr double pi = std::numbers::pi;

template <typename Row>
std::string row_name(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

struct Found {
  std::vector<Seed> seeds;
  double decay_start = 0.0;  // s
};

// As the refinement finds them: the sound's floor, its onset, its seeds.
Found seeds_of(const std::vector<float>& x, double rate, std::size_t max_seeds = 400) {
  const NoiseFloor floor = estimate_noise_floor(x, rate);
  const Onset onset = find_onset(x, rate, floor.median_variance());
  return {seeds_from_sound(x, rate, onset, floor, max_seeds), double(onset.decay_start) / rate};
}

void expect_finite(const std::vector<Seed>& seeds) {
  for (const Seed& s : seeds) {
    EXPECT_TRUE(std::isfinite(s.frequency) && std::isfinite(s.bandwidth) && std::isfinite(s.amplitude));
    EXPECT_GE(s.bandwidth, 0.0);
    EXPECT_GT(s.amplitude, 0.0);
  }
}

const Seed* nearest(const std::vector<Seed>& seeds, double f) {
  const Seed* best = nullptr;
  for (const Seed& s : seeds) {
    if (best == nullptr || std::abs(s.frequency - f) < std::abs(best->frequency - f)) best = &s;
  }
  return best;
}

// Seeds near no mode: farther than the larger of 1 Hz and two bandwidths.
std::vector<Seed> strays(const std::vector<Seed>& seeds, const std::vector<Mode>& modes) {
  std::vector<Seed> out;
  for (const Seed& s : seeds) {
    const bool near = std::any_of(modes.begin(), modes.end(), [&](const Mode& m) {
      return std::abs(s.frequency - m.frequency) <= std::max(1.0, 2.0 * m.bandwidth);
    });
    if (!near) out.push_back(s);
  }
  return out;
}

// A mode is seeded when a seed lies within six of its Cramer-Rao deviations
// or a tenth of its bandwidth in frequency and in bandwidth, and its
// amplitude within six deviations or 1.5 dB (the peak bin alone measures a
// wide mode's, less finely than the whole record could). The amplitudes are compared at the
// decay's start t (s), each with its own bandwidth: the seed's is referred to
// the sound's frame 0 (its value at t times exp(pi bw t)), the mode's to its
// own start (at start s).
void expect_seeded(const Found& found, const Mode& m, const Bound& b, double start) {
  SCOPED_TRACE(m.frequency);
  const Seed* s = nearest(found.seeds, m.frequency);
  ASSERT_NE(s, nullptr);
  EXPECT_NEAR(s->frequency, m.frequency, std::max(6.0 * b.frequency, 0.1 * m.bandwidth));
  EXPECT_NEAR(s->bandwidth, m.bandwidth, std::max(6.0 * b.bandwidth, 0.1 * m.bandwidth));
  const double t = found.decay_start;
  const double mode_at_t = m.amplitude * std::exp(-pi * m.bandwidth * (t - start));
  const double seed_at_t = s->amplitude * std::exp(-pi * s->bandwidth * t);
  const double deviation_db = 20.0 * std::log10(1.0 + 6.0 * b.amplitude / m.amplitude);
  EXPECT_NEAR(20.0 * std::log10(seed_at_t / mode_at_t), 0.0, std::max(deviation_db, 1.5));
}

struct SingleCase {
  const char* name;
  double rate, frequency, bandwidth, snr_db;  // snr: 20 log10(2 a / noise sd)
};

class SeedsOfOneMode : public ::testing::TestWithParam<SingleCase> {};

// 2 s of the mode after 0.1 s of silence, so that frame 0 is not the
// mode's start and the amplitude's reference shows.
TEST_P(SeedsOfOneMode, OneSeedAtTheMode) {
  const SingleCase& c = GetParam();
  const Mode mode{c.frequency, 0.5, c.bandwidth, 0.7};
  const double noise = std::pow(10.0, -c.snr_db / 20.0);
  const std::size_t frames = std::size_t(2.0 * c.rate), silence = std::size_t(0.1 * c.rate);
  const Found found = seeds_of(synthetic_sound({mode}, c.rate, frames + silence, noise, 11, silence), c.rate);
  expect_finite(found.seeds);
  EXPECT_TRUE(strays(found.seeds, {mode}).empty());
  EXPECT_EQ(found.seeds.size(), 1u);
  expect_seeded(found, mode, whole_record_bound(mode, c.rate, frames, noise), double(silence) / c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    AcrossFrequencyBandwidthAndSnr, SeedsOfOneMode,
    ::testing::Values(SingleCase{"f100_bw0p5_snr20", 44100.0, 100.0, 0.5, 20.0},
                      SingleCase{"f440_bw2_snr40", 44100.0, 440.0, 2.0, 40.0},
                      SingleCase{"f1000_bw0p5_snr60", 44100.0, 1000.0, 0.5, 60.0},
                      SingleCase{"f3000_bw20_snr30", 44100.0, 3000.0, 20.0, 30.0},
                      SingleCase{"f5000_bw250_snr30", 44100.0, 5000.0, 250.0, 30.0},
                      SingleCase{"f9000_bw100_snr60", 44100.0, 9000.0, 100.0, 60.0},
                      SingleCase{"f15000_bw100_snr20", 44100.0, 15000.0, 100.0, 20.0},
                      SingleCase{"f15000_bw0p5_snr40", 44100.0, 15000.0, 0.5, 40.0},
                      SingleCase{"rate8k_f1000_bw5_snr40", 8000.0, 1000.0, 5.0, 40.0},
                      SingleCase{"rate8k_f3500_bw50_snr30", 8000.0, 3500.0, 50.0, 30.0},
                      SingleCase{"rate96k_f1000_bw1_snr40", 96000.0, 1000.0, 1.0, 40.0},
                      SingleCase{"rate96k_f30000_bw150_snr40", 96000.0, 30000.0, 150.0, 40.0},
                      SingleCase{"rate384k_f2000_bw3_snr40", 384000.0, 2000.0, 3.0, 40.0}),
    row_name<SingleCase>);

struct PairCase {
  const char* name;
  double frequency, spacing, ratio, bandwidth_a, bandwidth_b;  // Hz; ratio: a's amplitude over b's
};

class SeedsOfClosePair : public ::testing::TestWithParam<PairCase> {};

// 2 s at 40 dB (the stronger mode's SNR), no silence: two distinct seeds,
// each within a third of the spacing of its mode, and nothing else.
TEST_P(SeedsOfClosePair, BothSeeded) {
  const PairCase& c = GetParam();
  constexpr double rate = 44100.0;
  const std::vector<Mode> pair{{c.frequency, 0.5, c.bandwidth_a, 0.4},
                               {c.frequency + c.spacing, 0.5 / c.ratio, c.bandwidth_b, 2.1}};
  const Found found = seeds_of(synthetic_sound(pair, rate, std::size_t(2.0 * rate), 0.01, 23), rate);
  expect_finite(found.seeds);
  EXPECT_TRUE(strays(found.seeds, pair).empty());
  ASSERT_EQ(found.seeds.size(), 2u);
  for (const Mode& m : pair) {
    SCOPED_TRACE(m.frequency);
    const Seed* s = nearest(found.seeds, m.frequency);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->frequency, m.frequency, c.spacing / 3.0);
    EXPECT_NEAR(s->bandwidth, m.bandwidth, 0.5 * m.bandwidth);
  }
  EXPECT_NE(nearest(found.seeds, pair[0].frequency), nearest(found.seeds, pair[1].frequency));
}

INSTANTIATE_TEST_SUITE_P(OneToFiveHzApart, SeedsOfClosePair,
                         ::testing::Values(PairCase{"at1k_1Hz_equal", 1000.0, 1.0, 1.0, 0.5, 2.0},
                                           PairCase{"at1k_2Hz_10to1", 1000.0, 2.0, 10.0, 1.0, 1.0},
                                           PairCase{"at1k_5Hz_3to1", 1000.0, 5.0, 3.0, 2.0, 0.5},
                                           PairCase{"at300_3Hz_equal", 300.0, 3.0, 1.0, 1.0, 1.0},
                                           PairCase{"at6k_1p5Hz_5to1", 6000.0, 1.5, 5.0, 0.5, 1.5}),
                         row_name<PairCase>);

// n modes spread over the spectrum (spread_modes), the same for one draw.
std::vector<Mode> many_modes(std::size_t n, std::uint32_t draw) {
  std::mt19937 g(draw);
  return testing_support::spread_modes(g, n);
}

struct ManyCase {
  const char* name;
  std::size_t modes;
  double snr_db;        // of the loudest mode
  std::size_t missed;   // at most: wide weak modes in a stronger one's main lobe at every resolution
};

class SeedsOfManyModes : public ::testing::TestWithParam<ManyCase> {};

TEST_P(SeedsOfManyModes, EveryModeSeededAndNoStrays) {
  const ManyCase& c = GetParam();
  constexpr double rate = 44100.0;
  const std::size_t frames = std::size_t(2.0 * rate);
  const double noise = std::pow(10.0, -c.snr_db / 20.0);
  const std::vector<Mode> modes = many_modes(c.modes, 640);
  const Found found = seeds_of(synthetic_sound(modes, rate, frames, noise, 7000), rate);
  expect_finite(found.seeds);
  EXPECT_TRUE(strays(found.seeds, modes).empty());
  std::size_t missed = 0;
  for (const Mode& m : modes) {
    const Bound b = whole_record_bound(m, rate, frames, noise);
    const Seed* s = nearest(found.seeds, m.frequency);
    const bool seeded = s != nullptr &&
                        std::abs(s->frequency - m.frequency) <= std::max(6.0 * b.frequency, 0.1 * m.bandwidth) &&
                        std::abs(s->bandwidth - m.bandwidth) <= std::max(6.0 * b.bandwidth, 0.1 * m.bandwidth);
    missed += !seeded;
  }
  EXPECT_LE(missed, c.missed);
}

INSTANTIATE_TEST_SUITE_P(Sounds, SeedsOfManyModes,
                         ::testing::Values(ManyCase{"five_at_40dB", 5, 40.0, 0},
                                           ManyCase{"forty_at_60dB", 40, 60.0, 2},
                                           ManyCase{"forty_at_40dB", 40, 40.0, 4}),
                         row_name<ManyCase>);

// A noise-free float sound: its window side lobes and rounding give no seed
// that is not a mode, or one at least 60 dB below the strongest mode (both
// at the decay's start).
TEST(SoundSeeds, NoiseFreeSoundGivesOnlyItsModes) {
  constexpr double rate = 44100.0;
  const std::vector<Mode> modes = many_modes(20, 31);
  const Found found = seeds_of(synthetic_sound(modes, rate, 88200, 0.0, 1), rate);
  expect_finite(found.seeds);
  double strongest = 0.0;
  for (const Mode& m : modes) {
    strongest = std::max(strongest, m.amplitude * std::exp(-pi * m.bandwidth * found.decay_start));
  }
  for (const Seed& s : strays(found.seeds, modes)) {
    const double at_start = s.amplitude * std::exp(-pi * s.bandwidth * found.decay_start);
    EXPECT_LT(at_start, 1e-3 * strongest) << s.frequency << " Hz";
  }
  for (const Mode& m : modes) EXPECT_NE(nearest(found.seeds, m.frequency), nullptr);
}

// The strongest at the decay's start first; max_seeds keeps the first.
TEST(SoundSeeds, StrongestFirstUpToMaxSeeds) {
  constexpr double rate = 44100.0;
  const std::vector<Mode> modes{{300.0, 0.05, 1.0, 0.0}, {700.0, 0.4, 2.0, 1.0}, {1300.0, 0.1, 1.0, 2.0},
                                {2900.0, 0.2, 3.0, 3.0}, {4100.0, 0.02, 1.0, 4.0}};
  const std::vector<float> x = synthetic_sound(modes, rate, std::size_t(2.0 * rate), 1e-3, 5);
  const Found all = seeds_of(x, rate);
  ASSERT_EQ(all.seeds.size(), 5u);
  const Found three = seeds_of(x, rate, 3);
  ASSERT_EQ(three.seeds.size(), 3u);
  const double expected[] = {700.0, 2900.0, 1300.0};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(three.seeds[i].frequency, expected[i], 0.1);
    EXPECT_NEAR(all.seeds[i].frequency, expected[i], 0.1);
  }
}

struct NothingCase {
  const char* name;
  double rate;
  std::vector<float> (*sound)(double rate);
  std::size_t most;  // seeds allowed
};

std::vector<float> white_noise(double rate) { return synthetic_sound({}, rate, std::size_t(2.0 * rate), 0.01, 17); }
std::vector<float> silence(double rate) { return std::vector<float>(std::size_t(rate), 0.0f); }
std::vector<float> dc(double rate) {
  std::vector<float> x = synthetic_sound({}, rate, std::size_t(rate), 1e-4, 3);
  for (float& v : x) v += 0.5f;
  return x;
}
std::vector<float> click(double rate) {
  std::vector<float> x = synthetic_sound({}, rate, std::size_t(rate), 1e-4, 4);
  x[std::size_t(0.3 * rate)] += 1.0f;
  return x;
}
std::vector<float> shorter_than_a_frame(double rate) {
  return synthetic_sound({{1000.0, 0.5, 5.0, 0.0}}, rate, 60, 1e-4, 5);
}
std::vector<float> not_a_number(double rate) {
  std::vector<float> x = synthetic_sound({{1000.0, 0.5, 5.0, 0.0}}, rate, std::size_t(rate), 1e-3, 6);
  x[std::size_t(0.2 * rate)] = std::numeric_limits<float>::quiet_NaN();
  return x;
}
// A 250 Hz-wide mode 3 s into the sound: its amplitude at frame 0 would be
// exp(pi 250 3) times its own, which no double holds.
std::vector<float> wide_mode_late(double rate) {
  return synthetic_sound({{2000.0, 0.5, 250.0, 0.0}}, rate, std::size_t(4.0 * rate), 1e-4, 7, std::size_t(3.0 * rate));
}

class SeedsOfNothing : public ::testing::TestWithParam<NothingCase> {};

TEST_P(SeedsOfNothing, FewOrNoSeedsAllFinite) {
  const NothingCase& c = GetParam();
  const Found found = seeds_of(c.sound(c.rate), c.rate);
  expect_finite(found.seeds);
  EXPECT_LE(found.seeds.size(), c.most);
}

INSTANTIATE_TEST_SUITE_P(Sounds, SeedsOfNothing,
                         ::testing::Values(NothingCase{"noise_8k", 8000.0, white_noise, 0},
                                           NothingCase{"noise_44k", 44100.0, white_noise, 0},
                                           NothingCase{"noise_96k", 96000.0, white_noise, 0},
                                           NothingCase{"silence", 44100.0, silence, 0},
                                           NothingCase{"dc", 44100.0, dc, 0},
                                           NothingCase{"click", 44100.0, click, 2},
                                           NothingCase{"shorter_than_a_frame", 44100.0, shorter_than_a_frame, 0},
                                           NothingCase{"not_a_number", 44100.0, not_a_number, 1},
                                           NothingCase{"wide_mode_late", 44100.0, wide_mode_late, 0}),
                         row_name<NothingCase>);

TEST(SoundSeeds, NoSeedsAskedOrNoRateGivesNone) {
  constexpr double rate = 44100.0;
  const std::vector<float> x = synthetic_sound({{1000.0, 0.5, 2.0, 0.0}}, rate, 88200, 1e-3, 9);
  const NoiseFloor floor = estimate_noise_floor(x, rate);
  const Onset onset = find_onset(x, rate, floor.median_variance());
  EXPECT_TRUE(seeds_from_sound(x, rate, onset, floor, 0).empty());
  EXPECT_TRUE(seeds_from_sound(x, 0.0, onset, floor, 10).empty());
  EXPECT_TRUE(seeds_from_sound(x, std::nan(""), onset, floor, 10).empty());
  EXPECT_TRUE(seeds_from_sound(x, rate, Onset{x.size(), x.size()}, floor, 10).empty());
  EXPECT_TRUE(seeds_from_sound({}, rate, Onset{}, NoiseFloor{}, 10).empty());
  // An empty floor is a noise-free sound's: the mode is still seeded.
  const std::vector<Seed> seeds = seeds_from_sound(x, rate, onset, NoiseFloor{}, 10);
  ASSERT_FALSE(seeds.empty());
  EXPECT_NEAR(seeds.front().frequency, 1000.0, 0.05);
}

}  // namespace
}  // namespace ondrel::refine
