// Speed of the real FFT: realfft forward on each backend built in, raw FFTW
// execution of a prepared plan (the floor), FFTW's planning alone, and the
// internal backend's setup (factor and twiddle tables) alone.
//
//   ondrel_fft_bench --benchmark_filter=... --benchmark_min_time=0.2
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "dsp/fft/detail/backends.hpp"
#include "dsp/fft/detail/rfft_kernels.hpp"
#include "dsp/fft/detail/simd4.hpp"

namespace {

using ondrel::fft_detail::BackendKind;

std::vector<float> noise(std::int64_t n) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(static_cast<std::size_t>(n));
  for (float& v : x) v = dist(gen);
  return x;
}

void add_sizes(benchmark::internal::Benchmark* b, bool powers_of_two_only) {
  for (std::int64_t n = 64; n <= 65536; n *= 2) b->Arg(n);
  if (!powers_of_two_only) {
    for (std::int64_t n : {1000, 2310, 6000, 88200}) b->Arg(n);
  }
}

// Out of place, as a caller with a separate spectrum buffer: the input stays
// the same from one iteration to the next.
void realfft_forward(benchmark::State& state, BackendKind kind) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::vector<float> time = noise(n), freq(time.size());
  if (!ondrel::fft_detail::realfft_with(kind, time.data(), freq.data(), n, 1)) {
    state.SkipWithError("size not served");
    return;
  }
  for (auto _ : state) {
    ondrel::fft_detail::realfft_with(kind, time.data(), freq.data(), n, 1);
    benchmark::DoNotOptimize(freq.data());
    benchmark::ClobberMemory();
  }
}

void realfft_internal(benchmark::State& state) { realfft_forward(state, BackendKind::internal); }
BENCHMARK(realfft_internal)->Apply([](benchmark::internal::Benchmark* b) { add_sizes(b, false); });

void realfft_platform(benchmark::State& state) { realfft_forward(state, BackendKind::platform); }

// In place, as the analysis runs it: each iteration first copies a fresh
// frame into the buffer (the analysis writes the windowed frame there), so
// the time includes that copy of n floats. The copy is the library's own
// vector loop: std::copy would go to memmove, whose speed here depends on
// where the two heap blocks happen to lie (see copy_floats).
void realfft_internal_inplace(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const std::vector<float> frame = noise(n);
  std::vector<float> buffer(frame.size());
  for (auto _ : state) {
    ondrel::fft_detail::copy_floats(buffer.data(), frame.data(), frame.size());
    ondrel::fft_detail::realfft_with(BackendKind::internal, buffer.data(), buffer.data(), n, 1);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(realfft_internal_inplace)->Apply([](benchmark::internal::Benchmark* b) { add_sizes(b, false); });

// FFTW's r2c on a prepared FFTW_ESTIMATE plan, on arrays of its own.
void fftw_execute_raw(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  const std::vector<float> x = noise(n);
  std::copy(x.begin(), x.end(), in);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK(fftw_execute_raw)->Apply([](benchmark::internal::Benchmark* b) { add_sizes(b, false); });

// FFTW's planning alone (FFTW_ESTIMATE), wisdom forgotten after each plan.
void fftw_plan_estimate(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
  for (auto _ : state) {
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    benchmark::DoNotOptimize(plan);
    fftwf_destroy_plan(plan);
    fftwf_forget_wisdom();
  }
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK(fftw_plan_estimate)->Apply([](benchmark::internal::Benchmark* b) { add_sizes(b, false); });

// The internal backend's setup for a size: factor table and twiddles.
void internal_setup(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  auto work = std::make_unique<float[]>(2 * static_cast<std::size_t>(n));
  ondrel::fft_detail::FactorTable factors{};
  for (auto _ : state) {
    ondrel::fft_detail::rfft_init(n, work.get(), factors);
    benchmark::DoNotOptimize(work.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(internal_setup)->Apply([](benchmark::internal::Benchmark* b) { add_sizes(b, false); });

// Registered only when the build has a platform backend.
const bool platform_registered = [] {
  if (ondrel::fft_detail::backend_serves(BackendKind::platform, 64)) {
    benchmark::RegisterBenchmark("realfft_platform", realfft_platform)->Apply([](benchmark::internal::Benchmark* b) {
      add_sizes(b, true);
    });
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
