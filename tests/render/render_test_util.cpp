/*
 * Builds models from linear amplitudes, writes them with the project's SDIF and max writers, and
 * calls the renderer with string streams in place of the standard ones.
 */
#include "tests/render/render_test_util.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "output/max_writer.hpp"
#include "output/sdif_writer.hpp"
#include "render/run.hpp"
#include "sdif/library.hpp"

namespace ondrel::test {

Resonance resonance(float frequency, double linear_amplitude, float bandwidth) {
  // An amplitude of 0.25 becomes about -12.04 dB; zero would give minus infinity.
  return Resonance{frequency, float(20.0 * std::log10(linear_amplitude)), bandwidth, doubling_single};
}

void write_fil(const std::string& path, const ResonanceModel& model, float duration, float sample_rate) {
  sdif::init_library("");
  write_sdif_model(path.c_str(), true, model, sample_rate, duration);
}

void write_fof(const std::string& path, const ResonanceModel& model, float duration) {
  sdif::init_library("");
  // The rate is fixed here, whereas write_fil lets its caller choose it.
  write_sdif_model(path.c_str(), false, model, 44100.0f, duration);
}

void write_max(const std::string& path, const ResonanceModel& model) { write_max_model(path, model); }

CliResult run_render(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"ondrel-render"};
  // The pointers borrow from args, which outlives the call to run.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out;
  std::ostringstream err;
  const int status = render::run(int(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

std::vector<std::string> directory_entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // directory_iterator yields entries in no specified order, so sorting lets tests compare the
  // result with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ondrel::test
