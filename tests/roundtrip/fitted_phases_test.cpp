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
#include <string>
#include <vector>

#include "models/model_file.hpp"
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

// The RMS of a - b over their common length.
// From frame first on.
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

}  // namespace
