// The model a refinement starts from: read from a file ondrel wrote, or
// made here by ondrel's own analysis of the sound with a preset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/soundfile/file_obj.hpp"
#include "refine/band_plan.hpp"

namespace ondrel::refine {

struct StartingModel {
  // In the model's order; amplitudes at onset_s, s from the sound's first
  // frame (a JSON model's; 0 for the others and for an analysis).
  std::vector<Seed> seeds;
  double onset_s = 0.0;
  std::optional<double> sample_rate;  // Hz, what the model records of its sound
};

// The model file at path, which may hold no resonance. Throws cli::Failure: input_unreadable or
// input_unusable, with the models layer's messages.
StartingModel model_from_file(const std::string& path);

// Runs the preset's analysis on the open sound as ondrel runs it: all the
// iterations it runs without -i, or iterations (from 1) of them, merged.
// Throws cli::Failure (unreadable preset; more iterations than it defines,
// asked for by iterations or by its Step_End, which ondrel refuses too; a
// failed analysis). An analysis that finds nothing gives no seeds.
StartingModel model_from_preset(readsnd::FileObj& sound, const std::string& sound_path,
                                const std::string& preset_path, std::optional<std::uint32_t> iterations);

}  // namespace ondrel::refine
