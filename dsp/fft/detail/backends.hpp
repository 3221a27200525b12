// Direct access to each backend built in, for tests and benchmarks: the same
// checks can then run on every backend, whatever size realfft would route.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/fft/detail/rfft_kernels.hpp"

namespace ondrel::fft_detail {

enum class BackendKind { internal, platform };

// The backends of this build, the internal one first.
std::vector<BackendKind> compiled_backends();
const char* backend_name(BackendKind kind);  // "internal" or "platform"
const char* backend_identification(BackendKind kind);
// Whether the backend transforms size n (false for a backend not built in).
bool backend_serves(BackendKind kind, std::int32_t n);

// realfft on the given backend's cache; false also when it does not serve n.
bool realfft_with(BackendKind kind, float* time, float* freq, std::int32_t n, int direction);

// Number of entries in the backend's process-wide cache.
std::int32_t cache_entry_count(BackendKind kind);

// The factor table the internal backend builds for size n.
FactorTable internal_factor_table(std::int32_t n);

}  // namespace ondrel::fft_detail
