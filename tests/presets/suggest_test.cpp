// ondrel-preset suggest judged by what ondrel then finds: on sounds of known
// modes the suggested preset finds at least as many true modes as the
// bundled one and no more spurious ones; leading silence changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "models/model_file.hpp"
#include "tests/presets/preset_test_util.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::test {
namespace {

struct Sound {
  const char* name;
  int rate;
  double seconds;          // after the leading silence
  double silence = 0.0;    // s of zeros before the sound
  double noise_sd = 0.0;   // white noise over the whole file
  std::vector<Mode> modes;
  double tolerance_hz;     // a resonance this close to a mode found it
};

std::vector<float> samples_of(const Sound& s) {
  const auto lead = static_cast<std::size_t>(std::llround(s.silence * s.rate));
  const std::vector<float> ring =
      decaying_modes(s.modes, s.rate, static_cast<std::int64_t>(std::llround(s.seconds * s.rate)));
  std::vector<float> x(lead, 0.0f);
  x.insert(x.end(), ring.begin(), ring.end());
  if (s.noise_sd > 0.0) {
    const std::vector<float> noise = decaying_modes({}, s.rate, static_cast<std::int64_t>(x.size()), s.noise_sd, 7);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += noise[i];
  }
  return x;
}

// Runs ondrel with preset on sound; the final model's resonances.
std::vector<models::ModelResonance> model_of(const std::string& sound, const std::string& preset,
                                             const std::string& scratch) {
  const std::string base = scratch + "/model";
  const ProcessResult r = run_process(ondrel_binary(), {"-q", "-S", sound, "-P", preset, "-O", "M", base}, scratch);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<models::ModelResonance> last;
  for (int i = 0; i < 8; ++i) {
    const std::string path = base + "." + std::to_string(i) + ".max";
    if (read_file(path).empty() && !std::filesystem::exists(path)) break;
    try {
      last = models::read_model_file(path).resonances;
    } catch (const models::model_invalid&) {
      last.clear();  // an empty model
    }
    std::filesystem::remove(path);
  }
  return last;
}

struct Score {
  int found = 0;     // true modes with a resonance near them
  int spurious = 0;  // resonances near no mode
};

Score score(const std::vector<models::ModelResonance>& model, const Sound& s) {
  Score sc;
  for (const Mode& m : s.modes) {
    for (const auto& r : model) {
      if (std::abs(r.frequency - m.frequency) <= s.tolerance_hz) {
        ++sc.found;
        break;
      }
    }
  }
  for (const auto& r : model) {
    bool near = false;
    for (const Mode& m : s.modes) near = near || std::abs(r.frequency - m.frequency) <= s.tolerance_hz;
    if (!near) ++sc.spurious;
  }
  return sc;
}

std::string suggested(const std::string& sound, const std::string& scratch, const std::string& name) {
  const std::string preset = scratch + "/" + name + ".preset";
  const ProcessResult r = run_process(preset_binary(), {"suggest", sound, "-o", preset}, scratch);
  EXPECT_EQ(r.status, 0) << r.err;
  return preset;
}

// An inharmonic series like a struck bar's: partial k at f1 (k + 0.5)^2 / 2.25,
// wider as it rises, quieter as it rises.
std::vector<Mode> bar_modes(double f1, int count, double bw1, double nyquist) {
  std::vector<Mode> modes;
  for (int k = 1; k <= count; ++k) {
    const double f = f1 * (k + 0.5) * (k + 0.5) / 2.25;
    if (f > 0.45 * nyquist) break;
    modes.push_back({f, 0.4 / k, bw1 * std::sqrt(double(k)), 0.3 * k});
  }
  return modes;
}

const std::vector<Sound>& sounds() {
  static const std::vector<Sound> all = {
      {"clean_44k_3s", 44100, 3.0, 0.0, 0.0, bar_modes(220.0, 9, 1.0, 22050), 2.0},
      {"noisy_44k_3s", 44100, 3.0, 0.0, 1e-3, bar_modes(220.0, 9, 1.0, 22050), 2.0},
      {"silence_44k_3s", 44100, 3.0, 0.3, 0.0, bar_modes(220.0, 9, 1.0, 22050), 2.0},
      {"noisy_silence_22k_2s", 22050, 2.0, 0.3, 3e-4, bar_modes(180.0, 8, 2.0, 11025), 2.0},
      {"clean_8k_50ms", 8000, 0.05, 0.0, 0.0, {{400.0, 0.4, 20.0}, {1100.0, 0.3, 30.0}, {2300.0, 0.2, 40.0}}, 15.0},
      {"short_44k_100ms", 44100, 0.1, 0.0, 0.0, bar_modes(300.0, 6, 8.0, 22050), 10.0},
      {"noisy_96k_1s", 96000, 1.0, 0.0, 1e-3, bar_modes(440.0, 10, 3.0, 48000), 3.0},
      {"clean_48k_60s", 48000, 60.0, 0.0, 0.0, bar_modes(110.0, 8, 0.08, 24000), 1.0},
  };
  return all;
}

class SuggestOnKnownModes : public ::testing::TestWithParam<Sound> {};

TEST_P(SuggestOnKnownModes, FindsAsManyTrueModesAsTheBundledPresetAndNoMoreSpuriousOnes) {
  const Sound& s = GetParam();
  TempDir dir;
  const std::string scratch = dir.path().string();
  const std::string sound = dir.file("sound.wav");
  write_sound(sound, samples_of(s), s.rate);
  const std::string preset = suggested(sound, scratch, "s");
  const Score mine = score(model_of(sound, preset, scratch), s);
  const Score bundled = score(model_of(sound, std::string(ONDREL_SOURCE_DIR) + "/examples/bell.preset", scratch), s);
  EXPECT_GE(mine.found, bundled.found) << "bundled finds " << bundled.found << " of " << s.modes.size();
  EXPECT_LE(mine.spurious, bundled.spurious) << "suggested finds " << mine.found << " of " << s.modes.size() << "\n"
                                             << read_file(preset);
  EXPECT_GT(mine.found, 0);
  // The suggested preset passes its own check without a warning.
  const ProcessResult c = run_process(preset_binary(), {"check", scratch + "/s.preset", "-S", sound}, scratch);
  EXPECT_EQ(c.status, 0) << c.out;
}

INSTANTIATE_TEST_SUITE_P(Sounds, SuggestOnKnownModes, ::testing::ValuesIn(sounds()),
                         [](const ::testing::TestParamInfo<Sound>& info) { return std::string(info.param.name); });

TEST(Suggest, LeadingSilenceGivesTheSameResonances) {
  TempDir dir;
  const std::string scratch = dir.path().string();
  Sound s = sounds()[0];
  const std::string plain = dir.file("plain.wav");
  write_sound(plain, samples_of(s), s.rate);
  s.silence = 0.3;
  const std::string late = dir.file("late.wav");
  write_sound(late, samples_of(s), s.rate);
  const auto a = model_of(plain, suggested(plain, scratch, "a"), scratch);
  const auto b = model_of(late, suggested(late, scratch, "b"), scratch);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i].frequency, b[i].frequency, 0.05) << i;
    // A model's amplitudes are those at the start of the file: 0.3 s earlier
    // than the onset, a mode stood exp(pi bw 0.3) higher.
    EXPECT_NEAR(a[i].amplitude / (b[i].amplitude * std::exp(-std::numbers::pi * b[i].bandwidth * 0.3)), 1.0, 0.02) << i;
    EXPECT_NEAR(a[i].bandwidth / b[i].bandwidth, 1.0, 0.02) << i;
  }
}

TEST(SuggestCorpus, EveryRecordingGivesANonEmptyModel) {
  ASSERT_FALSE(corpus_dir().empty());
  TempDir dir;
  const std::string scratch = dir.path().string();
  for (const std::string& sound : corpus_sounds()) {
    if (sound.find("/real/") == std::string::npos) continue;
    EXPECT_FALSE(model_of(sound, suggested(sound, scratch, "r"), scratch).empty()) << sound;
  }
}

}  // namespace
}  // namespace ondrel::test
