// The estimator at the heart of the refinement: a sum of damped complex
// exponentials fitted to a complex (demodulated, decimated) band signal,
//   y[n] = sum_k c_k exp((-decay_k + i 2 pi f_k) n / rate) + noise,
// by variable projection. The complex amplitudes c_k enter linearly and are
// solved exactly for every trial of the frequencies and decays, which
// Levenberg-Marquardt steps move (Kaufman's reduced Jacobian); only 2K real
// unknowns are searched for K components. Double precision throughout: in
// single precision the rounding of long spans alone costs more than the
// Cramer-Rao bound of a clean mode.
//
// The spreads are one standard deviation from the Fisher information at the
// solution for white circular noise of the variance the residual shows, the
// same expression as the Cramer-Rao bound with the estimates in place of the
// truth.
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace ondrel::refine {

struct DampedComponent {
  double frequency = 0.0;  // Hz, in the band signal's frame
  double decay = 0.0;      // 1/s: the envelope falls as exp(-decay t); pi times the bandwidth
  std::complex<double> amplitude;  // at the first sample
};

// One standard deviation of each estimate.
struct ComponentSpread {
  double frequency = 0.0;  // Hz
  double decay = 0.0;      // 1/s
  double magnitude = 0.0;  // of |amplitude|
};

struct DampedFit {
  std::vector<DampedComponent> components;  // in the order of the seeds
  std::vector<ComponentSpread> spreads;
  double noise_variance = 0.0;  // E|w|^2 per complex sample, from the residual
  int iterations = 0;
  bool converged = false;  // false: the seeds are returned unchanged
};

struct FitOptions {
  int max_iterations = 200;
  double tolerance = 1e-12;  // on the relative decrease of the residual
};

// Fits as many components as seeds (their frequencies and decays start the
// search; their amplitudes are not used) to y, sampled at rate Hz. Needs
// more samples than twice the seeds. A fit whose normal equations become
// singular (two components on one frequency) or that does not settle within
// max_iterations is not converged.
DampedFit fit_damped_exponentials(std::span<const std::complex<double>> y, double rate,
                                  std::span<const DampedComponent> seeds, const FitOptions& options = {});

// The spreads of the Cramer-Rao bound: what an unbiased estimator at best
// achieves on samples samples of these components at rate Hz in white
// circular noise of variance noise_variance (E|w|^2).
std::vector<ComponentSpread> cramer_rao_spreads(std::span<const DampedComponent> components, std::size_t samples,
                                                double rate, double noise_variance);

}  // namespace ondrel::refine
