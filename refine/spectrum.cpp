/*
 * Both overloads run Eigen's forward FFT through a call-local object, keeping no plan between
 * calls.
 */
#include "refine/spectrum.hpp"

#include <unsupported/Eigen/FFT>

namespace ondrel::refine {

std::vector<std::complex<double>> forward_spectrum(const std::vector<std::complex<double>>& x) {
  Eigen::FFT<double> fft;
  std::vector<std::complex<double>> out;
  fft.fwd(out, x);
  return out;
}

std::vector<std::complex<double>> forward_spectrum(const std::vector<double>& x) {
  Eigen::FFT<double> fft;
  std::vector<std::complex<double>> out;
  // Without Eigen's HalfSpectrum flag, real input also yields all n bins, mirrored half included.
  fft.fwd(out, x);
  return out;
}

}  // namespace ondrel::refine
