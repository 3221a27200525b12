// The seeds found in the sound alone (seeds_from_sound), before any fit,
// on generated sounds of known modes: recall and accuracy of single modes
// across frequency, bandwidth and SNR (errors over the Cramer-Rao bound of
// the whole record), the share of close pairs both of whose modes are
// seeded, recall and spurious seeds of sounds of 5 and 40 modes, false
// seeds in noise alone and in noise-free sounds, and the time for a 4-s and
// a 60-s sound of 100 modes. A measuring program, not a test: prints a
// table, exits 0.
//
//   seed_figures [DRAWS] [single|pairs|many|noise|time]
//
// With SEED_FIGURES_LIST set, the modes of many-mode sounds that no seed
// answers and every seed near no mode are listed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "refine/noise_floor.hpp"
#include "refine/onset.hpp"
#include "refine/sound_seeds.hpp"
#include "tests/refine/synthetic_sound.hpp"

namespace {

using ondrel::refine::Seed;
using namespace ondrel::refine::testing_support;

constexpr double pi = std::numbers::pi;
constexpr std::size_t max_seeds = 400;

struct Seeded {
  std::vector<Seed> seeds;
  double decay_start = 0.0;  // s
  double seconds = 0.0;  // of seeds_from_sound alone
};

// The sound's seeds as the refinement would find them: its noise floor,
// its onset, then the seeds.
Seeded seed(const std::vector<float>& x, double rate) {
  const ondrel::refine::NoiseFloor floor = ondrel::refine::estimate_noise_floor(x, rate);
  const ondrel::refine::Onset onset = ondrel::refine::find_onset(x, rate, floor.median_variance());
  const auto start = std::chrono::steady_clock::now();
  Seeded s;
  s.decay_start = double(onset.decay_start) / rate;
  s.seeds = ondrel::refine::seeds_from_sound(x, rate, onset, floor, max_seeds);
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return s;
}

// A seed answers a mode when its frequency lies within the larger of five
// of the mode's Cramer-Rao deviations and a quarter of its bandwidth, and
// its bandwidth within the larger of five deviations and half of it.
bool answers(const Seed& s, const Mode& m, const Bound& b) {
  return std::abs(s.frequency - m.frequency) <= std::max(5.0 * b.frequency, 0.25 * m.bandwidth) &&
         std::abs(s.bandwidth - m.bandwidth) <= std::max(5.0 * b.bandwidth, 0.5 * m.bandwidth);
}

// The seed nearest the mode in frequency, or none.
const Seed* nearest(const std::vector<Seed>& seeds, const Mode& m) {
  const Seed* best = nullptr;
  for (const Seed& s : seeds) {
    if (best == nullptr || std::abs(s.frequency - m.frequency) < std::abs(best->frequency - m.frequency)) best = &s;
  }
  return best;
}

// Seeds that lie near no mode: not within the larger of 1 Hz and two of its
// bandwidths.
std::size_t spurious(const std::vector<Seed>& seeds, const std::vector<Mode>& modes) {
  std::size_t n = 0;
  for (const Seed& s : seeds) {
    n += std::none_of(modes.begin(), modes.end(), [&](const Mode& m) {
      return std::abs(s.frequency - m.frequency) <= std::max(1.0, 2.0 * m.bandwidth);
    });
  }
  return n;
}

double median(std::vector<double> v) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void single_modes(int draws) {
  constexpr double rate = 44100.0;
  const std::size_t frames = std::size_t(2.0 * rate);
  std::printf("single modes: 2 s at 44.1 kHz after 0.1 s of silence, SNR = 20 log10(2 a / noise sd), %d draws\n",
              draws);
  std::printf("%8s %6s %4s | %6s %8s %8s %7s | %6s\n", "f Hz", "bw Hz", "SNR", "found", "f/CRB", "bw/CRB", "a dB",
              "extra");
  std::uint32_t draw = 1000;
  int found_all = 0, total = 0;
  std::size_t extra_all = 0;
  for (const double f : {110.0, 1870.0, 14500.0}) {
    for (const double bw : {0.5, 4.0, 40.0, 250.0}) {
      for (const double snr : {20.0, 40.0, 60.0}) {
        std::mt19937 g(draw);
        std::uniform_real_distribution<double> phase(0.0, 2.0 * pi);
        std::vector<double> ef, eb, ea;
        int found = 0;
        std::size_t extra = 0;
        const double noise = std::pow(10.0, -snr / 20.0);
        for (int d = 0; d < draws; ++d) {
          const Mode mode{f, 0.5, bw, phase(g)};
          const std::size_t silence = std::size_t(0.1 * rate);
          const std::vector<float> x = synthetic_sound({mode}, rate, frames + silence, noise, draw++, silence);
          const Bound b = whole_record_bound(mode, rate, frames, noise);
          const Seeded s = seed(x, rate);
          extra += spurious(s.seeds, {mode});
          const Seed* best = nearest(s.seeds, mode);
          if (best == nullptr || !answers(*best, mode, b)) continue;
          ++found;
          ef.push_back(std::abs(best->frequency - f) / b.frequency);
          eb.push_back(std::abs(best->bandwidth - bw) / b.bandwidth);
          const double at_onset = best->amplitude * std::exp(-pi * best->bandwidth * 0.1);
          ea.push_back(20.0 * std::log10(at_onset / mode.amplitude));
        }
        std::printf("%8.0f %6.1f %4.0f | %3d/%-2d %8.2f %8.2f %7.2f | %6zu\n", f, bw, snr, found, draws, median(ef),
                    median(eb), median(ea), extra);
        found_all += found;
        total += draws;
        extra_all += extra;
      }
    }
  }
  std::printf("all: %d of %d found, %zu spurious seeds (medians of |error| / CRB)\n\n", found_all, total, extra_all);
}

// Close pairs, 2 s at 40 dB (the stronger mode's SNR): both seeded when two
// distinct seeds answer them, each within a third of the pair's spacing.
void close_pairs(int draws) {
  constexpr double rate = 44100.0;
  const std::size_t frames = std::size_t(2.0 * rate);
  const double noise = 1.0 / 100.0;
  std::printf("close pairs: 1-5 Hz apart, amplitudes 1:1 to 10:1, bandwidths 0.5-2 Hz, 2 s at 40 dB, %d draws\n",
              draws);
  for (const bool fixed : {true, false}) {
    std::mt19937 g(fixed ? 77u : 78u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int both = 0, one = 0;
    double seconds = 0.0;
    std::vector<int> by_spacing(5, 0), drawn(5, 0);
    for (int d = 0; d < draws; ++d) {
      const double f = fixed ? 1000.0 : 300.0 * std::pow(20.0, unit(g));
      const double spacing = 1.0 + 4.0 * unit(g);
      const double ratio = std::pow(10.0, unit(g));
      const Mode a{f, 0.5, 0.5 + 1.5 * unit(g), 2.0 * pi * unit(g)};
      const Mode b{f + spacing, 0.5 / ratio, 0.5 + 1.5 * unit(g), 2.0 * pi * unit(g)};
      const std::vector<float> x = synthetic_sound({a, b}, rate, frames, noise, 5000u + std::uint32_t(d));
      const Seeded s = seed(x, rate);
      seconds += s.seconds;
      const auto near = [&](const Mode& m) {
        const Seed* n = nearest(s.seeds, m);
        return n != nullptr && std::abs(n->frequency - m.frequency) <= spacing / 3.0 ? n : nullptr;
      };
      const Seed* na = near(a);
      const Seed* nb = near(b);
      const bool got = na != nullptr && nb != nullptr && na != nb;
      both += got;
      one += !got && (na != nullptr || nb != nullptr);
      const std::size_t bucket = std::min<std::size_t>(4, std::size_t(spacing - 1.0));
      ++drawn[bucket];
      by_spacing[bucket] += got;
    }
    std::printf("  %s: both seeded %d/%d, one %d; by spacing 1-2/2-3/3-4/4-5 Hz:", fixed ? "at 1 kHz" : "300 Hz-6 kHz",
                both, draws, one);
    for (std::size_t k = 0; k < 4; ++k) std::printf(" %d/%d", by_spacing[k], drawn[k]);
    std::printf("; %.1f ms per sound\n", 1e3 * seconds / draws);
  }
  std::printf("\n");
}


void many_modes(int draws) {
  constexpr double rate = 44100.0;
  const std::size_t frames = std::size_t(2.0 * rate);
  std::printf("many modes: 100 Hz-15 kHz, bandwidths 0.5-60 Hz, amplitudes over 30 dB, 2 s, %d draws\n", draws);
  for (const std::size_t n : {std::size_t(5), std::size_t(40)}) {
    for (const double snr : {60.0, 40.0}) {
      std::mt19937 g(std::uint32_t(600 + n));
      int found = 0, total = 0;
      std::size_t extra = 0;
      double seconds = 0.0;
      for (int d = 0; d < draws; ++d) {
        const std::vector<Mode> modes = spread_modes(g, n);
        const double noise = std::pow(10.0, -snr / 20.0);
        const Seeded s = seed(synthetic_sound(modes, rate, frames, noise, 7000u + std::uint32_t(d)), rate);
        seconds += s.seconds;
        for (const Mode& m : modes) {
          const Seed* best = nearest(s.seeds, m);
          const bool ok = best != nullptr && answers(*best, m, whole_record_bound(m, rate, frames, noise));
          found += ok;
          if (!ok && std::getenv("SEED_FIGURES_LIST")) {
            std::printf("    missed f %.2f bw %.2f a %.3g; nearest %.2f bw %.2f a %.3g\n", m.frequency, m.bandwidth,
                        m.amplitude, best ? best->frequency : 0.0, best ? best->bandwidth : 0.0,
                        best ? best->amplitude : 0.0);
          }
          ++total;
        }
        extra += spurious(s.seeds, modes);
        for (const Seed& x : s.seeds) {
          if (spurious({x}, modes) == 0 || !std::getenv("SEED_FIGURES_LIST")) continue;
          std::printf("    stray f %.2f bw %.2f a %.3g;", x.frequency, x.bandwidth, x.amplitude);
          for (const Mode& m : modes) {
            if (std::abs(m.frequency - x.frequency) >= 200.0) continue;
            std::printf(" mode %.2f bw %.2f a %.3g", m.frequency, m.bandwidth, m.amplitude);
          }
          std::printf("\n");
        }
      }
      std::printf("  %2zu modes at %2.0f dB: %d/%d found, %.2f spurious seeds per sound, %.1f ms per sound\n", n, snr,
                  found, total, double(extra) / draws, 1e3 * seconds / draws);
    }
  }
  std::printf("\n");
}

void false_seeds(int draws) {
  std::printf("false seeds, %d draws of each\n", draws);
  for (const double rate : {8000.0, 44100.0, 96000.0}) {
    std::size_t count = 0;
    for (int d = 0; d < draws; ++d) {
      const Seeded s = seed(synthetic_sound({}, rate, std::size_t(2.0 * rate), 0.01, 9000u + std::uint32_t(d)), rate);
      count += s.seeds.size();
      for (const Seed& x : s.seeds) {
        if (!std::getenv("SEED_FIGURES_LIST")) continue;
        std::printf("    draw %d f %.2f bw %.2f a %.3g\n", d, x.frequency, x.bandwidth, x.amplitude);
      }
    }
    std::printf("  white noise alone, 2 s at %.0f Hz: %zu seeds in %d sounds\n", rate, count, draws);
  }
  // Noise-free: any seed near no mode, and how far below the strongest
  // mode the loudest of them lies.
  std::mt19937 g(31);
  std::size_t extra = 0;
  double loudest_db = -400.0;
  for (int d = 0; d < draws; ++d) {
    const std::vector<Mode> modes = spread_modes(g, 20);
    const Seeded s = seed(synthetic_sound(modes, 44100.0, 88200, 0.0, 1), 44100.0);
    for (const Seed& x : s.seeds) {
      if (spurious({x}, modes) == 0) continue;
      ++extra;
      if (std::getenv("SEED_FIGURES_LIST")) {
        std::printf("    draw %d spurious f %.2f bw %.2f a %.3g t0 %.4f;", d, x.frequency, x.bandwidth, x.amplitude,
                    s.decay_start);
        for (const Mode& m : modes) {
          if (std::abs(m.frequency - x.frequency) >= 300.0) continue;
          std::printf(" mode %.2f bw %.2f a %.3g", m.frequency, m.bandwidth, m.amplitude);
        }
        std::printf("\n");
      }
      // Both at the decay's start.
      const double at_start = x.amplitude * std::exp(-pi * x.bandwidth * s.decay_start);
      double strongest = 0.0;
      for (const Mode& m : modes) {
        strongest = std::max(strongest, m.amplitude * std::exp(-pi * m.bandwidth * s.decay_start));
      }
      loudest_db = std::max(loudest_db, 20.0 * std::log10(at_start / strongest));
    }
  }
  std::printf("  noise-free float, 20 modes: %zu seeds near no mode in %d sounds", extra, draws);
  if (extra > 0) std::printf(", the loudest %.0f dB below the strongest mode at the decay's start", -loudest_db);
  std::printf("\n\n");
}

void timing() {
  std::printf("time of seeds_from_sound, 100 modes, 40 dB:\n");
  std::mt19937 g(5);
  const std::vector<Mode> modes = spread_modes(g, 100);
  for (const auto& [rate, seconds] : {std::pair{44100.0, 4.0}, std::pair{44100.0, 60.0}, std::pair{384000.0, 4.0}}) {
    const std::vector<float> x = synthetic_sound(modes, rate, std::size_t(seconds * rate), 0.01, 3);
    double best = 1e9;
    std::size_t count = 0;
    for (int k = 0; k < 3; ++k) {
      const Seeded s = seed(x, rate);
      best = std::min(best, s.seconds);
      count = s.seeds.size();
    }
    std::printf("  %4.0f s at %6.0f Hz: %.3f s (best of 3), %zu seeds\n", seconds, rate, best, count);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int draws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string only = argc > 2 ? argv[2] : "";
  if (only.empty() || only == "single") single_modes(draws);
  if (only.empty() || only == "pairs") close_pairs(std::max(50, draws));
  if (only.empty() || only == "many") many_modes(draws);
  if (only.empty() || only == "noise") false_seeds(draws);
  if (only.empty() || only == "time") timing();
  return 0;
}
