// Round trip through the two programs: a sound of known decaying modes is
// analysed by ondrel, its filter model rendered by ondrel-render, and the
// rendering analysed again with the same preset. The modes must come back as
// the physics of the analysis allows: frequency within a tenth of an FFT bin,
// bandwidth within 5 % (0.2 Hz for very narrow modes), level within 1 dB
// where the mode decays little inside a window (pi bw wsize <= 1). A mode
// is expected back only where its level in the second window stands clear of
// that window's floor; below it the analysis cannot pair it at all.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "models/model_file.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::models::ModelResonance;
using ondrel::test::Mode;
using ondrel::test::TempDir;

constexpr double sample_rate = 44100.0;

struct Process {
  int status;
  std::string err;
};

// Runs a program of the build with arguments (quoted here), its standard
// output and error sent to files of dir.
Process run_program(const TempDir& dir, const std::string& program, const std::vector<std::string>& args) {
  std::string command = "'" + program + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >'" + dir.file("stdout.txt") + "' 2>'" + dir.file("stderr.txt") + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ondrel::test::read_file(dir.file("stderr.txt"))};
}

const std::string ondrel_program = ONDREL_BINARY_DIR "/driver/ondrel";
const std::string render_program = ONDREL_BINARY_DIR "/render/ondrel-render";

constexpr double right_floor_db = -96.0;  // Min_Amplitude_2nd_Window below

// One iteration with the analyser's defaults except the window length: first
// window at 0, the second directly behind it, Blackman-Harris -92 dB, FFT of
// the window length rounded up to a power of two, every local maximum above
// -80 dB (first window) and -96 dB (second), pairs closer than 2 bins.
std::string preset_text(double window_seconds) {
  std::ostringstream s;
  s << "Analysis_Settings\n"
       "Out_Typing\n"
       "Format_Sdif No Yes\n"
       "Spectral_Estimation\n"
       "First_Window_Begining 0 0\n"
       "Second_Window_Begining 0 0\n"
       "Window_Duration "
    << window_seconds << " " << window_seconds
    << "\n"
       "Window_Type BH-92dB BH-92dB\n"
       "FFT_Duration 0 0\n"
       "Pics_Extraction\n"
       "Extract_Smallers All All\n"
       "Pics_Width 1 1\n"
       "Min_Amplitude_1st_Window -80 -80\n"
       "Min_Amplitude_2nd_Window -96 -96\n"
       "Peaks_Matching\n"
       "Matching_Mode Closest Closest\n"
       "Matching_Threshold 0 0\n"
       "Coefficient_Threshold 2 2\n"
       "Analysis\n"
       "Step_End 0\n"
       "Synthesis\n";
  return s.str();
}

// The analysis's FFT: the window's samples rounded up to a power of two.
double bin_width(double window_seconds) {
  const double samples = std::floor(window_seconds * sample_rate + 0.5);
  return sample_rate / std::exp2(std::ceil(std::log2(samples)));
}

struct Sound {
  const char* name;
  std::vector<Mode> modes;
  double duration;          // s
  double window_seconds;    // of the preset
  std::size_t min_checked;  // modes that must be clear of the floor
};

// Plate-like inharmonic series of a simply supported rectangular plate:
// f = 70 Hz (m^2 + 1.69 n^2), ascending, a mode kept only if it lies at
// least 35 Hz above the previous one kept; amplitudes falling as f^-0.6 with
// a random factor, summing to 0.9; bandwidths (0.4 + 8e-4 f + 1.5e-7 f^2) Hz
// with a random factor; random phases. Reproducible (mt19937, seed 40).
std::vector<Mode> plate_modes(std::size_t count) {
  std::vector<double> all;
  for (int m = 1; m <= 40; ++m)
    for (int n = 1; n <= 40; ++n) all.push_back(70.0 * (m * m + 1.69 * n * n));
  std::sort(all.begin(), all.end());
  std::vector<double> kept;
  for (const double f : all) {
    if (kept.empty() || f - kept.back() >= 35.0) kept.push_back(f);
    if (kept.size() == count) break;
  }
  std::mt19937 engine(40);
  const auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (double(engine()) / 4294967296.0); };
  std::vector<Mode> modes;
  double sum = 0.0;
  for (const double f : kept) {
    const double amplitude = std::pow(kept.front() / f, 0.6) * uniform(0.4, 1.0);
    const double bandwidth = (0.4 + 8e-4 * f + 1.5e-7 * f * f) * uniform(0.8, 1.25);
    modes.push_back({f, amplitude, bandwidth, uniform(0.0, 2.0 * std::numbers::pi)});
    sum += amplitude;
  }
  for (Mode& m : modes) m.amplitude *= 0.9 / sum;
  return modes;
}

const std::vector<Sound>& sounds() {
  static const std::vector<Sound> list = {
      {"SingleMode", {{440.0, 0.5, 3.0, 0.0}}, 2.0, 0.1, 1},
      {"FiveModes",
       {{220.0, 0.3, 1.5, 0.3}, {587.3, 0.2, 2.5, 1.1}, {1031.0, 0.15, 4.0, 2.0}, {2500.0, 0.1, 6.0, 4.0},
        {4400.0, 0.05, 2.0, 5.5}},
       3.0, 0.1, 5},
      // The weakest of the widest modes fall to the floor within the first
      // 0.15 s; 36 of the 40 stand clear of it.
      {"Plate40", plate_modes(40), 3.0, 0.1, 36},
  };
  return list;
}

