// A rendering that starts its voices at the model's onset: exactly silent
// before it, the formula 2 a exp(-pi bw t) sin(2 pi f t + phase) with t
// counted from it after, however the rendering is cut; and the model's
// samples in memory as render plays them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "models/model_file.hpp"
#include "synthesis/block_rendering.hpp"
#include "synthesis/levels.hpp"
#include "synthesis/model_samples.hpp"
#include "synthesis/phases.hpp"
#include "synthesis/synthesis.hpp"

namespace {

using ondrel::models::ModelResonance;
using ondrel::synthesis::block_frames;
using ondrel::synthesis::onset_frame_at;
using ondrel::synthesis::plan_rendering;
using ondrel::synthesis::render_frames;
using ondrel::synthesis::RenderPlan;

const std::vector<ModelResonance> bell{{440.0, 0.2, 3.0}, {1234.5, 0.1, 12.0}, {5000.0, 0.05, 40.0}};
const std::vector<double> bell_phases{0.3, 2.0, -1.0};

// The model's formula at frame n of a rendering whose onset is frame onset.
long double formula(const std::vector<ModelResonance>& model, const std::vector<double>& phases, double rate,
                    std::int64_t onset, std::int64_t n) {
  if (n < onset) return 0.0L;
  const long double pi = std::numbers::pi_v<long double>;
  const long double t = (long double)(n - onset) / (long double)rate;
  long double sum = 0.0L;
  for (std::size_t i = 0; i < model.size(); ++i) {
    const ModelResonance& r = model[i];
    sum += 2.0L * r.amplitude * std::exp(-pi * r.bandwidth * t) *
           std::sin(2.0L * pi * r.frequency * t + (long double)phases[i]);
  }
  return sum;
}

struct OnsetCase {
  const char* name;
  std::int64_t onset;  // frame
  std::int64_t frames;
};

void PrintTo(const OnsetCase& c, std::ostream* os) { *os << c.name; }

class Onset : public ::testing::TestWithParam<OnsetCase> {};

// Silent to the bit before the onset, and the formula from it on, to the
// double rendering's 1e-11 of the amplitudes.
TEST_P(Onset, SilenceThenTheFormulaFromTheOnset) {
  const OnsetCase& c = GetParam();
  RenderPlan plan = plan_rendering(bell, 44100.0, bell_phases);
  plan.onset_frame = c.onset;
  std::vector<double> out(std::size_t(c.frames), 1.0);
  render_frames(plan, 0, out);
  double worst = 0.0;
  for (std::int64_t n = 0; n < c.frames; ++n) {
    const double x = out[std::size_t(n)];
    if (n < c.onset) {
      ASSERT_EQ(x, 0.0) << "frame " << n;
      ASSERT_FALSE(std::signbit(x)) << "frame " << n;
    } else {
      worst = std::max(worst, double(std::abs((long double)x - formula(bell, bell_phases, 44100.0, c.onset, n))));
    }
  }
  EXPECT_LT(worst, 1e-11 * 0.7);
  // At the onset itself every voice starts at its phase: 2 a sin(phase).
  if (c.onset < c.frames) {
    double first = 0.0;
    for (std::size_t i = 0; i < bell.size(); ++i) first += 2.0 * bell[i].amplitude * std::sin(bell_phases[i]);
    EXPECT_NEAR(out[std::size_t(c.onset)], first, 1e-15);
  }
}

// Blocks rendered on threads, or calls cut anywhere, give the one call's
// samples bit for bit: the anchors sit on block multiples and the onset.
TEST_P(Onset, TheSameSamplesHoweverTheRenderingIsCut) {
  const OnsetCase& c = GetParam();
  RenderPlan plan = plan_rendering(bell, 44100.0, bell_phases);
  plan.onset_frame = c.onset;
  std::vector<double> whole(std::size_t(c.frames));
  render_frames(plan, 0, whole);
  std::vector<double> blocks(whole.size(), -1.0);
  ondrel::synthesis::render_blocks(
      plan, c.frames, 4,
      [&](std::int64_t first, std::span<const double> part) { std::copy(part.begin(), part.end(), blocks.begin() + first); },
      [](double) {});
  EXPECT_EQ(blocks, whole);
  // A call that starts on a block multiple, before, at or after the onset.
  for (std::int64_t first = 0; first < c.frames; first += std::int64_t(block_frames)) {
    std::vector<double> part(std::size_t(c.frames - first));
    render_frames(plan, first, part);
    ASSERT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + first)) << "from frame " << first;
  }
  // The peak the level rule sees is the peak of these samples.
  double peak = 0.0;
  for (const double x : whole) peak = std::max(peak, std::abs(x));
  EXPECT_EQ(ondrel::synthesis::rendering_peak(plan, c.frames, [](double) {}), peak);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Onset,
    ::testing::Values(OnsetCase{"AtTheFirstFrame", 0, 3 * 4096 + 17}, OnsetCase{"OneFrameIn", 1, 3 * 4096 + 17},
                      OnsetCase{"JustBeforeABlock", 4095, 3 * 4096 + 17},
                      OnsetCase{"OnABlockStart", 4096, 3 * 4096 + 17},
                      OnsetCase{"JustAfterABlock", 4097, 3 * 4096 + 17},
                      OnsetCase{"HalfASecond", 22050, 44100}, OnsetCase{"AtTheLastFrame", 44099, 44100},
                      OnsetCase{"AtTheEnd", 44100, 44100}),
    [](const auto& info) { return std::string(info.param.name); });

