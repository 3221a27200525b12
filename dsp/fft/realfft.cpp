#include "dsp/fft/realfft.hpp"

#include <stdexcept>

namespace ondrel {

bool realfft(float*, float*, std::int32_t, int) {
  throw std::logic_error("realfft is not built yet");
}

}  // namespace ondrel
