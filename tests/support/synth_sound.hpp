// Synthetic test sounds of known physics: sums of exponentially decaying
// sinusoids, x(t) = sum A exp(-pi bw t) sin(2 pi f t + phase), computed in
// double and written as float WAV through libsndfile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondrel::test {

struct Mode {
  double frequency;  // Hz
  double amplitude;  // linear peak amplitude at t = 0
  double bandwidth;  // Hz
  double phase = 0.0;  // rad
};

// frames samples at sample_rate of the sum of the modes, plus white Gaussian
// noise of standard deviation noise_sd (seeded, reproducible).
std::vector<float> decaying_modes(const std::vector<Mode>& modes, double sample_rate,
                                  std::int64_t frames, double noise_sd = 0.0,
                                  std::uint32_t seed = 1);

// Writes interleaved samples as a sound file; format is a libsndfile format
// code (default: WAV, 32-bit float). Throws std::runtime_error on failure.
void write_sound(const std::string& path, const std::vector<float>& samples, int sample_rate,
                 int channels = 1, int format = 0);

struct Sound {
  int sample_rate = 0;
  int channels = 0;
  int format = 0;  // libsndfile format code
  std::vector<float> samples;  // interleaved
};

// Reads a whole sound file; throws std::runtime_error when it cannot.
Sound read_sound(const std::string& path);

// The frames of equally long channels, interleaved as sound files hold them.
std::vector<float> interleaved(const std::vector<std::vector<float>>& channels);

// The mean of the channels, frame by frame: summed in double, rounded once to
// float, as --channel mix takes it.
std::vector<float> channel_mean(const std::vector<std::vector<float>>& channels);

}  // namespace ondrel::test
