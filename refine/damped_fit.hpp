// The estimator at the heart of the refinement: a sum of damped complex
// exponentials fitted to a complex (demodulated, decimated) band signal,
//   y[m] = sum_k c_k phi_m(s_k) + conj(c_k) psi_m(s_k) + noise,
// s_k = -decay_k + i 2 pi f_k, by variable projection. phi_m(s) is
// exp(s t_m) for plain samples, and psi is zero; a band signal's basis adds
// the band filter's response, and psi, what the filter lets through of the
// real mode's negative-frequency half. The amplitudes (real and imaginary
// parts of every c_k) enter linearly and are solved exactly for every trial
// of the frequencies and decays, which Levenberg-Marquardt steps move
// (Kaufman's reduced Jacobian); only 2K real unknowns are searched for K
// components. Every column is an exponential of the samples' time times a
// gain, so the columns' products with one another, which the least squares
// and the search need, are geometric series taken in closed form; a trial
// costs a pass over the samples per exponent for the data's products and
// one for the residual, and no matrix of the samples is formed. Double
// precision throughout: in single precision the rounding of long spans alone
// costs more than the Cramer-Rao bound of a clean mode.
//
// The spreads are one standard deviation at the solution. The fit is plain
// least squares; when the noise of the samples is correlated (a band keeps a
// margin around its passband, so neighbouring samples share noise) the
// covariance of the estimates and the noise level are those of least squares
// under that correlation (the sandwich form), so neither comes out low.
#pragma once

#include <complex>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace ondrel::refine {

struct DampedComponent {
  double frequency = 0.0;  // Hz, in the frame of the data
  double decay = 0.0;      // 1/s: the envelope falls as exp(-decay t); pi times the bandwidth
  std::complex<double> amplitude;  // of the basis column: at time 0 of its clock
};

// One standard deviation of each estimate.
struct ComponentSpread {
  double frequency = 0.0;  // Hz
  double decay = 0.0;      // 1/s
  double magnitude = 0.0;  // of |amplitude|
};

// When a basis's samples fall: sample m at t_m = (first + m step) / rate
// seconds, from integers, so that every part of the fit reads one clock.
struct SampleClock {
  std::size_t first = 0;
  std::size_t step = 1;
  double rate = 1.0;  // Hz
  double time(std::size_t m) const { return double(first + m * step) / rate; }
};

// A column's gain: phi_m(s) = value exp(s t_m), so that
// d phi_m / ds = (derivative + value t_m) exp(s t_m).
struct ExponentialGain {
  std::complex<double> value;
  std::complex<double> derivative;  // d value / ds
};

// The columns of the model: phi_m(s) and d phi_m / ds at each of samples()
// data samples, for the exponent s = -decay + i 2 pi f (1/s), each an
// exponential of the samples' time times a gain of s alone. A basis with a
// conjugate shift W also holds psi_m(s) = phi_m(conj(s) - i W), the column
// of conj(c): for a band shifted down by W / 2 (rad/s), the mode's
// negative-frequency half. The fit needs only the clock and the gain: sums
// over the samples of products of such columns are geometric series.
class ExponentialBasis {
 public:
  virtual ~ExponentialBasis() = default;
  virtual std::size_t samples() const = 0;
  virtual SampleClock clock() const = 0;
  virtual ExponentialGain gain(std::complex<double> s) const = 0;
  virtual bool has_conjugate() const { return false; }
  virtual double conjugate_shift() const { return 0.0; }  // W, rad/s
};

// Plain samples at rate Hz from sample first: phi_m(s) = exp(s (first + m) / rate).
class SampledExponentials final : public ExponentialBasis {
 public:
  SampledExponentials(std::size_t samples, double rate, std::size_t first = 0)
      : samples_(samples), rate_(rate), first_(first) {}
  std::size_t samples() const override { return samples_; }
  SampleClock clock() const override { return {first_, 1, rate_}; }
  ExponentialGain gain(std::complex<double>) const override { return {1.0, 0.0}; }

 private:
  std::size_t samples_;
  double rate_;
  std::size_t first_;
};

// out_m += c phi_m(s) + conj(c) psi_m(s) for the component's s and c: its
// samples in the basis, added to samples() values.
void add_component(const ExponentialBasis& basis, const DampedComponent& c, std::span<std::complex<double>> out);

struct DampedFit {
  std::vector<DampedComponent> components;  // in the order of the seeds
  std::vector<ComponentSpread> spreads;
  std::vector<std::complex<double>> residual;  // data minus model at the solution
  double noise_variance = 0.0;  // E|w|^2 per complex sample, from the residual
  int iterations = 0;
  bool converged = false;  // false: the seeds are returned unchanged
};

struct FitOptions {
  int max_iterations = 200;
  double tolerance = 1e-11;  // on the relative decrease of the residual
  // Correlation of the noise of samples lag apart, rho[0] = 1 (rho[lag] =
  // E[w_m conj(w_{m-lag})] / E|w|^2, real); empty: white noise.
  std::vector<double> noise_correlation;
  // Bounds of the search: |frequency| (Hz, in the frame of the data) and
  // decay (1/s) are held at or below them; a band's components then stay in
  // its passband, where the band holds them.
  double max_frequency = std::numeric_limits<double>::infinity();
  double max_decay = std::numeric_limits<double>::infinity();
  double min_decay = 0.0;  // 1/s; below zero the search may take a component that grows
};

// Fits as many components as seeds (their frequencies and decays start the
// search; their amplitudes are not used) to y, basis.samples() samples.
// Decays stay at or above zero: a growing mode is no resonance. Needs more
// samples than twice the seeds. A fit whose normal equations become
// singular (two components on one frequency) or that does not settle within
// max_iterations is not converged.
DampedFit fit_damped_exponentials(std::span<const std::complex<double>> y, const ExponentialBasis& basis,
                                  std::span<const DampedComponent> seeds, const FitOptions& options = {});

// The amplitudes, spreads and noise level at the seeds' own frequencies and
// decays, without searching: what the data says of a model as it stands.
DampedFit evaluate_at_seeds(std::span<const std::complex<double>> y, const ExponentialBasis& basis,
                            std::span<const DampedComponent> seeds, const FitOptions& options = {});

// The same on plain samples at rate Hz.
DampedFit fit_damped_exponentials(std::span<const std::complex<double>> y, double rate,
                                  std::span<const DampedComponent> seeds, const FitOptions& options = {});

// The spreads of the Cramer-Rao bound: what an unbiased estimator at best
// achieves on samples samples of these components at rate Hz in white
// circular noise of variance noise_variance (E|w|^2).
std::vector<ComponentSpread> cramer_rao_spreads(std::span<const DampedComponent> components, std::size_t samples,
                                                double rate, double noise_variance);

}  // namespace ondrel::refine
