// How honest the refinement's figures are on generated sounds of the kinds
// real recordings hold, which no test uses: double-slope decays (two modes
// at nearly one frequency, one fast, one slow, as a piano's strings give),
// clusters of eight modes in 20 Hz, plates of 100 modes, and noise that
// decays with the sound. For each kind, over DRAWS sounds refined from the
// sound alone: the modes found, the resonances no mode explains, the share
// of found modes whose true frequency and bandwidth lie within two reported
// standard deviations (an honest sigma holds 95 %), the fit's own residual
// over noise figure, and the residual of the rendered model over the true
// noise (1 for a model that leaves only the noise).
//
//   honesty_figures [DRAWS] [double_slope|cluster|plate|decaying_noise]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "refine/refinement.hpp"
#include "tests/refine/synthetic_sound.hpp"

namespace {

using ondrel::refine::RefinedResonance;
using namespace ondrel::refine::testing_support;

constexpr double rate = 44100.0;
constexpr double pi = std::numbers::pi;

struct Draw {
  std::vector<Mode> modes;
  std::vector<float> x;
  double noise_sd;
};

Draw double_slope(std::mt19937& g) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Draw d;
  d.noise_sd = 1e-4;
  const double f0 = 180.0 + 120.0 * u(g);
  for (int k = 1; k <= 4; ++k) {
    const double f = f0 * k * (1.0 + 0.0004 * k * k);
    d.modes.push_back({f, 0.15 / k, 2.5 + u(g), 2.0 * pi * u(g)});
    d.modes.push_back({f + 0.05 * k, 0.04 / k, 0.25 + 0.1 * u(g), 2.0 * pi * u(g)});
  }
  d.x = synthetic_sound(d.modes, rate, std::size_t(3.0 * rate), d.noise_sd, std::uint32_t(g()));
  return d;
}

Draw cluster(std::mt19937& g) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Draw d;
  d.noise_sd = 1e-3;
  std::vector<double> f;
  while (f.size() < 8) {
    const double c = 1000.0 + 20.0 * u(g);
    if (std::all_of(f.begin(), f.end(), [&](double o) { return std::abs(o - c) >= 1.5; })) f.push_back(c);
  }
  for (const double c : f) d.modes.push_back({c, 0.02 + 0.08 * u(g), 0.5 + 2.5 * u(g), 2.0 * pi * u(g)});
  d.x = synthetic_sound(d.modes, rate, std::size_t(2.0 * rate), d.noise_sd, std::uint32_t(g()));
  return d;
}

Draw plate(std::mt19937& g) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Draw d;
  d.noise_sd = 1e-4;
  for (int k = 0; k < 100; ++k) {
    d.modes.push_back({200.0 + 7800.0 * u(g), 0.005 * std::pow(10.0, u(g)), 0.5 + 9.5 * u(g), 2.0 * pi * u(g)});
  }
  d.x = synthetic_sound(d.modes, rate, std::size_t(2.0 * rate), d.noise_sd, std::uint32_t(g()));
  return d;
}

// A mode whose noise decays with it (the noise of a bowed or rubbed body,
// a reverberant room's): 20 dB below the mode at the start, then with it.
Draw decaying_noise(std::mt19937& g) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Draw d;
  d.noise_sd = 1e-5;
  d.modes.push_back({500.0 + 500.0 * u(g), 0.2, 2.0, 2.0 * pi * u(g)});
  d.modes.push_back({2300.0 + 500.0 * u(g), 0.1, 3.0, 2.0 * pi * u(g)});
  d.x = synthetic_sound(d.modes, rate, std::size_t(2.0 * rate), d.noise_sd, std::uint32_t(g()));
  std::normal_distribution<double> n(0.0, 1.0);
  for (std::size_t k = 0; k < d.x.size(); ++k) {
    const double t = double(k) / rate;
    d.x[k] += static_cast<float>(0.04 * std::exp(-pi * 2.0 * t) * n(g));
  }
  return d;
}

struct Figures {
  int modes = 0, found = 0, extra = 0, covered_f = 0, covered_bw = 0;
  double reported = 0.0, true_residual = 0.0, seconds = 0.0;
};

void measure(const Draw& d, Figures& fig) {
  const auto t0 = std::chrono::steady_clock::now();
  ondrel::refine::RefineOptions options;
  const ondrel::refine::Refinement r = ondrel::refine::refine_model(d.x, rate, {}, options);
  fig.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Each mode to the resonance nearest it in frequency and bandwidth.
  std::vector<char> used(r.resonances.size(), 0);
  for (const Mode& m : d.modes) {
    ++fig.modes;
    std::size_t best = r.resonances.size();
    double distance = 0.0;
    for (std::size_t k = 0; k < r.resonances.size(); ++k) {
      const RefinedResonance& c = r.resonances[k];
      const double dist = std::abs(c.frequency - m.frequency) + 0.3 * std::abs(c.bandwidth - m.bandwidth);
      if (!used[k] && dist <= 0.5 + 0.5 * m.bandwidth && (best == r.resonances.size() || dist < distance)) {
        best = k;
        distance = dist;
      }
    }
    if (best == r.resonances.size()) continue;
    used[best] = 1;
    ++fig.found;
    const RefinedResonance& c = r.resonances[best];
    if (c.frequency_std && std::abs(c.frequency - m.frequency) <= 2.0 * *c.frequency_std) ++fig.covered_f;
    if (c.bandwidth_std && std::abs(c.bandwidth - m.bandwidth) <= 2.0 * *c.bandwidth_std) ++fig.covered_bw;
  }
  fig.extra += int(std::count(used.begin(), used.end(), 0));
  fig.reported += r.residual_over_noise;
  // The model as it plays, from its onset, against the recording there.
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t n = r.onset_frame; n < d.x.size(); ++n) {
    const double t = double(n - r.onset_frame) / rate;
    double y = 0.0;
    for (const RefinedResonance& c : r.resonances) {
      y += 2.0 * c.amplitude * std::exp(-pi * c.bandwidth * t) * std::sin(2.0 * pi * c.frequency * t + c.phase);
    }
    const double e = double(d.x[n]) - y;
    sum += e * e;
    ++count;
  }
  fig.true_residual += std::sqrt(sum / double(std::max<std::size_t>(count, 1))) / d.noise_sd;
}

}  // namespace

int main(int argc, char** argv) {
  const int draws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string only = argc > 2 ? argv[2] : "";
  struct Kind {
    const char* name;
    Draw (*make)(std::mt19937&);
  };
  const Kind kinds[] = {{"double_slope", double_slope}, {"cluster", cluster}, {"plate", plate},
                        {"decaying_noise", decaying_noise}};
  std::printf("%-15s | %6s %6s %6s | %6s %6s | %9s %9s | %7s\n", "kind", "modes", "found", "extra", "cov f", "cov bw",
              "R fit", "R true", "s each");
  for (const Kind& k : kinds) {
    if (!only.empty() && only != k.name) continue;
    std::mt19937 g(1234);
    Figures fig;
    for (int i = 0; i < draws; ++i) measure(k.make(g), fig);
    const double found = std::max(1, fig.found);
    std::printf("%-15s | %6d %6d %6d | %6.2f %6.2f | %9.2f %9.2f | %7.2f\n", k.name, fig.modes, fig.found, fig.extra,
                fig.covered_f / found, fig.covered_bw / found, fig.reported / draws, fig.true_residual / draws,
                fig.seconds / draws);
  }
  return 0;
}
