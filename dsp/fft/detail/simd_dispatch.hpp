// Which vector code the radix passes run.
//
// The library is built for any x86-64, so the wider AVX2 passes are compiled
// for that instruction set alone and chosen at run time, once, from what the
// processor reports. Every path computes the same transform to float
// precision (the operations and their rounding differ only in grouping); the
// choice can be forced so that tests run each compiled path.
#pragma once

#include <vector>

namespace ondrel::fft_detail {

enum class SimdPath {
  generic,  // four-float vectors (SSE on x86-64, NEON, or scalar code)
  avx2,     // eight-float AVX2 vectors, x86-64 only
};

const char* simd_path_name(SimdPath path);
// The paths this build holds that the processor can run, generic first.
std::vector<SimdPath> runnable_simd_paths();
// The path in use: the widest runnable one unless forced.
SimdPath active_simd_path();
// Makes the passes use path from now on (it must be runnable). For tests and
// benchmarks; not meant to be switched while transforms run.
void force_simd_path(SimdPath path);

// Fast check used inside the passes.
bool use_avx2();

}  // namespace ondrel::fft_detail
