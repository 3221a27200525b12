// The platform backend for powers of two: FFTW's single-precision real
// transforms. Plans are made and destroyed only by the setup cache under its
// mutex (FFTW's planner is not thread-safe); transforms use the new-array
// execute calls, which are, on each caller's own workspace arrays.
//
// Workspace arrays are not taken from fftwf_malloc. FFTW documents only its
// execute calls as thread-safe, and a workspace beyond an entry's first is
// made with only that entry's mutex held, while another thread may be in the
// planner for another size. Allocating under the cache mutex instead would
// mean keeping it (it is taken before the entry's) through every workspace
// allocation, holding up the callers of every other size; operator new with
// a 64-byte alignment needs no FFTW call and no lock at all.
//
// New-array execute needs arrays whose fftwf_alignment_of is the one the plan
// was made with: the address modulo a platform-dependent quantity (16 bytes
// with SIMD, 4 without, in single precision, says FFTW's manual), equal as a
// rule only among fftwf_malloc's own arrays. Every array here, the ones the
// plans are made with included, is aligned to 64 bytes, a multiple of that
// quantity, so all give 0, as fftwf_malloc's do; 64 is also no less than
// what fftwf_malloc aligns to for wider SIMD loads (32 bytes in an AVX build).
#include <fftw3.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "dsp/fft/detail/fft_backend.hpp"

namespace ondrel::fft_detail {
namespace {

[[gnu::used]] constexpr char identification_text[] = "$libfft: fftw $";

constexpr std::align_val_t array_alignment{64};  // bytes

struct AlignedDelete {
  void operator()(void* p) const noexcept { ::operator delete(p, array_alignment); }
};

template <class T>
using AlignedArray = std::unique_ptr<T[], AlignedDelete>;

// count elements of T, uninitialised; throws std::bad_alloc.
template <class T>
AlignedArray<T> aligned_array(std::size_t count) {
  return AlignedArray<T>(static_cast<T*>(::operator new(sizeof(T) * count, array_alignment)));
}

struct FftwWorkspace final : BackendWorkspace {
  explicit FftwWorkspace(std::int32_t n)
      : real_storage(aligned_array<float>(static_cast<std::size_t>(n))),
        spectrum_storage(aligned_array<fftwf_complex>(static_cast<std::size_t>(n / 2 + 1))),
        real(real_storage.get()),
        spectrum(spectrum_storage.get()) {}

  AlignedArray<float> real_storage;
  AlignedArray<fftwf_complex> spectrum_storage;
  float* const real;              // n time samples
  fftwf_complex* const spectrum;  // X_0 .. X_{n/2}
};

struct FftwPlan final : BackendPlan {
  ~FftwPlan() override {
    if (r2c != nullptr) fftwf_destroy_plan(r2c);
    if (c2r != nullptr) fftwf_destroy_plan(c2r);
  }
  fftwf_plan r2c = nullptr;
  fftwf_plan c2r = nullptr;
};

class FftwBackend final : public FftBackend {
 public:
  const char* identification() const override { return identification_text; }

  bool serves(std::int32_t n) const override { return n >= 2 && (n & (n - 1)) == 0; }

  FftSetup make_setup(std::int32_t n) const override {
    auto ws = std::make_unique<FftwWorkspace>(n);
    auto plan = std::make_unique<FftwPlan>();
    // FFTW_ESTIMATE: planning by measuring would cost far more than the two
    // transforms an analysis iteration makes of a size.
    plan->r2c = fftwf_plan_dft_r2c_1d(n, ws->real, ws->spectrum, FFTW_ESTIMATE);
    plan->c2r = fftwf_plan_dft_c2r_1d(n, ws->spectrum, ws->real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    if (plan->r2c == nullptr || plan->c2r == nullptr) throw std::runtime_error("FFTW cannot plan the transform");
    return FftSetup{std::move(plan), std::move(ws)};
  }

  std::unique_ptr<BackendWorkspace> make_workspace(std::int32_t n, const BackendPlan*,
                                                   const BackendWorkspace*) const override {
    return std::make_unique<FftwWorkspace>(n);
  }

  void forward(const BackendPlan* base_plan, BackendWorkspace& base, const float* time, float* freq,
               std::int32_t n) const override {
    const auto& plan = static_cast<const FftwPlan&>(*base_plan);
    auto& ws = static_cast<FftwWorkspace&>(base);
    const std::size_t count = static_cast<std::size_t>(n);
    // r2c leaves its input alone, so it may read the caller's array itself
    // when that has the alignment the plan was made with; otherwise the
    // samples go through the workspace.
    float* in = const_cast<float*>(time);  // only read
    if (fftwf_alignment_of(in) != fftwf_alignment_of(ws.real)) {
      std::memcpy(ws.real, time, sizeof(float) * count);
      in = ws.real;
    }
    fftwf_execute_dft_r2c(plan.r2c, in, ws.spectrum);
    // [X0, X1, ..., X_{n/2}] as complex pairs to [X0, X_{n/2}, Re X1, Im X1, ...]
    freq[0] = ws.spectrum[0][0];
    freq[1] = ws.spectrum[n / 2][0];
    std::memcpy(freq + 2, &ws.spectrum[1][0], sizeof(float) * (count - 2));
  }

  void inverse(const BackendPlan* base_plan, BackendWorkspace& base, const float* freq, float* time,
               std::int32_t n) const override {
    const auto& plan = static_cast<const FftwPlan&>(*base_plan);
    auto& ws = static_cast<FftwWorkspace&>(base);
    const std::size_t count = static_cast<std::size_t>(n);
    ws.spectrum[0][0] = freq[0];
    ws.spectrum[0][1] = 0.0f;
    ws.spectrum[n / 2][0] = freq[1];
    ws.spectrum[n / 2][1] = 0.0f;
    std::memcpy(&ws.spectrum[1][0], freq + 2, sizeof(float) * (count - 2));
    // c2r overwrites its input: the workspace's spectrum, never the caller's.
    // It writes straight into time when the alignment allows (freq has been
    // read completely by now, so time may be freq).
    float* out = fftwf_alignment_of(time) == fftwf_alignment_of(ws.real) ? time : ws.real;
    fftwf_execute_dft_c2r(plan.c2r, ws.spectrum, out);
    const float scale = static_cast<float>(1.0 / static_cast<double>(n));  // 1/n, double rounded to float
    for (std::size_t j = 0; j < count; ++j) time[j] = out[j] * scale;
  }
};

constinit const FftwBackend backend;

}  // namespace

const FftBackend* platform_backend() { return &backend; }

}  // namespace ondrel::fft_detail
