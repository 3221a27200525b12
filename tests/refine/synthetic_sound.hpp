// Sounds of known decaying modes in white Gaussian noise, and the
// Cramer-Rao bound of a mode over the whole record, for judging the
// refinement by physics.
#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace ondrel::refine::testing_support {

struct Mode {
  double frequency;  // Hz
  double amplitude;  // the sound's 2 a exp(-pi bw t) sin(2 pi f t + phase)
  double bandwidth;  // Hz
  double phase;      // rad
};

// The mode as it stands t seconds later: a model referred to its onset
// holds these values.
inline Mode mode_at(const Mode& m, double t) {
  return {m.frequency, m.amplitude * std::exp(-std::numbers::pi * m.bandwidth * t), m.bandwidth,
          m.phase + 2.0 * std::numbers::pi * m.frequency * t};
}

inline std::vector<float> synthetic_sound(const std::vector<Mode>& modes, double rate, std::size_t frames,
                                          double noise_sd, std::uint32_t seed, std::size_t silence = 0) {
  std::mt19937 engine(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<float> x(frames);
  for (std::size_t n = 0; n < frames; ++n) {
    double v = 0.0;
    if (n >= silence) {
      const double t = double(n - silence) / rate;
      for (const Mode& m : modes) {
        v += 2.0 * m.amplitude * std::exp(-std::numbers::pi * m.bandwidth * t) *
             std::sin(2.0 * std::numbers::pi * m.frequency * t + m.phase);
      }
    }
    x[n] = static_cast<float>(v + noise_sd * normal(engine));
  }
  return x;
}

// n modes at log-uniform frequencies from 100 Hz to 15 kHz, at least 20 Hz
// and three bandwidths apart, bandwidths log-uniform 0.5-60 Hz, amplitudes
// log-uniform over 30 dB below 0.5, drawn from g.
inline std::vector<Mode> spread_modes(std::mt19937& g, std::size_t n) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Mode> modes;
  while (modes.size() < n) {
    const Mode m{100.0 * std::pow(150.0, unit(g)), 0.5 * std::pow(10.0, -1.5 * unit(g)),
                 0.5 * std::pow(120.0, unit(g)), 2.0 * std::numbers::pi * unit(g)};
    const bool apart = std::none_of(modes.begin(), modes.end(), [&](const Mode& o) {
      return std::abs(o.frequency - m.frequency) < std::max(20.0, 3.0 * std::max(o.bandwidth, m.bandwidth));
    });
    if (apart) modes.push_back(m);
  }
  return modes;
}

// Standard deviations of the Cramer-Rao bound for frequency (Hz) and
// bandwidth (Hz) of one mode on frames samples at rate in white noise of
// standard deviation noise_sd: the information of every sample of the
// record, from the mode's start.
struct Bound {
  double frequency, bandwidth, amplitude;
};
inline Bound whole_record_bound(const Mode& m, double rate, std::size_t frames, double noise_sd) {
  const double pi = std::numbers::pi;
  Eigen::Matrix4d fisher = Eigen::Matrix4d::Zero();
  for (std::size_t n = 0; n < frames; ++n) {
    const double t = double(n) / rate;
    const double e = std::exp(-pi * m.bandwidth * t);
    if (2.0 * m.amplitude * e < 1e-12 * noise_sd) break;
    const double arg = 2.0 * pi * m.frequency * t + m.phase;
    const double s = std::sin(arg), c = std::cos(arg);
    // Derivatives of 2 a e sin(arg) in f, bw, a, phase.
    Eigen::Vector4d g(2.0 * m.amplitude * e * c * 2.0 * pi * t, -2.0 * m.amplitude * e * s * pi * t, 2.0 * e * s,
                      2.0 * m.amplitude * e * c);
    fisher += g * g.transpose();
  }
  fisher /= noise_sd * noise_sd;
  const Eigen::Matrix4d cov = fisher.inverse();
  return {std::sqrt(cov(0, 0)), std::sqrt(cov(1, 1)), std::sqrt(cov(2, 2))};
}

}  // namespace ondrel::refine::testing_support
