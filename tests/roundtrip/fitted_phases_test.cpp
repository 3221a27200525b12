// A fitted model played back with its own phases is the sound it was fitted
// to: a sound of known decaying modes in white noise is refined (the
// analysis in process, then the fit), the JSON model rendered by
// ondrel-render with its fitted phases (the default for such a model) at
// the model's rate and length, and the difference from the sound, sample by
// sample, must be the noise: its RMS within 1 dB of the noise's. With zero
// or random phases the same model leaves the modes themselves in the
// difference.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "models/model_file.hpp"
#include "models/model_json.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::test::Mode;
using ondrel::test::TempDir;

constexpr double sample_rate = 44100.0;
constexpr double noise_sd = 1e-3;  // -60 dB re full scale

int run(const TempDir& dir, const std::string& program, const std::vector<std::string>& args) {
  std::string command = "'" + program + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >'" + dir.file("stdout.txt") + "' 2>'" + dir.file("stderr.txt") + "'";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The RMS of a - b from frame first on.
double rms_difference(const std::vector<float>& a, const std::vector<float>& b, std::size_t first) {
  double sum = 0.0;
  for (std::size_t n = first; n < a.size(); ++n) {
    const double d = double(a[n]) - double(b[n]);
    sum += d * d;
  }
  return std::sqrt(sum / double(a.size() - first));
}

TEST(FittedPhases, RenderingTheRefinedModelLeavesOnlyTheNoise) {
  TempDir dir;
  // Well separated modes and a pair 4 Hz apart that beats, each mode
  // starting at its own phase.
  const std::vector<Mode> modes{{220.0, 0.30, 2.0, 0.7},
                                {587.3, 0.20, 3.0, 2.1},
                                {764.0, 0.10, 0.8, 0.3},
                                {768.0, 0.12, 0.9, 2.5},
                                {1031.0, 0.15, 5.0, -1.2},
                                {2500.0, 0.10, 8.0, 3.0}};
  const std::int64_t frames = 2 * std::int64_t(sample_rate);
  const std::vector<float> sound = ondrel::test::decaying_modes(modes, sample_rate, frames, noise_sd, 7);
  ondrel::test::write_sound(dir.file("modes.wav"), sound, int(sample_rate));

  ASSERT_EQ(run(dir, ONDREL_BINARY_DIR "/refine/ondrel-refine",
                {"-q", "-S", dir.file("modes.wav"), "-P", ONDREL_SOURCE_DIR "/examples/bell.preset", "-O", "j",
                 dir.file("fit")}),
            0)
      << ondrel::test::read_file(dir.file("stderr.txt"));
  ASSERT_EQ(run(dir, ONDREL_BINARY_DIR "/render/ondrel-render",
                {"-q", "--normalize", "never", dir.file("fit.json"), dir.file("fitted.wav")}),
            0)
      << ondrel::test::read_file(dir.file("stderr.txt"));
  ASSERT_EQ(run(dir, ONDREL_BINARY_DIR "/render/ondrel-render",
                {"-q", "--normalize", "never", "--phase", "zero", dir.file("fit.json"), dir.file("zero.wav")}),
            0);

  const ondrel::test::Sound fitted = ondrel::test::read_sound(dir.file("fitted.wav"));
  ASSERT_EQ(fitted.sample_rate, int(sample_rate));
  ASSERT_EQ(fitted.samples.size(), sound.size());  // the model's own length
  const double onset_s = ondrel::models::read_model_file(dir.file("fit.json")).onset_s;
  EXPECT_LT(onset_s, 0.05);  // the end of the attack
  const std::size_t onset = std::size_t(std::llround(onset_s * sample_rate));
  for (std::size_t n = 0; n < onset; ++n) ASSERT_EQ(fitted.samples[n], 0.0f) << n;
  const double residual_db = 20.0 * std::log10(rms_difference(sound, fitted.samples, onset) / noise_sd);
  std::cout << "residual of the fitted phases: " << residual_db << " dB re the noise\n";
  EXPECT_LT(std::abs(residual_db), 1.0);
  const double zero_db =
      20.0 * std::log10(rms_difference(sound, ondrel::test::read_sound(dir.file("zero.wav")).samples, onset) / noise_sd);
  EXPECT_GT(zero_db, 20.0) << "zero phases should leave the modes in the difference";
}

// A model played and refined again is the model: noise-free, rendered by
// ondrel-render in float, refined from the sound alone, it comes back with
// every mode within three of its standard deviations (its values referred
// to the refinement's onset, a few milliseconds in) and nothing added.
TEST(FittedPhases, ARenderedModelRefinesBackToItself) {
  TempDir dir;
  const struct {
    double f, a, bw, phase;
  } modes[] = {{330.0, 0.2, 1.0, 0.5}, {612.5, 0.1, 2.0, 1.5}, {1210.0, 0.08, 4.0, 2.5}, {2503.0, 0.05, 6.0, 0.2},
               {4100.0, 0.03, 3.0, 1.0}};
  ondrel::models::JsonModel model;
  model.sound = ondrel::models::JsonSound{std::nullopt, sample_rate, std::int64_t(2 * sample_rate)};
  for (const auto& m : modes) {
    ondrel::models::JsonResonance r = ondrel::models::json_resonance(m.f, m.a, m.bw);
    r.phase_rad = m.phase;
    model.resonances.push_back(r);
  }
  ondrel::test::write_file(dir.file("m.json"), ondrel::models::write_json_model(model));
  ASSERT_EQ(run(dir, ONDREL_BINARY_DIR "/render/ondrel-render",
                {"-q", "--phase", "model", "--normalize", "never", dir.file("m.json"), dir.file("m.wav")}),
            0)
      << ondrel::test::read_file(dir.file("stderr.txt"));
  ASSERT_EQ(run(dir, ONDREL_BINARY_DIR "/refine/ondrel-refine", {"-q", "-S", dir.file("m.wav"), "-O", "j", dir.file("back")}),
            0)
      << ondrel::test::read_file(dir.file("stderr.txt"));
  const ondrel::models::ModelFile back = ondrel::models::read_model_file(dir.file("back.json"));
  ASSERT_TRUE(back.json);
  ASSERT_EQ(back.json->resonances.size(), std::size(modes));
  const double t = back.onset_s;
  EXPECT_LT(t, 0.01);
  for (std::size_t k = 0; k < std::size(modes); ++k) {
    const ondrel::models::JsonResonance& r = back.json->resonances[k];
    ASSERT_TRUE(r.frequency_std_hz && r.amplitude_std && r.bandwidth_std_hz && r.phase_rad);
    const double pi = 3.14159265358979323846;
    const double amplitude = modes[k].a * std::exp(-pi * modes[k].bw * t);
    const double phase = modes[k].phase + 2.0 * pi * modes[k].f * t;
    // The file's rounding to float is the only noise: a floor of 1e-9 on
    // each deviation keeps the comparison about the model, not the bits.
    EXPECT_NEAR(r.frequency_hz, modes[k].f, 3.0 * *r.frequency_std_hz + 1e-6) << k;
    EXPECT_NEAR(r.bandwidth_hz, modes[k].bw, 3.0 * *r.bandwidth_std_hz + 1e-6) << k;
    EXPECT_NEAR(r.amplitude, amplitude, 3.0 * *r.amplitude_std + 1e-6 * amplitude) << k;
    EXPECT_NEAR(std::remainder(*r.phase_rad - phase, 2.0 * pi), 0.0, 1e-4) << k;
  }
}

}  // namespace
