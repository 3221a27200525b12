// Speed of the synthesis: 1,000 resonances that ring through 10 s at
// 44.1 kHz (50 Hz to 15 kHz, bandwidths 0.05 to 0.3 Hz, so that the
// slowest-decaying ones lose 13 dB and the fastest 82 dB and none reaches
// the voice floor), rendered
//   render_frames_one_thread  by render_frames, the whole rendering in one call;
//   reference_kernel          by the plain loop below;
//   voice_bank_alone          by render_frames' kernel alone, without anchors;
//   render_blocks_all_threads by render_blocks on every core.
// Each reports ps_per_resonance_sample, CPU time (of the whole process for
// render_blocks) over resonances times frames. render_frames_one_thread also
// times the reference loop between its own iterations, under the same load,
// and reports versus_reference, its time over the loop's; and the energy of
// its difference from the formula 2 a exp(-pi bw t) sin(2 pi f t + phase)
// evaluated in long double (every 97th frame) and from the loop's rendering
// (every frame), over the energy of those, in dB.
//
//   bench_render --benchmark_min_time=2
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "synthesis/block_rendering.hpp"
#include "synthesis/synthesis.hpp"
#include "synthesis/voice_bank.hpp"

namespace {

using ondrel::synthesis::block_frames;
using ondrel::synthesis::ModelResonance;
using ondrel::synthesis::RenderPlan;

constexpr double rate = 44100.0;
constexpr std::int64_t frames = 441000;  // 10 s
constexpr std::size_t resonances = 1000;
constexpr std::int64_t formula_stride = 97;

struct Scene {
  std::vector<ModelResonance> model;
  std::vector<double> phases;
  RenderPlan plan;
  std::vector<long double> formula;  // at frames 0, 97, 194, ...
};

const Scene& scene() {
  static const Scene s = [] {
    Scene s;
    std::mt19937 engine(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t i = 0; i < resonances; ++i) {
      // Log-spaced from 50 Hz to 15 kHz, each moved by up to half a step.
      const double position = (double(i) + unit(engine) - 0.5) / double(resonances - 1);
      const double frequency = 50.0 * std::pow(300.0, std::clamp(position, 0.0, 1.0));
      s.model.push_back({frequency, 1e-3 * (0.1 + unit(engine)), 0.05 + 0.25 * unit(engine)});
    }
    s.phases = ondrel::synthesis::starting_phases(ondrel::synthesis::PhaseMode::random, 7, resonances);
    s.plan = ondrel::synthesis::plan_rendering(s.model, rate, s.phases);
    const long double pi = std::numbers::pi_v<long double>;
    for (std::int64_t n = 0; n < frames; n += formula_stride) {
      const long double t = (long double)n / (long double)rate;
      long double sum = 0.0L;
      for (std::size_t i = 0; i < resonances; ++i) {
        const ModelResonance& r = s.model[i];
        sum += 2.0L * r.amplitude * std::exp(-pi * r.bandwidth * t) *
               std::sin(2.0L * pi * r.frequency * t + (long double)s.phases[i]);
      }
      s.formula.push_back(sum);
    }
    return s;
  }();
  return s;
}

// The plain kernel: frame by frame over a structure of arrays, two voices to
// a vector step, with the anchors of render_frames (exact exp, sin and cos at
// every block start, whole cycles dropped) and no voice floor.
using double2 = double __attribute__((vector_size(16)));

void reference_render(const RenderPlan& plan, std::span<double> out) {
  const double two_pi = 2.0 * std::numbers::pi;
  const std::size_t pairs = (plan.voices.size() + 1) / 2;
  std::vector<double2> re(pairs), im(pairs), step_re(pairs), step_im(pairs);
  for (std::size_t i = 0; i < plan.voices.size(); ++i) {
    const double gain = std::exp(-plan.voices[i].decay / plan.sample_rate);
    const double angle = two_pi * plan.voices[i].frequency / plan.sample_rate;
    step_re[i / 2][i % 2] = gain * std::cos(angle);
    step_im[i / 2][i % 2] = gain * std::sin(angle);
  }
  for (std::size_t n0 = 0; n0 < out.size(); n0 += block_frames) {
    const double t0 = double(n0) / plan.sample_rate;
    for (std::size_t i = 0; i < plan.voices.size(); ++i) {
      const ondrel::synthesis::Voice& v = plan.voices[i];
      const double envelope = v.peak * std::exp(-v.decay * t0);
      double cycles = v.frequency * double(n0) / plan.sample_rate;
      cycles -= std::floor(cycles);
      re[i / 2][i % 2] = envelope * std::cos(two_pi * cycles + v.phase);
      im[i / 2][i % 2] = envelope * std::sin(two_pi * cycles + v.phase);
    }
    const std::size_t end = std::min(out.size(), n0 + block_frames);
    for (std::size_t n = n0; n < end; ++n) {
      double2 sum{0.0, 0.0};
      for (std::size_t p = 0; p < pairs; ++p) {
        sum += im[p];
        const double2 next_re = re[p] * step_re[p] - im[p] * step_im[p];
        im[p] = re[p] * step_im[p] + im[p] * step_re[p];
        re[p] = next_re;
      }
      out[n] = sum[0] + sum[1];
    }
  }
}

double seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

double ps_per_resonance_sample(double seconds, benchmark::IterationCount iterations) {
  return 1e12 * seconds / (double(iterations) * double(resonances) * double(frames));
}

// 10 log10 of the energy of x - reference over the energy of reference, for
// x at frames 0, stride, 2 stride, ...
template <class Reference>
double difference_db(const std::vector<double>& x, const std::vector<Reference>& reference, std::int64_t stride) {
  long double difference = 0.0L, energy = 0.0L;
  for (std::size_t j = 0; j < reference.size(); ++j) {
    const long double d = (long double)x[j * std::size_t(stride)] - (long double)reference[j];
    difference += d * d;
    energy += (long double)reference[j] * (long double)reference[j];
  }
  return double(10.0L * std::log10(difference / energy));
}

void render_frames_one_thread(benchmark::State& state) {
  const Scene& s = scene();
  std::vector<double> out(static_cast<std::size_t>(frames)), reference(static_cast<std::size_t>(frames));
  double render_time = 0.0, reference_time = 0.0;
  for (auto _ : state) {
    const double start = seconds(CLOCK_THREAD_CPUTIME_ID);
    ondrel::synthesis::render_frames(s.plan, 0, out);
    render_time += seconds(CLOCK_THREAD_CPUTIME_ID) - start;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();

    state.PauseTiming();
    const double reference_start = seconds(CLOCK_THREAD_CPUTIME_ID);
    reference_render(s.plan, reference);
    reference_time += seconds(CLOCK_THREAD_CPUTIME_ID) - reference_start;
    benchmark::DoNotOptimize(reference.data());
    state.ResumeTiming();
  }
  state.counters["ps_per_resonance_sample"] = ps_per_resonance_sample(render_time, state.iterations());
  state.counters["reference_ps"] = ps_per_resonance_sample(reference_time, state.iterations());
  state.counters["versus_reference"] = render_time / reference_time;
  state.counters["dB_vs_formula"] = difference_db(out, s.formula, formula_stride);
  state.counters["dB_vs_reference"] = difference_db(out, reference, 1);
}
BENCHMARK(render_frames_one_thread)->Unit(benchmark::kMillisecond);

void reference_kernel(benchmark::State& state) {
  const Scene& s = scene();
  std::vector<double> out(static_cast<std::size_t>(frames));
  double time = 0.0;
  for (auto _ : state) {
    const double start = seconds(CLOCK_THREAD_CPUTIME_ID);
    reference_render(s.plan, out);
    time += seconds(CLOCK_THREAD_CPUTIME_ID) - start;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ps_per_resonance_sample"] = ps_per_resonance_sample(time, state.iterations());
  state.counters["dB_vs_formula"] = difference_db(out, s.formula, formula_stride);
}
BENCHMARK(reference_kernel)->Unit(benchmark::kMillisecond);

// The stepping and summing alone, without the anchors: the bank of the
// rendering's first block summed over every block. What render_frames takes
// beyond this is its gathering, exp, sin and cos at the block starts.
void voice_bank_alone(benchmark::State& state) {
  const Scene& s = scene();
  ondrel::synthesis::detail::VoiceBank bank;
  const double two_pi = 2.0 * std::numbers::pi;
  for (const ondrel::synthesis::Voice& v : s.plan.voices) {
    const double gain = std::exp(-v.decay / rate);
    ondrel::synthesis::detail::add_voice(bank, v.peak * std::cos(v.phase), v.peak * std::sin(v.phase),
                                         gain * std::cos(two_pi * v.frequency / rate),
                                         gain * std::sin(two_pi * v.frequency / rate));
  }
  std::vector<double> out(static_cast<std::size_t>(frames));
  double time = 0.0;
  for (auto _ : state) {
    const double start = seconds(CLOCK_THREAD_CPUTIME_ID);
    for (std::size_t n0 = 0; n0 < out.size(); n0 += block_frames) {
      ondrel::synthesis::detail::sum_voices(
          bank, std::span<double>(out).subspan(n0, std::min(block_frames, out.size() - n0)));
    }
    time += seconds(CLOCK_THREAD_CPUTIME_ID) - start;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ps_per_resonance_sample"] = ps_per_resonance_sample(time, state.iterations());
}
BENCHMARK(voice_bank_alone)->Unit(benchmark::kMillisecond);

// Wall time is what the threads are for; the CPU time is the whole
// process's. same_as_one_thread is 1 when every sample has the bits of
// render_frames on one thread.
void render_blocks_all_threads(benchmark::State& state) {
  const Scene& s = scene();
  std::vector<double> out(static_cast<std::size_t>(frames)), one_thread(static_cast<std::size_t>(frames));
  ondrel::synthesis::render_frames(s.plan, 0, one_thread);
  double cpu_time = 0.0, wall_time = 0.0;
  for (auto _ : state) {
    const double cpu_start = seconds(CLOCK_PROCESS_CPUTIME_ID), wall_start = seconds(CLOCK_MONOTONIC);
    ondrel::synthesis::render_blocks(
        s.plan, frames, 0,
        [&](std::int64_t first, std::span<const double> samples) {
          std::memcpy(out.data() + first, samples.data(), samples.size() * sizeof(double));
        },
        [](double) {});
    cpu_time += seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
    wall_time += seconds(CLOCK_MONOTONIC) - wall_start;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ps_per_resonance_sample"] = ps_per_resonance_sample(cpu_time, state.iterations());
  state.counters["wall_ps"] = ps_per_resonance_sample(wall_time, state.iterations());
  state.counters["threads"] = double(std::thread::hardware_concurrency());
  state.counters["same_as_one_thread"] = std::memcmp(out.data(), one_thread.data(), out.size() * sizeof(double)) == 0;
}
BENCHMARK(render_blocks_all_threads)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
