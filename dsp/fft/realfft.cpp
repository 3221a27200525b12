#include "dsp/fft/realfft.hpp"

#include <memory>

#include "dsp/fft/detail/backends.hpp"
#include "dsp/fft/detail/setup_cache.hpp"

namespace ondrel {
namespace fft_detail {
namespace {

// One cache per backend, created during static initialisation in this order
// and so destroyed at exit in the reverse one: the internal cache is torn
// down first, the platform cache last. Without a platform FFT the first
// cache has no backend and stays empty.
FftSetupCache platform_cache(platform_backend());
FftSetupCache internal_cache(&internal_backend());

FftSetupCache& cache_of(BackendKind kind) {
  return kind == BackendKind::platform ? platform_cache : internal_cache;
}

// The backend objects are constants, usable even before the caches exist.
const FftBackend* backend_of(BackendKind kind) {
  return kind == BackendKind::platform ? platform_backend() : &internal_backend();
}

bool is_power_of_two(std::int32_t n) { return (n & (n - 1)) == 0; }

// Sizes the packed layout is defined for. Smaller or odd sizes are refused
// rather than transformed: size 0 would never finish factoring, and an odd
// size has no Nyquist term to pack at index 1.
bool packable_size(std::int32_t n) { return n >= 2 && n % 2 == 0; }

bool transform(FftSetupCache& cache, float* time, float* freq, std::int32_t n, int direction) {
  try {
    const FftLease lease = cache.acquire(n);
    struct Release {
      FftSetupCache& cache;
      const FftLease& lease;
      ~Release() { cache.release(lease); }
    } release{cache, lease};
    const FftBackend& backend = *cache.backend();
    BackendWorkspace& ws = *lease.workspace->data;
    if (direction == 1) {
      backend.forward(lease.entry->plan.get(), ws, time, freq, n);
    } else {
      backend.inverse(lease.entry->plan.get(), ws, freq, time, n);
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::vector<BackendKind> compiled_backends() {
  std::vector<BackendKind> kinds{BackendKind::internal};
  if (platform_backend() != nullptr) kinds.push_back(BackendKind::platform);
  return kinds;
}

const char* backend_name(BackendKind kind) {
  return kind == BackendKind::platform ? "platform" : "internal";
}

const char* backend_identification(BackendKind kind) {
  const FftBackend* backend = backend_of(kind);
  return backend != nullptr ? backend->identification() : "";
}

bool backend_serves(BackendKind kind, std::int32_t n) {
  const FftBackend* backend = backend_of(kind);
  return backend != nullptr && packable_size(n) && backend->serves(n);
}

bool realfft_with(BackendKind kind, float* time, float* freq, std::int32_t n, int direction) {
  if (direction != 1 && direction != -1) return false;
  if (!backend_serves(kind, n)) return false;
  return transform(cache_of(kind), time, freq, n, direction);
}

std::int32_t cache_entry_count(BackendKind kind) { return cache_of(kind).entry_count(); }

FactorTable internal_factor_table(std::int32_t n) {
  auto work = std::make_unique<float[]>(2 * static_cast<std::size_t>(n));
  FactorTable factors{};
  rfft_init(n, work.get(), factors);
  return factors;
}

}  // namespace fft_detail

bool realfft(float* time, float* freq, std::int32_t n, int direction) {
  using namespace fft_detail;
  if (direction != 1 && direction != -1) return false;
  if (!packable_size(n)) return false;
  // Powers of two go to the platform FFT when one is built in.
  const bool platform = platform_backend() != nullptr && is_power_of_two(n);
  return transform(platform ? platform_cache : internal_cache, time, freq, n, direction);
}

}  // namespace ondrel
