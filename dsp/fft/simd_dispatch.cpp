// Run-time choice of the radix passes' vector code.
#include "dsp/fft/detail/simd_dispatch.hpp"

#include "dsp/fft/detail/radix_passes.hpp"

#include <atomic>
#include <stdexcept>

namespace ondrel::fft_detail {
namespace {

// Whether the AVX2 passes are built in and the processor runs them.
bool cpu_has_avx2() {
#if defined(ONDREL_FFT_AVX2_PASSES)
  // Also run from static initialisation, before the runtime's own set-up of
  // the CPU model may have happened.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// Relaxed: the flag is set once before any transform (or by a test between
// transforms), and any value read is a path that runs correctly.
std::atomic<bool> avx2_selected{cpu_has_avx2()};

}  // namespace

const char* simd_path_name(SimdPath path) { return path == SimdPath::avx2 ? "avx2" : "generic"; }

std::vector<SimdPath> runnable_simd_paths() {
  std::vector<SimdPath> paths{SimdPath::generic};
  if (cpu_has_avx2()) paths.push_back(SimdPath::avx2);
  return paths;
}

SimdPath active_simd_path() { return use_avx2() ? SimdPath::avx2 : SimdPath::generic; }

void force_simd_path(SimdPath path) {
  if (path == SimdPath::avx2 && !cpu_has_avx2()) throw std::invalid_argument("AVX2 path not runnable here");
  avx2_selected.store(path == SimdPath::avx2, std::memory_order_relaxed);
}

bool use_avx2() { return avx2_selected.load(std::memory_order_relaxed); }

}  // namespace ondrel::fft_detail
