// Settings and sound files shared by the end-to-end analysis tests.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "preset/resolve_steps.hpp"
#include "preset/settings.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::test {

inline constexpr int rate = 44100;
// 8192-sample FFT at 44.1 kHz: bin width 5.383 Hz.
inline constexpr float fft_8192 = 8192.0f / 44100.0f;
inline constexpr double bin_hz = 44100.0 / 8192.0;

// The default step resolved at 44.1 kHz for a sound of `duration` s: a
// 0.1 s window (4410 samples) at t1, the second one directly behind it, an
// 8192-sample FFT, 2-bin thresholds (10.766602 Hz), and the merge settings
// of a second iteration with the same step.
struct DefaultStep {
  AnalysisSettings analysis;
  MergeSettings merge;
};

inline DefaultStep default_resolved(float t1 = 0.0f, float duration = 1.0f) {
  AnalysisSettings a;
  a.t1 = t1;
  AnalysisSteps analysis{a, a};
  RelativeSteps relative{RelativeSettings{}, RelativeSettings{}};
  MergeSteps merge{MergeSettings{}};
  resolve_steps(analysis, relative, merge, duration, static_cast<float>(rate));
  return {analysis.front(), merge.front()};
}

inline AnalysisSettings default_step(float t1 = 0.0f) { return default_resolved(t1).analysis; }
inline MergeSettings default_merge() { return default_resolved().merge; }

// Mean power of a signal over its length.
inline double mean_power(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return sum / static_cast<double>(x.size());
}

// Writes the modes as a mono float WAV of the given length, optionally with
// white noise snr_dB below the clean signal's mean power.
inline std::string write_modes(const TempDir& dir, const std::string& name, const std::vector<Mode>& modes,
                               double seconds, double snr_dB = 0.0) {
  const auto frames = static_cast<std::int64_t>(seconds * rate);
  std::vector<float> x = decaying_modes(modes, rate, frames);
  if (snr_dB > 0.0) {
    const double sd = std::sqrt(mean_power(x) / std::pow(10.0, snr_dB / 10.0));
    x = decaying_modes(modes, rate, frames, sd, 7);
  }
  const std::string path = dir.file(name);
  write_sound(path, x, rate);
  return path;
}

}  // namespace ondrel::test
