// The residual ondrel-refine writes beside its model: the recording less
// the model, as the model renders with its phases from its onset. It holds
// what no free decay describes (the strike, the noise, all that precedes
// the onset), which users listen to and mix back in.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace ondrel::refine {

// sound[k] - model[k] for every frame (model as long as sound), in double.
std::vector<double> residual_of(std::span<const float> sound, std::span<const double> model);

// Writes samples as a mono 32-bit float WAV at rate Hz through file (a
// pending output's stream, which stays the caller's to close); each sample
// is rounded to float once. Throws std::runtime_error with libsndfile's
// reason when a write fails.
void write_float_wav(std::FILE* file, int rate, std::span<const double> samples);

}  // namespace ondrel::refine
