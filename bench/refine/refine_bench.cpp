// Time of a refinement: the bundled bell's model (ondrel's analysis with the
// bundled preset, made once) and a plate of 40 modes at 20 dB SNR (its
// model, ondrel's analysis of it, holds hundreds of noise peaks). Every
// core, as the program runs. Peak memory is the process's maximum resident
// set (getrusage), in kB.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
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

const std::string source = ONDREL_SOURCE_DIR;

double peak_rss_kB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss);
}

struct Case {
  std::vector<float> x;
  double rate = 0.0;
  std::vector<ondrel::refine::Seed> seeds;
};

std::vector<float> read_sound(const std::string& path, double& rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<float> x(static_cast<std::size_t>(info.frames));
  sf_readf_float(f, x.data(), info.frames);
  sf_close(f);
  rate = info.samplerate;
  return x;
}

Case analysed(const std::string& path) {
  Case c;
  c.x = read_sound(path, c.rate);
  readsnd::FileObj sound(path.c_str());
  c.seeds = ondrel::refine::model_from_preset(sound, path, source + "/examples/bell.preset", std::nullopt).seeds;
  return c;
}

// A free rectangular plate: modes at f_mn proportional to m^2 + n^2 (aspect
// 1.3), bandwidths growing with frequency, levels falling with it.
std::string plate_sound() {
  using ondrel::refine::testing_support::Mode;
  std::vector<Mode> modes;
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int m = 1; modes.size() < 40 && m < 20; ++m) {
    for (int n = 1; modes.size() < 40 && n <= m; ++n) {
      const double f = 60.0 * (m * m + 1.3 * n * n);
      if (f > 18000.0) continue;
      modes.push_back({f, 0.1 / std::sqrt(1.0 + f / 1000.0), 0.5 + f / 1500.0, 2.0 * std::numbers::pi * u(g)});
    }
  }
  const std::vector<float> x =
      ondrel::refine::testing_support::synthetic_sound(modes, 44100.0, 3 * 44100, 2.0 * 0.1 * 0.1, 11);
  const std::string path = (std::filesystem::temp_directory_path() / "ondrel-bench-plate.wav").string();
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  sf_writef_float(f, x.data(), sf_count_t(x.size()));
  sf_close(f);
  return path;
}

void run(benchmark::State& state, const Case& c) {
  std::size_t kept = 0;
  for (auto _ : state) {
    const ondrel::refine::Refinement r = ondrel::refine::refine_model(c.x, c.rate, c.seeds);
    kept = r.resonances.size();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["seeds"] = double(c.seeds.size());
  state.counters["kept"] = double(kept);
  state.counters["peak_rss_kB"] = peak_rss_kB();
}

void BM_refine_bell(benchmark::State& state) {
  static const Case c = analysed(source + "/examples/tubular_bells_c4.wav");
  run(state, c);
}

void BM_refine_plate(benchmark::State& state) {
  static const Case c = analysed(plate_sound());
  run(state, c);
}

BENCHMARK(BM_refine_bell)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_refine_plate)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
