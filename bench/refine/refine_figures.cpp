// The refinement's figures on generated sounds of known modes that no test
// uses: single modes across frequency, bandwidth and SNR (errors over the
// Cramer-Rao bound of the whole record, coverage of the reported standard
// deviations, modes found, extra resonances), close pairs (resolved or
// not) and sounds of many modes (recall and spurious resonances against
// ondrel's own model). Every model to refine is ondrel's analysis of the
// sound with the bundled preset. Prints a table; exits 0. SEED draws
// another set of many-mode sounds (4242 is the one quoted), and each
// spurious resonance of those is listed with the modes near it.
//
//   refine_figures PRESET [DRAWS] [WORK_DIR] [single|pairs|many] [SEED]
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/soundfile/file_obj.hpp"
#include "refine/model_seeds.hpp"
#include "refine/refinement.hpp"
#include "tests/refine/synthetic_sound.hpp"

namespace {

using ondrel::refine::RefinedResonance;
using ondrel::refine::Seed;
using namespace ondrel::refine::testing_support;

constexpr double rate = 44100.0;
constexpr double pi = std::numbers::pi;

// Stores the samples as 32-bit float, so the low noise of a 55 dB case isn't rounded to an integer
// step. A file that can't be opened ends the program with status 1.
void write_wav(const std::string& path, const std::vector<float>& x) {
  SF_INFO info{};
  info.samplerate = int(rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  sf_writef_float(f, x.data(), sf_count_t(x.size()));
  sf_close(f);
}

// Both lists stay empty and seconds stays 0 when the analysis throws, so such a sound counts as
// one in which no mode was found.
struct Models {
  std::vector<Seed> method;  // ondrel's
  std::vector<RefinedResonance> refined;
  double seconds = 0.0;  // of the refinement, wall clock
};

// Takes one generated sound through both stages: the analysis reads it back from a file, while the
// refinement gets the samples in memory together with the analysis's seeds. Each call overwrites
// the same figure.wav, so two runs at the same time need different work directories.
Models analyse(const std::vector<float>& x, const std::string& preset, const std::string& work) {
  const std::string path = work + "/figure.wav";
  write_wav(path, x);
  readsnd::FileObj sound(path.c_str());
  Models m;
  try {
    m.method = ondrel::refine::model_from_preset(sound, path, preset, std::nullopt).seeds;
  } catch (const std::exception&) {
    return m;  // an empty analysis
  }
  const ondrel::refine::RefineOptions options;  // every core, as the program runs
  // Only refine_model lies between the two clock readings; writing the file and the analysis are
  // left out of the time.
  const auto start = std::chrono::steady_clock::now();
  m.refined = ondrel::refine::refine_model(x, rate, m.method, options).resonances;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return m;
}

// Takes its argument by value because it sorts it. An even count gives the mean of the middle two:
// 1, 2, 3, 10 gives 2.5. An empty list gives NaN, which prints as such.
double median(std::vector<double> v) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

// A model's resonance answers a true mode when it lies within the larger of
// 1 Hz and the mode's bandwidth of it.
bool answers(double f, const Mode& m) { return std::abs(f - m.frequency) <= std::max(1.0, m.bandwidth); }

// Counts the resonances that answer no mode. For a mode at 330 Hz with a 4 Hz bandwidth, 333 Hz is
// not counted and 335 Hz is. Several resonances answering the same mode add nothing here, so
// duplicates don't show up as spurious.
template <typename Frequencies>
std::size_t spurious(const Frequencies& found, const std::vector<Mode>& modes) {
  std::size_t n = 0;
  for (const double f : found) {
    n += std::none_of(modes.begin(), modes.end(), [&](const Mode& m) { return answers(f, m); });
  }
  return n;
}

// The two overloads reduce seeds and refined resonances to plain frequencies, so both models are
// judged by the same test.
std::vector<double> frequencies(const std::vector<Seed>& s) {
  std::vector<double> f;
  for (const Seed& x : s) f.push_back(x.frequency);
  return f;
}
std::vector<double> frequencies(const std::vector<RefinedResonance>& s) {
  std::vector<double> f;
  for (const RefinedResonance& x : s) f.push_back(x.frequency);
  return f;
}

// Runs 27 cases (three frequencies, bandwidths and SNRs), each with its own set of draws, printing
// a row per case and then a summary over them all.
void single_modes(const std::string& preset, const std::string& work, int draws) {
  std::printf("single modes: 2 s at 44.1 kHz, a = 0.2, SNR = 20 log10(2 a / noise sd), %d draws per case\n", draws);
  std::printf("%8s %6s %4s | %5s %8s %8s %6s %6s | %8s %8s | %6s\n", "f Hz", "bw Hz", "SNR", "found", "f/CRB",
              "bw/CRB", "cov f", "cov bw", "extra", "ondrel", "time s");
  std::vector<double> ratio_f, ratio_bw;
  int covered_f = 0, covered_bw = 0, fitted = 0, found_all = 0, total = 0;
  double extra_all = 0.0, method_extra_all = 0.0, seconds = 0.0;
  // Goes up by one with every sound, so no two sounds share a noise seed. With 12 draws the first
  // case uses 90000 to 90011 and the second starts at 90012; changing the number of draws
  // therefore changes the later cases too.
  std::uint32_t seed = 90000;
  for (const double f : {330.0, 1870.0, 5230.0}) {
    for (const double bw : {0.7, 4.0, 18.0}) {
      for (const double snr : {25.0, 40.0, 55.0}) {
        const std::size_t frames = std::size_t(2.0 * rate);
        std::mt19937 g(seed);
        std::uniform_real_distribution<double> phase(0.0, 2.0 * pi);
        double sq_f = 0.0, sq_bw = 0.0;
        int found = 0, cov_f = 0, cov_bw = 0, with_std = 0;
        std::size_t extra = 0, method_extra = 0;
        for (int d = 0; d < draws; ++d) {
          const Mode mode{f, 0.2, bw, phase(g)};
          // The noise's standard deviation, from the SNR defined in the printed heading: at 40 dB
          // it is 2 * 0.2 * 0.01 = 0.004.
          const double noise = 2.0 * mode.amplitude * std::pow(10.0, -snr / 20.0);
          const Models m = analyse(synthetic_sound({mode}, rate, frames, noise, seed++), preset, work);
          seconds += m.seconds;
          method_extra += spurious(frequencies(m.method), {mode});
          extra += spurious(frequencies(m.refined), {mode});
          // The answering resonance nearest the true frequency stands for the mode. Others that
          // also answer it enter neither the errors nor the extra count.
          const RefinedResonance* best = nullptr;
          for (const RefinedResonance& r : m.refined) {
            if (answers(r.frequency, mode) &&
                (best == nullptr || std::abs(r.frequency - f) < std::abs(best->frequency - f))) {
              best = &r;
            }
          }
          // A missed mode leaves the error sums alone and shows only in the found column, so the
          // errors describe the found modes.
          if (best == nullptr) continue;
          ++found;
          const double ef = best->frequency - f, eb = best->bandwidth - bw;
          sq_f += ef * ef;
          sq_bw += eb * eb;
          // Coverage is taken over the resonances that report a standard deviation, which can be
          // fewer than those found.
          if (best->frequency_std) {
            ++with_std;
            cov_f += std::abs(ef) <= 2.0 * *best->frequency_std;
            cov_bw += std::abs(eb) <= 2.0 * *best->bandwidth_std;
          }
        }
        // One bound serves the whole case: it is computed with phase 0, although each draw has its
        // own phase.
        const Bound b = whole_record_bound({f, 0.2, bw, 0.0}, rate, frames,
                                           2.0 * 0.2 * std::pow(10.0, -snr / 20.0));
        // Root mean square error over the bound's standard deviation, so 1 means the bound is
        // reached. A case with nothing found prints NaN.
        const double rf = found ? std::sqrt(sq_f / found) / b.frequency : std::nan("");
        const double rb = found ? std::sqrt(sq_bw / found) / b.bandwidth : std::nan("");
        // NaN must stay out of these lists: it has no order, and median sorts them.
        if (found) {
          ratio_f.push_back(rf);
          ratio_bw.push_back(rb);
        }
        covered_f += cov_f;
        covered_bw += cov_bw;
        fitted += with_std;
        found_all += found;
        total += draws;
        extra_all += double(extra);
        method_extra_all += double(method_extra);
        std::printf("%8.1f %6.1f %4.0f | %2d/%-2d %8.3f %8.3f %6.2f %6.2f | %8.2f %8.2f |\n", f, bw, snr, found, draws,
                    rf, rb, with_std ? double(cov_f) / with_std : 0.0, with_std ? double(cov_bw) / with_std : 0.0,
                    double(extra) / draws, double(method_extra) / draws);
      }
    }
  }
  // The medians weigh each case equally, while coverage pools all resonances with a standard
  // deviation. For normal errors and correct deviations, about 95 % would lie within 2 sd. The max
  // keeps the coverage division defined when none reported one.
  std::printf("median rmse/sqrt(CRB): frequency %.3f, bandwidth %.3f; found %d of %d; extra resonances per sound "
              "%.2f (ondrel %.2f); within 2 sd: frequency %.1f %%, bandwidth %.1f %%; %.3f s per refinement\n\n",
              median(ratio_f), median(ratio_bw), found_all, total, extra_all / total, method_extra_all / total,
              100.0 * covered_f / std::max(fitted, 1), 100.0 * covered_bw / std::max(fitted, 1), seconds / total);
}

// The fixed generator seed gives the same pairs on every run; more draws only extend the list.
void close_pairs(const std::string& preset, const std::string& work, int draws) {
  std::mt19937 g(777);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int resolved = 0, method_resolved = 0;
  for (int d = 0; d < draws; ++d) {
    const double separation = 1.0 + 4.0 * u(g);
    const double f = 300.0 + 5700.0 * u(g);
    const double second = d % 2 ? 0.2 : 0.1;  // equal, or 6 dB below
    // Braced initialisers are evaluated left to right, so the random draws have a fixed order.
    // Reordering the fields would give other pairs.
    const std::vector<Mode> modes{{f, 0.2, 0.5 + 1.5 * u(g), 2.0 * pi * u(g)},
                                  {f + separation, second, 0.5 + 1.5 * u(g), 2.0 * pi * u(g)}};
    const double noise = 2.0 * 0.2 * 0.01;  // 40 dB below the stronger
    const Models m = analyse(synthetic_sound(modes, rate, std::size_t(2.0 * rate), noise, 5000u + std::uint32_t(d)),
                             preset, work);
    // Each mode needs a resonance within a quarter of the separation, for example 0.5 Hz for modes
    // 2 Hz apart. The two ranges can't overlap, so one resonance can't count for both, as it could
    // with the 1 Hz minimum in answers.
    const auto both = [&](const std::vector<double>& found) {
      int hits = 0;
      for (const Mode& mode : modes) {
        hits += std::any_of(found.begin(), found.end(),
                            [&](double x) { return std::abs(x - mode.frequency) < 0.25 * separation; });
      }
      return hits == 2;
    };
    const bool two = both(frequencies(m.refined));
    resolved += two;
    if (!two) {
      std::printf("  not resolved: %.2f Hz + %.2f Hz (bw %.2f, %.2f Hz, second %.0f dB):", f, separation,
                  modes[0].bandwidth, modes[1].bandwidth, 20.0 * std::log10(second / 0.2));
      for (const RefinedResonance& r : m.refined) {
        // The second mode is at most 5 Hz above f, so a 10 Hz reach shows what was found around
        // both.
        if (std::abs(r.frequency - f) < 10.0) std::printf(" %.3f Hz (bw %.2f)", r.frequency, r.bandwidth);
      }
      std::printf("\n");
    }
    method_resolved += both(frequencies(m.method));
  }
  std::printf("close pairs 1-5 Hz apart, bw 0.5-2 Hz, equal or 6 dB apart, 40 dB SNR, 2 s: resolved %d of %d "
              "(ondrel %d)\n\n",
              resolved, draws, method_resolved);
}

// Sums recall and spurious counts over all sounds for the refined model and for the analysis's
// own, each judged by answers.
void many_modes(const std::string& preset, const std::string& work, int sounds, double snr_db, std::uint32_t seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::size_t recall = 0, method_recall = 0, spur = 0, method_spur = 0, modes_all = 0;
  double seconds = 0.0;
  for (int s = 0; s < sounds; ++s) {
    std::vector<Mode> modes;
    for (int k = 0; k < 20; ++k) {
      // Frequency, amplitude and bandwidth are uniform on a logarithmic scale. A draw of 0.5 gives
      // 1000 Hz, 0.01 (20 dB below the top) and about 2.3 Hz.
      modes.push_back({100.0 * std::pow(100.0, u(g)), 0.1 * std::pow(10.0, -2.0 * u(g)),
                       0.3 * std::pow(60.0, u(g)), 2.0 * pi * u(g)});
    }
    // Relative to the largest amplitude a mode can have, 0.1, not to the loudest drawn: about
    // 0.00063 at 50 dB and 0.0063 at 30 dB.
    const double noise = 2.0 * 0.1 * std::pow(10.0, -snr_db / 20.0);
    const Models m = analyse(synthetic_sound(modes, rate, std::size_t(2.5 * rate), noise, 600u + std::uint32_t(s)),
                             preset, work);
    seconds += m.seconds;
    for (const Mode& mode : modes) {
      // Counts modes, not resonances: one resonance near two modes answers both.
      recall += std::any_of(m.refined.begin(), m.refined.end(),
                            [&](const RefinedResonance& r) { return answers(r.frequency, mode); });
      method_recall += std::any_of(m.method.begin(), m.method.end(),
                                   [&](const Seed& r) { return answers(r.frequency, mode); });
    }
    modes_all += modes.size();
    for (const RefinedResonance& r : m.refined) {
      // The same test as in spurious, so the lines listed match the refined count added below.
      if (std::any_of(modes.begin(), modes.end(), [&](const Mode& mode) { return answers(r.frequency, mode); })) continue;
      std::printf("  sound %d: spurious %.2f Hz, bw %.2f Hz, a %.5f +- %.5f; modes within 60 Hz:", s, r.frequency,
                  r.bandwidth, r.amplitude, r.amplitude_std.value_or(0.0));
      for (const Mode& mode : modes) {
        if (std::abs(mode.frequency - r.frequency) < 60.0) {
          std::printf(" %.2f (bw %.2f, a %.4f)", mode.frequency, mode.bandwidth, mode.amplitude);
        }
      }
      std::printf("\n");
    }
    spur += spurious(frequencies(m.refined), modes);
    method_spur += spurious(frequencies(m.method), modes);
  }
  std::printf("sounds of 20 modes (100 Hz-10 kHz, bw 0.3-18 Hz, 0 to -40 dB, noise %.0f dB below the loudest, "
              "2.5 s), %d sounds: recall %zu of %zu (ondrel %zu), spurious %zu (ondrel %zu), %.3f s per "
              "refinement\n",
              snr_db, sounds, recall, modes_all, method_recall, spur, method_spur, seconds / sounds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: refine_figures PRESET [DRAWS] [WORK_DIR] [single|pairs|many] [SEED]\n");
    return 1;
  }
  // Line buffering lets each row appear as soon as it is finished, also when the output goes to a
  // pipe or file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string preset = argv[1];
  const int draws = argc > 2 ? std::atoi(argv[2]) : 12;
  const std::string work = argc > 3 ? argv[3] : std::filesystem::temp_directory_path().string();
  const std::string only = argc > 4 ? argv[4] : "";
  const std::uint32_t seed = argc > 5 ? std::uint32_t(std::strtoul(argv[5], nullptr, 10)) : 4242u;
  if (only.empty() || only == "single") single_modes(preset, work, draws);
  // Pairs get eight times the draws, 96 by default, since each draw is a single sound with its own
  // random parameters.
  if (only.empty() || only == "pairs") close_pairs(preset, work, 8 * draws);
  // At 50 dB the analysis's model holds about one noise peak; at 30 dB,
  // hundreds.
  if (only.empty() || only == "many") {
    // Both calls take the same seed, so they draw the same modes and differ in noise level.
    many_modes(preset, work, draws, 50.0, seed);
    many_modes(preset, work, draws, 30.0, seed);
  }
  return 0;
}
