// Helpers for the ondrel-render tests: model files written by the project's
// writers, the program run in process, and rendered sounds read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/synth_sound.hpp"

#include "analysis/model.hpp"

namespace ondrel::test {

// A resonance given with its linear amplitude (the value the model files
// store), turned into the model's dB.
Resonance resonance(float frequency, double linear_amplitude, float bandwidth);

// Writes model as a FIL (filter true) or FOF SDIF file, or as max text.
void write_fil(const std::string& path, const ResonanceModel& model, float duration = 1.0f,
               float sample_rate = 44100.0f);
void write_fof(const std::string& path, const ResonanceModel& model, float duration = 1.0f);
void write_max(const std::string& path, const ResonanceModel& model);

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

// ondrel-render's run() on the arguments, in process.
CliResult run_render(const std::vector<std::string>& args);

// The names in dir, sorted.
std::vector<std::string> directory_entries(const std::string& dir);

}  // namespace ondrel::test