// The resonance of model closest in frequency to f.
const ModelResonance& nearest(const std::vector<ModelResonance>& model, double f) {
  return *std::min_element(model.begin(), model.end(), [f](const ModelResonance& a, const ModelResonance& b) {
    return std::abs(a.frequency - f) < std::abs(b.frequency - f);
  });
}

// The mode's level on the analyser's scale at the centre of the second
// window (from 1 to 2 window lengths), in dB: 20 log10(A / 2) less the decay.
double second_window_level(const Mode& mode, double window_seconds) {
  const double decay_db = 20.0 * std::log10(std::numbers::e) * std::numbers::pi * mode.bandwidth;
  return 20.0 * std::log10(mode.amplitude / 2.0) - decay_db * 1.5 * window_seconds;
}

// Modes the analysis can find: 6 dB or more above the second window's floor.
std::vector<Mode> visible_modes(const Sound& sound) {
  std::vector<Mode> visible;
  for (const Mode& m : sound.modes)
    if (second_window_level(m, sound.window_seconds) >= right_floor_db + 6.0) visible.push_back(m);
  return visible;
}

// Each mode against the resonance nearest to it in frequency.
void expect_modes_back(const std::vector<ModelResonance>& model, const Sound& sound) {
  ASSERT_FALSE(model.empty());
  const double bin = bin_width(sound.window_seconds);
  for (const Mode& mode : visible_modes(sound)) {
    SCOPED_TRACE(testing::Message() << mode.frequency << " Hz, bw " << mode.bandwidth << " Hz");
    const ModelResonance& r = nearest(model, mode.frequency);
    EXPECT_NEAR(r.frequency, mode.frequency, 0.1 * bin);
    EXPECT_NEAR(r.bandwidth, mode.bandwidth, std::max(0.05 * mode.bandwidth, 0.2));
    if (std::numbers::pi * mode.bandwidth * sound.window_seconds <= 1.0) {
      // The model stores half the peak amplitude, the level a unit-sum
      // window shows for a steady sinusoid.
      EXPECT_NEAR(20.0 * std::log10(r.amplitude), 20.0 * std::log10(mode.amplitude / 2.0), 1.0);
    }
  }
}

// A faithful rendering is the sound that the first model describes, so the
// second analysis repeats the first one's small errors on top of them:
// second - first = first - truth, up to how those errors vary with the
// mode's values. A rendering off in level, frequency or decay breaks this
// long before the physics tolerances notice.
void expect_errors_repeat(const std::vector<ModelResonance>& first, const std::vector<ModelResonance>& second,
                          const Sound& sound) {
  const double bin = bin_width(sound.window_seconds);
  for (const Mode& mode : visible_modes(sound)) {
    SCOPED_TRACE(testing::Message() << mode.frequency << " Hz, bw " << mode.bandwidth << " Hz");
    const ModelResonance& a = nearest(first, mode.frequency);
    const ModelResonance& b = nearest(second, mode.frequency);
    EXPECT_NEAR(b.frequency - a.frequency, a.frequency - mode.frequency, 0.05 * bin);
    EXPECT_NEAR(b.bandwidth - a.bandwidth, a.bandwidth - mode.bandwidth, std::max(0.02 * mode.bandwidth, 0.05));
    EXPECT_NEAR(20.0 * std::log10(b.amplitude / a.amplitude), 20.0 * std::log10(a.amplitude / (mode.amplitude / 2.0)),
                0.25);
  }
}

void PrintTo(const Sound& sound, std::ostream* os) { *os << sound.name; }

class RoundTrip : public testing::TestWithParam<Sound> {};

TEST_P(RoundTrip, ModesComeBackAfterRenderingTheModel) {
  const Sound& sound = GetParam();
  ASSERT_GE(visible_modes(sound).size(), sound.min_checked);
  TempDir dir;
  const std::string preset = dir.file("roundtrip.preset");
  ondrel::test::write_file(preset, preset_text(sound.window_seconds));
  const auto frames = std::int64_t(std::llround(sound.duration * sample_rate));
  ondrel::test::write_sound(dir.file("original.wav"), ondrel::test::decaying_modes(sound.modes, sample_rate, frames),
                            int(sample_rate));

  const Process first = run_program(dir, ondrel_program, {"-q", "-S", dir.file("original.wav"), "-P", preset, "-O", "i",
                                                          dir.file("original")});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<ModelResonance> analysed =
      ondrel::models::read_model_file(dir.file("original.0.FIL.sdif")).resonances;
  {
    SCOPED_TRACE("analysis of the original");
    expect_modes_back(analysed, sound);
  }

  const Process rendered = run_program(
      dir, render_program, {"-d", std::to_string(sound.duration), dir.file("original.0.FIL.sdif"), dir.file("rendered.wav")});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  const Process second = run_program(dir, ondrel_program, {"-q", "-S", dir.file("rendered.wav"), "-P", preset, "-O", "i",
                                                           dir.file("rendered")});
  ASSERT_EQ(second.status, 0) << second.err;
  const std::vector<ModelResonance> round_trip =
      ondrel::models::read_model_file(dir.file("rendered.0.FIL.sdif")).resonances;
  {
    SCOPED_TRACE("analysis of the rendering");
    expect_modes_back(round_trip, sound);
  }
  expect_errors_repeat(analysed, round_trip, sound);
}

INSTANTIATE_TEST_SUITE_P(Sounds, RoundTrip, testing::ValuesIn(sounds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
