// A model's sound as doubles in memory, as ondrel-render plays it before
// its level rule and its rounding: for a program that compares a model with
// its recording (the residual, recording minus model).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "models/model_file.hpp"
#include "synthesis/synthesis.hpp"

namespace ondrel::synthesis {

// frames frames of model at sample_rate (Hz, > 0): its resonances below
// Nyquist (those at or above it left out), started at its onset
// (model.onset_s: silence before, t from it), with the starting phases of
// rendering_phases(model, mode, seed) (phases.hpp). Sample k is the one
// ondrel-render computes for frame k before its gain and its rounding to
// float, bit for bit: render_blocks on threads threads (0: one per core).
// Throws std::invalid_argument with unrenderable_message (naming "the
// model") for a model the synthesis cannot keep finite.
std::vector<double> render_model_samples(const models::ModelFile& model, double sample_rate, std::size_t frames,
                                         PhaseMode mode, std::uint32_t seed, unsigned threads = 0);

}  // namespace ondrel::synthesis
