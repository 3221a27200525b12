// The internal backend: the mixed-radix real FFT for every even size.
#include <cstring>
#include <memory>

#include "dsp/fft/detail/fft_backend.hpp"
#include "dsp/fft/detail/rfft_kernels.hpp"
#include "dsp/fft/detail/simd4.hpp"

namespace ondrel::fft_detail {
namespace {

[[gnu::used]] constexpr char identification_text[] = "$libfft: internal $";

// The work-and-twiddle array (2n floats) and the factor table of one size.
struct InternalWorkspace final : BackendWorkspace {
  explicit InternalWorkspace(std::int32_t n)
      : work(std::make_unique_for_overwrite<float[]>(2 * static_cast<std::size_t>(n))) {}
  std::unique_ptr<float[]> work;
  FactorTable factors{};
};

class InternalBackend final : public FftBackend {
 public:
  const char* identification() const override { return identification_text; }

  bool serves(std::int32_t n) const override { return n >= 2 && n % 2 == 0; }

  // The tables live in the workspaces; an entry starts with none. Every size
  // served fits the factor table (see max_factors), so nothing is refused here.
  FftSetup make_setup(std::int32_t) const override { return {}; }

  std::unique_ptr<BackendWorkspace> make_workspace(std::int32_t n, const BackendPlan*,
                                                   const BackendWorkspace* sibling) const override {
    auto ws = std::make_unique<InternalWorkspace>(n);
    if (sibling != nullptr) {
      // Same size, same tables: copy them rather than build them twice.
      const auto& other = static_cast<const InternalWorkspace&>(*sibling);
      ws->factors = other.factors;
      std::memcpy(ws->work.get() + n, other.work.get() + n, sizeof(float) * static_cast<std::size_t>(n));
    } else {
      rfft_init(n, ws->work.get(), ws->factors);
    }
    return ws;
  }

  void forward(const BackendPlan*, BackendWorkspace& base, const float* time, float* freq,
               std::int32_t n) const override {
    auto& ws = static_cast<InternalWorkspace&>(base);
    const std::size_t count = static_cast<std::size_t>(n);
    float* scratch = ws.work.get();
    // The passes alternate between freq and scratch and are arranged to end
    // in scratch, so that the move to the packed layout
    //   [X0, Re X1, Im X1, ..., X_{n/2}] -> [X0, X_{n/2}, Re X1, Im X1, ...]
    // is one plain copy back into freq. With an odd number of passes the
    // first writes scratch, with an even number it writes freq (in place,
    // those end in freq itself and are shifted there).
    const bool first_to_scratch = rfft_pass_count(ws.factors) % 2 == 1;
    float* first = first_to_scratch ? scratch : freq;
    float* second = first_to_scratch ? freq : scratch;
    // The first pass reads time in place when it may: unless time is the
    // array it writes, or the pass is one that overwrites its input (the
    // input of an out-of-place call stays unchanged).
    float* in = const_cast<float*>(time);  // written only when it is freq
    if (in == first) {
      // In place with an even number of passes: run them from freq back into
      // freq and shift the result there, rather than copy the input out first
      // and the result back at the end (an even count ends where it began).
      rfft_forward_passes(n, freq, scratch, freq, ws.work.get() + n, ws.factors);
      const float nyquist = freq[n - 1];
      move_up_one_float(freq + 1, count - 2);
      freq[1] = nyquist;
      return;
    }
    if (time != freq && rfft_forward_clobbers_input(ws.factors)) {
      copy_floats(second, time, count);
      in = second;
    }
    const float* r = rfft_forward_passes(n, in, first, second, ws.work.get() + n, ws.factors);
    freq[0] = r[0];
    freq[1] = r[n - 1];
    copy_floats(freq + 2, r + 1, count - 2);
  }

  void inverse(const BackendPlan*, BackendWorkspace& base, const float* freq, float* time,
               std::int32_t n) const override {
    auto& ws = static_cast<InternalWorkspace&>(base);
    const std::size_t count = static_cast<std::size_t>(n);
    float* scratch = ws.work.get();
    // Packed layout back to half-complex (X_{n/2} to the end), written into
    // time when the call is out of place and into scratch when it is in
    // place; the passes then alternate between those two and freq itself is
    // never written.
    float* hc = freq == time ? scratch : time;
    float* other = freq == time ? time : scratch;
    hc[0] = freq[0];
    copy_floats(hc + 1, freq + 2, count - 2);
    hc[n - 1] = freq[1];
    const float* r = rfft_backward_passes(n, hc, other, hc, ws.work.get() + n, ws.factors);
    const float scale = 1.0f / static_cast<float>(n);  // 1/n as a float
    for (std::size_t j = 0; j < count; ++j) time[j] = r[j] * scale;
  }
};

constinit const InternalBackend backend;

}  // namespace

const FftBackend& internal_backend() { return backend; }

}  // namespace ondrel::fft_detail
