// Real FFT of float data with a packed half spectrum.
//
// Layout of the frequency data (n floats, n even, n >= 2):
//   [0] = X_0 (real), [1] = X_{n/2} (real), [2k] = Re X_k, [2k+1] = Im X_k for 1 <= k < n/2.
// Forward (direction +1): X_k = sum_j x_j e^{-2 pi i jk/n}, unnormalised.
// Inverse (direction -1): the exact inverse, scaled by 1/n.
// time and freq may be the same array (in place); otherwise the input array
// is left unchanged. Setups are cached per size, process-wide and
// thread-safe; any number of threads may call realfft at once.
#pragma once

#include <cstdint>

namespace ondrel {

// Returns false, touching neither array, for a direction other than +1 or
// -1, and false when a setup cannot be built (memory exhausted).
bool realfft(float* time, float* freq, std::int32_t n, int direction);

}  // namespace ondrel
