// An hour of one slowly decaying voice, rendered block by block on threads as
// the programs render it: with the re-anchoring at every block start, its
// last blocks stay within -120 dB (energy of the difference over the
// formula's) of 2 a exp(-pi bw t) sin(2 pi f t + phase) evaluated in long
// double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "synthesis/block_rendering.hpp"

namespace {

using ondrel::synthesis::block_frames;
using ondrel::synthesis::ModelResonance;

struct LongCase {
  const char* name;
  double rate;  // Hz
  ModelResonance resonance;
  double phase;  // rad
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class AnHourLong : public testing::TestWithParam<LongCase> {};

TEST_P(AnHourLong, TheLastBlocksFollowTheFormula) {
  const LongCase& c = GetParam();
  const ondrel::synthesis::RenderPlan plan = ondrel::synthesis::plan_rendering({c.resonance}, c.rate, {c.phase});
  const std::int64_t frames = ondrel::synthesis::frame_count(3600.0, c.rate);
  // The last three blocks, the last of them short.
  const std::int64_t block = std::int64_t(block_frames);
  const std::int64_t first_kept = (frames / block - 2) * block;
  std::vector<double> kept;
  ondrel::synthesis::render_blocks(
      plan, frames, 4,
      [&](std::int64_t first, std::span<const double> samples) {
        if (first >= first_kept) kept.insert(kept.end(), samples.begin(), samples.end());
      },
      [](double) {});
  ASSERT_EQ(std::int64_t(kept.size()), frames - first_kept);

  const long double pi = std::numbers::pi_v<long double>;
  long double difference = 0.0L, energy = 0.0L;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const long double t = (long double)(first_kept + std::int64_t(k)) / (long double)c.rate;
    const long double exact = 2.0L * c.resonance.amplitude * std::exp(-pi * c.resonance.bandwidth * t) *
                              std::sin(2.0L * pi * c.resonance.frequency * t + (long double)c.phase);
    difference += ((long double)kept[k] - exact) * ((long double)kept[k] - exact);
    energy += exact * exact;
  }
  const double db = double(10.0L * std::log10(difference / energy));
  RecordProperty("difference_dB", std::to_string(db));
  EXPECT_LT(db, -120.0);

  // One call for those blocks alone gives the same bits.
  std::vector<double> alone(kept.size());
  ondrel::synthesis::render_frames(plan, first_kept, alone);
  EXPECT_EQ(std::memcmp(alone.data(), kept.data(), kept.size() * sizeof(double)), 0);
}

// High frequencies make the largest phase arguments; bandwidths of a few
// ten-thousandths of a hertz leave 8 to 17 dB of the voice after an hour.
INSTANTIATE_TEST_SUITE_P(Synthesis, AnHourLong,
                         testing::Values(LongCase{"bell_partial", 44100.0, {3520.37, 0.25, 0.0005}, 1.0},
                                         LongCase{"near_nyquist", 48000.0, {23456.789, 0.125, 0.0002}, 2.5},
                                         LongCase{"low_undamped", 44100.0, {27.5, 0.5, 0.0}, 0.3}),
                         [](const testing::TestParamInfo<LongCase>& info) { return std::string(info.param.name); });

}  // namespace
