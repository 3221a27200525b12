// Speed of reading a model, by parse_model_file on bytes in memory (the
// file's reading is left out, so that the disk's cache does not blur it):
//   read_json_model  an ondrel-model JSON document as ondrel-refine writes
//                    it: every field known (17-digit values, phases, levels,
//                    uncertainties), about 250 bytes a resonance;
//   read_json_three_fields  a JSON model of only frequency, amplitude and
//                    bandwidth a resonance, each of 17 significant digits,
//                    about 105 bytes a resonance (400,000 make 42 MB: a
//                    large model made by another tool);
//   read_max_model   a max text file as ondrel writes it, about 40 bytes a
//                    resonance;
// each of 1,000, 10,000, 100,000 and 1,000,000 resonances (the three-field
// model at 400,000 too). Each reports
// ns_per_resonance and bytes_per_resonance, and the fit of its time to the
// resonance count (BigO, RMS): linear time shows as a constant
// ns_per_resonance and a small RMS.
//
//   bench_models --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "models/model_file.hpp"
#include "models/model_json.hpp"

namespace {

using ondrel::models::JsonModel;
using ondrel::models::JsonResonance;

// Log-spaced from 30 Hz to 18 kHz, each moved by up to half a step, with
// amplitudes and bandwidths of a struck object's modes.
struct Mode {
  double frequency, amplitude, bandwidth, phase;
};

Mode mode(std::mt19937& engine, std::size_t i, std::size_t count) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double position = (double(i) + unit(engine) - 0.5) / double(count);
  const double frequency = 30.0 * std::pow(600.0, std::fmin(std::fmax(position, 0.0), 1.0));
  return {frequency, 1e-4 + 0.1 * unit(engine), 0.05 + 20.0 * unit(engine), -3.14 + 6.28 * unit(engine)};
}

const std::string& json_document(std::size_t count) {
  static std::map<std::size_t, std::string> made;
  std::string& text = made[count];
  if (text.empty()) {
    std::mt19937 engine(2024);
    JsonModel model;
    model.sound = ondrel::models::JsonSound{std::string("bell.aiff"), 44100.0, 441000};
    model.span_s = std::array<double, 2>{0.0, 10.0};
    model.noise_rms = 1.2e-5;
    model.resonances.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const Mode m = mode(engine, i, count);
      JsonResonance r = ondrel::models::json_resonance(m.frequency, m.amplitude, m.bandwidth);
      r.phase_rad = m.phase;
      r.frequency_std_hz = 1e-4 * m.bandwidth;
      r.amplitude_std = 1e-3 * m.amplitude;
      r.bandwidth_std_hz = 1e-3 * m.bandwidth;
      model.resonances.push_back(r);
    }
    text = ondrel::models::write_json_model(model);
  }
  return text;
}

// The least a JSON model holds, written as a tool other than ondrel-refine
// may write it: the three fields a resonance needs and nothing else.
const std::string& three_field_document(std::size_t count) {
  static std::map<std::size_t, std::string> made;
  std::string& text = made[count];
  if (text.empty()) {
    std::mt19937 engine(2024);
    text = "{\"format\": \"ondrel-model\", \"version\": 1, \"resonances\": [\n";
    char line[160];
    for (std::size_t i = 0; i < count; ++i) {
      const Mode m = mode(engine, i, count);
      const int n = std::snprintf(line, sizeof line,
                                  "{\"frequency_hz\": %.17g, \"amplitude\": %.17g, \"bandwidth_hz\": %.17g}%s\n",
                                  m.frequency, m.amplitude, m.bandwidth, i + 1 < count ? "," : "");
      text.append(line, std::size_t(n));
    }
    text += "]}\n";
  }
  return text;
}

// "index, frequency amplitude bandwidth;" with six decimals, as the max
// writer prints it.
const std::string& max_document(std::size_t count) {
  static std::map<std::size_t, std::string> made;
  std::string& text = made[count];
  if (text.empty()) {
    std::mt19937 engine(2024);
    char line[128];
    for (std::size_t i = 0; i < count; ++i) {
      const Mode m = mode(engine, i, count);
      const int n = std::snprintf(line, sizeof line, "%zu, %.6f %.6f %.6f;\n", i, m.frequency, m.amplitude, m.bandwidth);
      text.append(line, std::size_t(n));
    }
  }
  return text;
}

void read(benchmark::State& state, const std::string& bytes) {
  const auto count = std::size_t(state.range(0));
  for (auto _ : state) {
    const ondrel::models::ModelFile model = ondrel::models::parse_model_file(bytes, "bench");
    if (model.resonances.size() != count) state.SkipWithError("wrong resonance count");
    benchmark::DoNotOptimize(model.resonances.data());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
  state.counters["ns_per_resonance"] = benchmark::Counter(
      1e-9 * double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_resonance"] = double(bytes.size()) / double(count);
}

void read_json_model(benchmark::State& state) { read(state, json_document(std::size_t(state.range(0)))); }
void read_json_three_fields(benchmark::State& state) {
  read(state, three_field_document(std::size_t(state.range(0))));
}
void read_max_model(benchmark::State& state) { read(state, max_document(std::size_t(state.range(0)))); }

void sizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(read_json_model)->Apply(sizes);
BENCHMARK(read_json_three_fields)->Apply(sizes)->Arg(400000);
BENCHMARK(read_max_model)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
