// ondrel-refine's estimate of its peak memory against the peak it reaches:
// refinements of generated sounds of several lengths, seed counts and job
// counts, each run as the program in a process of its own, its peak
// resident set read from wait4 (ru_maxrss). Prints one row per run and the
// ratio measured / estimated; exits 1 when a ratio lies outside 1/2 .. 2.
//
// The sounds: 40 decaying modes (100 Hz to 12 kHz, bandwidths 0.3 to 30 Hz)
// in white noise of -80 dBFS rms, as long as the row says. The seeds: those
// modes slightly off, and as many more as the row asks at random
// frequencies, loud enough that refine fits them (the noise peaks of an
// analysis run with a low floor) and prunes most.
//
//   memory_estimate PROGRAM WORK_DIR [quick]
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bench/refine/measured_run.hpp"
#include "refine/resources.hpp"

namespace {

constexpr int rate = 44100;
constexpr double pi = std::numbers::pi;

struct Mode {
  double frequency, amplitude, bandwidth;  // Hz, linear peak, Hz
};

std::vector<Mode> sound_modes() {
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Mode> modes;
  for (int k = 0; k < 40; ++k) {
    const double f = 100.0 * std::pow(120.0, (double(k) + unit(engine)) / 40.0);
    const double bw = 0.3 * std::pow(100.0, unit(engine));
    modes.push_back({f, 0.02 + 0.08 * unit(engine), bw});
  }
  return modes;
}

// frames samples of the modes in noise, each mode by a rotating phasor
// for as long as it stands above 1e-9.
void write_sound(const std::string& path, const std::vector<Mode>& modes, std::int64_t frames) {
  std::vector<float> x(static_cast<std::size_t>(frames));
  std::mt19937 engine(3);
  std::normal_distribution<double> normal(0.0, 1e-4);
  for (float& v : x) v = static_cast<float>(normal(engine));
  for (const Mode& m : modes) {
    const double d = pi * m.bandwidth;
    const std::complex<double> step = std::exp(std::complex<double>(-d, 2.0 * pi * m.frequency) / double(rate));
    std::complex<double> z(0.0, m.amplitude);
    const std::int64_t last = std::min<std::int64_t>(frames, std::int64_t(std::log(m.amplitude / 1e-9) / d * rate));
    for (std::int64_t n = 0; n < last; ++n) {
      x[std::size_t(n)] += static_cast<float>(z.imag());
      z *= step;
      if (n % 1024 == 1023) z = std::polar(m.amplitude * std::exp(-d * double(n + 1) / rate),
                                           pi / 2.0 + 2.0 * pi * m.frequency * double(n + 1) / rate);
    }
  }
  SF_INFO info{};
  info.samplerate = rate;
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

// The modes a little off, then extra seeds, as a max model (linear
// amplitude a: half the peak).
void write_seeds(const std::string& path, const std::vector<Mode>& modes, std::size_t count) {
  std::mt19937 engine(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) std::exit(1);
  for (std::size_t k = 0; k < count; ++k) {
    double freq, a, bw;
    if (k < modes.size()) {
      freq = modes[k].frequency * (1.0 + 1e-4 * (unit(engine) - 0.5));
      a = modes[k].amplitude / 2.0;
      bw = modes[k].bandwidth * (0.8 + 0.4 * unit(engine));
    } else {
      freq = 60.0 + 15000.0 * unit(engine);
      a = 1e-3 * std::pow(10.0, unit(engine));
      bw = 0.5 + 10.0 * unit(engine);
    }
    std::fprintf(f, "%zu, %.6f %.8g %.4f;\n", k, freq, a, bw);
  }
  std::fclose(f);
}

using ondrel::bench::Measured;
using ondrel::bench::measured_run;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: memory_estimate PROGRAM WORK_DIR [quick]\n");
    return 2;
  }
  const std::string program = argv[1];
  const std::filesystem::path work = argv[2];
  const bool quick = argc > 3 && std::string(argv[3]) == "quick";
  std::filesystem::create_directories(work);
  const std::vector<Mode> modes = sound_modes();
  const std::vector<double> durations = quick ? std::vector<double>{4.0, 60.0} : std::vector<double>{4.0, 30.0, 120.0, 600.0};
  const std::vector<std::size_t> seed_counts = quick ? std::vector<std::size_t>{40, 1000}
                                                     : std::vector<std::size_t>{40, 400, 2000};
  const std::vector<unsigned> job_counts = quick ? std::vector<unsigned>{1, 8} : std::vector<unsigned>{1, 4, 8};
  std::printf("%8s %6s %4s %8s %12s %12s %6s\n", "sound_s", "seeds", "-j", "time_s", "estimate_MB", "measured_MB",
              "ratio");
  bool within = true;
  for (const double seconds : durations) {
    const std::string sound = (work / "sound.wav").string();
    const auto frames = std::int64_t(seconds * rate);
    write_sound(sound, modes, frames);
    for (const std::size_t seeds : seed_counts) {
      const std::string model = (work / "seeds.max").string();
      write_seeds(model, modes, seeds);
      for (const unsigned jobs : job_counts) {
        const Measured m = measured_run(program, {"-q", "-S", sound, "-M", model, "--max-seeds", std::to_string(seeds), "-O",
                                         "j", "-j", std::to_string(jobs), (work / "out").string()});
        const ondrel::refine::ResourceEstimate e = ondrel::refine::estimate_resources(frames, double(rate), seeds, jobs);
        const double estimate = double(e.resident_bytes) / 1e6;
        const double measured = double(m.max_rss_kib) * 1024.0 / 1e6;
        const double ratio = measured / estimate;
        within = within && m.status == 0 && ratio >= 0.5 && ratio <= 2.0;
        std::printf("%8.0f %6zu %4u %8.2f %12.1f %12.1f %6.2f%s\n", seconds, seeds, jobs, m.seconds, estimate,
                    measured, ratio, m.status == 0 ? "" : "  (failed)");
        std::fflush(stdout);
      }
    }
  }
  return within ? 0 : 1;
}
