// Built without a platform FFT: the internal backend serves every size.
#include "dsp/fft/detail/fft_backend.hpp"

namespace ondrel::fft_detail {

const FftBackend* platform_backend() { return nullptr; }

}  // namespace ondrel::fft_detail
