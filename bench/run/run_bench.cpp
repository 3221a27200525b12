// Time per analysis iteration on a recorded bell, in process: the analysis
// alone (basic model + merge) and the whole program through run().
// Peak memory is the process's maximum resident set (getrusage), in kB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "analysis/basic_model.hpp"
#include "analysis/merge.hpp"
#include "driver/run.hpp"

namespace {

// Both paths are fixed when the program is built.
const char* const sound = ONDREL_BENCH_SOUND;
const char* const preset = ONDREL_BENCH_PRESET;

// The maximum is over the process's whole life and never falls, so a benchmark that runs later
// also reports the peak of those before it.
double peak_rss_kB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss);
}

// The default step resolved at 44.1 kHz (8192-sample FFT, 2-bin thresholds).
ondrel::AnalysisSettings default_step() {
  ondrel::AnalysisSettings a;
  a.fftsize = 8192.0f / 44100.0f;
  a.t2 = 0.1f;
  // Needs fftsize set first: two bins of 1 / fftsize each, here 2 * 44100 / 8192, about 10.8 Hz.
  a.peak_threshold = 2.0f / a.fftsize;
  return a;
}

// The first pass builds the merged model directly; each further pass builds a fresh basic model
// and merges it in, so Arg(8) times eight builds and seven merges. The positions p1 and p2 carry
// over from pass to pass.
void BM_analysis(benchmark::State& state) {
  if (!std::filesystem::exists(sound)) {
    state.SkipWithError("no corpus sound");
    return;
  }
  const int iterations = static_cast<int>(state.range(0));
  const ondrel::AnalysisSettings a = default_step();
  ondrel::MergeSettings m;
  m.res_threshold = a.peak_threshold;
  // Opened once, outside the timed loop.
  readsnd::FileObj reader(sound);
  for (auto _ : state) {
    ondrel::WindowCache windows;  // one per run, as the driver keeps it
    ondrel::ResonanceModel merged;
    std::int32_t p1 = 0, p2 = 0;
    ondrel::build_basic_model(reader, a, windows, merged, p1, p2);
    for (int i = 1; i < iterations; ++i) {
      ondrel::ResonanceModel basic;
      ondrel::build_basic_model(reader, a, windows, basic, p1, p2);
      ondrel::merge_models(m, basic, merged, a.right_dB_floor, a.t2, a.wsize);
    }
    benchmark::DoNotOptimize(merged.size());
  }
  // The rate is analysis iterations per second, and kInvert turns it into seconds per iteration: 8
  // iterations in each of 10 loops over 4 s give 0.05.
  state.counters["iteration_s"] =
      benchmark::Counter(static_cast<double>(iterations) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_kB"] = peak_rss_kB();
}
BENCHMARK(BM_analysis)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_whole_run(benchmark::State& state) {
  if (!std::filesystem::exists(sound)) {
    state.SkipWithError("no corpus sound");
    return;
  }
  const std::string iterations = std::to_string(state.range(0));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "ondrel-bench-run";
  std::filesystem::create_directories(dir);
  const std::string out_base = (dir / "bell").string();
  // Eleven entries, the count passed to run below; the two must change together.
  const char* argv[] = {"ondrel", "-S", sound, "-P", preset, "-O", "m", "-q", "-i", iterations.c_str(),
                        out_base.c_str()};
  for (auto _ : state) {
    std::ostringstream out, err;
    // A failed run ends the benchmark with the program's own error text.
    if (ondrel::run(11, argv, out, err) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
  }
  // Reached after a failure too, since the loop is left by break.
  std::filesystem::remove_all(dir);
  state.counters["iteration_s"] =
      benchmark::Counter(static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_kB"] = peak_rss_kB();
}
BENCHMARK(BM_whole_run)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
