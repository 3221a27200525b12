// Model types shared by the analysis, the merge and the writers.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

namespace ondrel {

// Doubling states of a resonance.
inline constexpr std::int32_t doubling_single = 0;
inline constexpr std::int32_t doubling_first = 1;   // first of a doubled pair
inline constexpr std::int32_t doubling_second = 2;  // second, directly behind its partner

struct Resonance {
  float frequency;  // Hz
  float amplitude;  // dB, level extrapolated to time 0 on the peak scale
  float bandwidth;  // Hz; the envelope decays as exp(-pi * bandwidth * t)
  std::int32_t doubling;
};

// Ascending frequency, except that the second resonance of a doubled pair
// stands directly behind its partner. Resonances move between models by
// splicing list nodes, never by copying; size() is the element count.
using ResonanceModel = std::list<Resonance>;

// A spectral peak: frequency in Hz, level in dB.
struct Peak {
  float frequency;
  float amplitude;
};

// Peaks of one analysis window in increasing frequency.
using PeakList = std::vector<Peak>;

// Factor ln(10) / 20 turning a model amplitude in dB into a linear
// amplitude: exp(amplitude * db_to_linear_factor), computed in double.
inline constexpr double db_to_linear_factor = 0.11512925464970229;

}  // namespace ondrel