struct FrameCase {
  const char* name;
  double onset_s;
  double rate;
  std::int64_t frames;
  std::int64_t expected;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class OnsetFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(OnsetFrame, IsTheOnsetTimesTheRateRoundedWithinTheRendering) {
  const FrameCase& c = GetParam();
  EXPECT_EQ(onset_frame_at(c.onset_s, c.rate, c.frames), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnsetFrame,
    ::testing::Values(FrameCase{"None", 0.0, 44100.0, 1000, 0}, FrameCase{"HalfASecond", 0.5, 44100.0, 88200, 22050},
                      FrameCase{"RoundedDown", 0.4 / 44100.0, 44100.0, 10, 0},
                      FrameCase{"RoundedUp", 1.6 / 44100.0, 44100.0, 10, 2},
                      FrameCase{"AtAnotherRate", 0.5, 48000.0, 96000, 24000},
                      FrameCase{"BeyondTheEnd", 3.0, 44100.0, 88200, 88200},
                      FrameCase{"FarBeyondAnyRendering", 1e300, 768000.0, 100, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OnsetDuration, TheDefaultLengthSoundsTheDecayAfterTheOnset) {
  const RenderPlan plan = plan_rendering({{440.0, 0.1, 2.0}}, 44100.0, {0.0});
  const double decay = ondrel::synthesis::default_duration(plan);
  EXPECT_NEAR(decay, std::log(1000.0) / (std::numbers::pi * 2.0), 1e-12);
  EXPECT_EQ(ondrel::synthesis::default_duration(plan, 0.0), decay);
  EXPECT_EQ(ondrel::synthesis::default_duration(plan, 0.5), 0.5 + decay);
  EXPECT_EQ(ondrel::synthesis::default_duration(plan, 1e300), 3600.0);
}

// A JSON model of version 2: its phases at its onset, its samples in memory
// as render plays them, and the same phases render would choose.
TEST(ModelSamples, AreTheModelsFormulaFromItsOnset) {
  ondrel::models::JsonModel json;
  json.onset_s = 0.25;
  for (std::size_t i = 0; i < bell.size(); ++i) {
    json.resonances.push_back(ondrel::models::json_resonance(bell[i].frequency, bell[i].amplitude, bell[i].bandwidth));
    json.resonances.back().phase_rad = bell_phases[i];
  }
  const ondrel::models::ModelFile model =
      ondrel::models::parse_model_file(ondrel::models::write_json_model(json), "m.json");
  const double rate = 48000.0;
  const std::size_t frames = 30000;
  const std::vector<double> samples =
      ondrel::synthesis::render_model_samples(model, rate, frames, ondrel::synthesis::PhaseMode::model, 1);
  ASSERT_EQ(samples.size(), frames);
  double worst = 0.0;
  for (std::size_t n = 0; n < frames; ++n) {
    if (n < 12000) {
      ASSERT_EQ(samples[n], 0.0) << n;
    }
    worst = std::max(worst, double(std::abs((long double)samples[n] - formula(bell, bell_phases, rate, 12000, std::int64_t(n)))));
  }
  EXPECT_LT(worst, 1e-11);

  // Random phases are those starting_phases draws for the seed; a mode
  // above Nyquist is left out, as render leaves it out.
  const std::vector<double> drawn = ondrel::synthesis::starting_phases(ondrel::synthesis::PhaseMode::random, 7, 3);
  const std::vector<double> random_phases =
      ondrel::synthesis::render_model_samples(model, rate, frames, ondrel::synthesis::PhaseMode::random, 7, 1);
  RenderPlan plan = plan_rendering(model.resonances, rate, drawn);
  plan.onset_frame = 12000;
  std::vector<double> expected(frames);
  render_frames(plan, 0, expected);
  EXPECT_EQ(random_phases, expected);
  EXPECT_EQ(ondrel::synthesis::render_model_samples(model, 8000.0, 100, ondrel::synthesis::PhaseMode::zero, 1).size(),
            100u);
}

TEST(ModelSamples, RefuseAModelTheSynthesisCannotKeepFinite) {
  ondrel::models::ModelFile model;
  model.resonances = {{440.0, std::numeric_limits<double>::max(), 1.0}};
  try {
    ondrel::synthesis::render_model_samples(model, 44100.0, 10, ondrel::synthesis::PhaseMode::zero, 1);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("'the model': resonance 0 has an amplitude of ")) << e.what();
  }
}

}  // namespace
