// The refinement's one discrete Fourier transform, in double precision:
// band residuals and frames after the attack are measured at the precision
// of the fits, which single precision (dsp/fft, the analysis's) would cap
// at about -140 dB. One facade, so that the transform behind it is chosen
// in one place.
#pragma once

#include <complex>
#include <vector>

namespace ondrel::refine {

// X[k] = sum_m x[m] exp(-2 pi i k m / n), every k from 0 to n - 1.
std::vector<std::complex<double>> forward_spectrum(const std::vector<std::complex<double>>& x);
std::vector<std::complex<double>> forward_spectrum(const std::vector<double>& x);

}  // namespace ondrel::refine
