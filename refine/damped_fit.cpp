#include "refine/damped_fit.hpp"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace ondrel::refine {

namespace {

using Complex = std::complex<double>;
using Eigen::Index;
using Eigen::MatrixXcd;
using Eigen::MatrixXd;
using Eigen::VectorXcd;
using Eigen::VectorXd;

constexpr double two_pi = 2.0 * std::numbers::pi;

// The unknowns of the search: omega_1, d_1, omega_2, d_2, ... with
// omega = 2 pi f (rad/s) and d the decay (1/s), so that s = -d + i omega.
using Unknowns = VectorXd;

// A component's columns: the model is c phi + conj(c) psi.
struct Columns {
  MatrixXcd phi, dphi;  // samples x K; d/ds
  MatrixXcd psi, dpsi;  // d/dsigma, sigma = conj(s) - i W; empty without a conjugate
  bool conjugate() const { return psi.size() != 0; }
};

Columns columns_of(const ExponentialBasis& basis, const Unknowns& u) {
  const Index samples = Index(basis.samples());
  const Index k_count = u.size() / 2;
  const auto span_of = [&](MatrixXcd& m, Index k) { return std::span<Complex>(m.col(k).data(), std::size_t(samples)); };
  Columns c{MatrixXcd(samples, k_count), MatrixXcd(samples, k_count), {}, {}};
  if (basis.has_conjugate()) {
    c.psi.resize(samples, k_count);
    c.dpsi.resize(samples, k_count);
  }
  for (Index k = 0; k < k_count; ++k) {
    const Complex s(-u(2 * k + 1), u(2 * k));
    basis.columns(s, span_of(c.phi, k), span_of(c.dphi, k));
    if (c.conjugate()) {
      basis.columns(std::conj(s) - Complex(0.0, basis.conjugate_shift()), span_of(c.psi, k), span_of(c.dpsi, k));
    }
  }
  return c;
}

// The real form [Re; Im] of a complex vector or matrix: the data, the
// model and its derivatives as real vectors, the form in which the
// amplitudes' real and imaginary parts are linear unknowns.
MatrixXd stacked(const MatrixXcd& m) {
  MatrixXd r(2 * m.rows(), m.cols());
  r.topRows(m.rows()) = m.real();
  r.bottomRows(m.rows()) = m.imag();
  return r;
}

// The linear columns: c phi + conj(c) psi = Re(c) (phi + psi) + Im(c) i (phi - psi),
// stacked, written in place (the fit's inner loop forms them every trial).
MatrixXd linear_columns(const Columns& cols) {
  const Index rows = cols.phi.rows();
  const Index k_count = cols.phi.cols();
  MatrixXd l(2 * rows, 2 * k_count);
  for (Index k = 0; k < k_count; ++k) {
    const Complex* phi = cols.phi.col(k).data();
    const Complex* psi = cols.conjugate() ? cols.psi.col(k).data() : nullptr;
    double* re_col = l.col(2 * k).data();
    double* im_col = l.col(2 * k + 1).data();
    for (Index m = 0; m < rows; ++m) {
      const Complex sum = psi ? phi[m] + psi[m] : phi[m];
      const Complex difference = psi ? phi[m] - psi[m] : phi[m];
      re_col[m] = sum.real();
      re_col[rows + m] = sum.imag();
      // i (phi - psi)
      im_col[m] = -difference.imag();
      im_col[rows + m] = difference.real();
    }
  }
  return l;
}

struct Projection {
  Eigen::HouseholderQR<MatrixXd> qr;  // of the linear columns
  VectorXcd amplitudes;
  VectorXd residual;  // stacked
  double cost = 0.0;  // |residual|^2
  bool ok = false;
};

Projection project(const MatrixXd& l, const VectorXd& data) {
  Projection p;
  if (!l.allFinite()) return p;
  p.qr.compute(l);
  // Columns that are (nearly) dependent, two components on one frequency:
  // no unique amplitudes.
  const auto r = p.qr.matrixQR().diagonal().cwiseAbs();
  if (r.size() == 0 || !(r.minCoeff() > 1e-12 * r.maxCoeff())) return p;
  const VectorXd ab = p.qr.solve(data);
  p.amplitudes.resize(l.cols() / 2);
  for (Index k = 0; k < p.amplitudes.size(); ++k) p.amplitudes(k) = Complex(ab(2 * k), ab(2 * k + 1));
  p.residual = data - l * ab;
  p.cost = p.residual.squaredNorm();
  p.ok = std::isfinite(p.cost) && p.amplitudes.allFinite();
  return p;
}

// Q2^T d, Q2 the columns of Q orthogonal to the linear columns: of
// Kaufman's Jacobian J = -(I - Q1 Q1^T) d = -Q2 Q2^T d, J^T J is
// (Q2^T d)^T (Q2^T d) exactly, from one pass of the Householder reflectors
// and without forming Q or J.
MatrixXd orthogonal_coordinates(const Projection& p, const MatrixXd& d) {
  const MatrixXd qtd = p.qr.householderQ().transpose() * d;
  return qtd.bottomRows(qtd.rows() - p.qr.cols());
}

// d(model) / d(omega_k, d_k), stacked: ds/domega = i, ds/dd = -1, and for
// the conjugate column dsigma/domega = -i, dsigma/dd = -1. Written in place.
MatrixXd model_derivatives(const Columns& cols, const VectorXcd& c) {
  const Index rows = cols.phi.rows();
  const Index k_count = cols.phi.cols();
  MatrixXd d(2 * rows, 2 * k_count);
  const Complex i(0.0, 1.0);
  for (Index k = 0; k < k_count; ++k) {
    const Complex* dphi = cols.dphi.col(k).data();
    const Complex* dpsi = cols.conjugate() ? cols.dpsi.col(k).data() : nullptr;
    const Complex ck = c(k), ck_conj = std::conj(c(k));
    double* omega_col = d.col(2 * k).data();
    double* decay_col = d.col(2 * k + 1).data();
    for (Index m = 0; m < rows; ++m) {
      // d/domega = i (c dphi - conj(c) dpsi); d/dd = -(c dphi + conj(c) dpsi).
      const Complex a = ck * dphi[m];
      const Complex b = dpsi ? ck_conj * dpsi[m] : Complex(0.0, 0.0);
      const Complex omega = i * (a - b);
      const Complex decay = -(a + b);
      omega_col[m] = omega.real();
      omega_col[rows + m] = omega.imag();
      decay_col[m] = decay.real();
      decay_col[rows + m] = decay.imag();
    }
  }
  return d;
}

// R m for the banded Toeplitz correlation R of the noise (rho real), on a
// stacked matrix: the real and the imaginary halves each. Sample by
// sample, the lags innermost, so that what a sample reaches stays in cache.
MatrixXd correlated(const MatrixXd& m, const std::vector<double>& rho) {
  const Index rows = m.rows() / 2;
  const Index lags = std::min(Index(rho.size()), rows);
  MatrixXd out(m.rows(), m.cols());
  for (Index c = 0; c < m.cols(); ++c) {
    for (Index half = 0; half < 2; ++half) {
      const double* in = m.col(c).data() + half * rows;
      double* o = out.col(c).data() + half * rows;
      for (Index r = 0; r < rows; ++r) {
        double acc = rho[0] * in[r];
        if (r >= lags - 1 && r + lags - 1 < rows) {
          for (Index l = 1; l < lags; ++l) acc += rho[std::size_t(l)] * (in[r - l] + in[r + l]);
        } else {
          for (Index l = 1; l < lags; ++l) {
            if (r >= l) acc += rho[std::size_t(l)] * in[r - l];
            if (r + l < rows) acc += rho[std::size_t(l)] * in[r + l];
          }
        }
        o[r] = acc;
      }
    }
  }
  return out;
}

struct Covariance {
  MatrixXd cov;  // of (omega_k, d_k, Re c_k, Im c_k) for every k, per unit noise variance
  double dof_trace = 0.0;  // tr(A^-1 B): what the fit takes of the residual's expected power
  bool ok = false;
};

// The covariance of least squares in noise of correlation rho, for unit
// noise variance E|w|^2 = 1: with J the Jacobian of the full model in the
// real unknowns, A = J^T J and B = J^T R J, the estimates scatter as
// (1/2) A^-1 B A^-1 (each real half of circular noise carries half its
// power). For white noise B = A and this is the inverse of the Fisher
// information, the Cramer-Rao bound's form.
Covariance covariance(const Columns& cols, const VectorXcd& c, const std::vector<double>& rho) {
  const Index k_count = cols.phi.cols();
  const MatrixXd d = model_derivatives(cols, c);
  const MatrixXd l = linear_columns(cols);
  MatrixXd j(d.rows(), 4 * k_count);
  for (Index k = 0; k < k_count; ++k) {
    j.col(4 * k) = d.col(2 * k);
    j.col(4 * k + 1) = d.col(2 * k + 1);
    j.col(4 * k + 2) = l.col(2 * k);
    j.col(4 * k + 3) = l.col(2 * k + 1);
  }
  const MatrixXd a = j.transpose() * j;
  Covariance out;
  Eigen::LDLT<MatrixXd> ldlt(a);
  if (ldlt.info() != Eigen::Success || !ldlt.isPositive()) return out;
  const MatrixXd a_inverse = ldlt.solve(MatrixXd::Identity(a.rows(), a.cols()));
  if (!a_inverse.allFinite()) return out;
  if (rho.empty()) {
    out.cov = 0.5 * a_inverse;
    out.dof_trace = double(a.rows());
  } else {
    const MatrixXd b = j.transpose() * correlated(j, rho);
    out.cov = 0.5 * a_inverse * b * a_inverse;
    out.dof_trace = (a_inverse * b).trace();
  }
  out.ok = out.cov.allFinite();
  return out;
}

std::vector<ComponentSpread> spreads_of(const MatrixXd& cov, const VectorXcd& c, double noise_variance) {
  std::vector<ComponentSpread> s(std::size_t(c.size()));
  for (Index k = 0; k < c.size(); ++k) {
    ComponentSpread& out = s[std::size_t(k)];
    out.frequency = std::sqrt(std::max(noise_variance * cov(4 * k, 4 * k), 0.0)) / two_pi;
    out.decay = std::sqrt(std::max(noise_variance * cov(4 * k + 1, 4 * k + 1), 0.0));
    // |c| = sqrt(re^2 + im^2): its gradient is (re, im) / |c|.
    const double m = std::abs(c(k));
    if (m > 0.0) {
      const Eigen::Vector2d g(c(k).real() / m, c(k).imag() / m);
      const double v = g.transpose() * cov.block<2, 2>(4 * k + 2, 4 * k + 2) * g;
      out.magnitude = std::sqrt(std::max(noise_variance * v, 0.0));
    }
  }
  return s;
}

Unknowns unknowns_of(std::span<const DampedComponent> components) {
  Unknowns u(Index(2 * components.size()));
  for (std::size_t k = 0; k < components.size(); ++k) {
    u(Index(2 * k)) = two_pi * components[k].frequency;
    u(Index(2 * k + 1)) = std::max(components[k].decay, 0.0);
  }
  return u;
}

}  // namespace

void SampledExponentials::columns(Complex s, std::span<Complex> phi, std::span<Complex> dphi) const {
  const Complex step = std::exp(s / rate_);
  Complex e;
  for (std::size_t m = 0; m < samples_; ++m) {
    // Stepped by products, set from exp of the time every 64 samples: the
    // rounding never grows beyond 64 products'.
    const double t = double(m) / rate_;
    e = m % 64 == 0 ? std::exp(s * t) : e * step;
    phi[m] = e;
    dphi[m] = t * e;
  }
}

namespace {

// The components, their spreads and the noise level at the solution u;
// not converged (the seeds back) when the covariance cannot be had.
DampedFit finish(DampedFit fit, const Unknowns& u, const Columns& cols, const Projection& p, Index samples,
                 const FitOptions& options, std::span<const DampedComponent> seeds) {
  const Index k_count = u.size() / 2;
  for (Index k = 0; k < k_count; ++k) {
    DampedComponent& c = fit.components[std::size_t(k)];
    c.frequency = u(2 * k) / two_pi;
    c.decay = u(2 * k + 1);
    c.amplitude = p.amplitudes(k);
  }
  const Covariance cov = covariance(cols, p.amplitudes, options.noise_correlation);
  // What the residual keeps of the noise: E|r|^2 = E|w|^2 (N - tr(A^-1 B) / 2).
  const double kept = double(samples) - cov.dof_trace / 2.0;
  if (!cov.ok || !(kept > 0.0)) {
    fit.converged = false;
    fit.components.assign(seeds.begin(), seeds.end());
    return fit;
  }
  fit.noise_variance = p.cost / kept;
  fit.spreads = spreads_of(cov.cov, p.amplitudes, fit.noise_variance);
  fit.residual.resize(std::size_t(samples));
  for (Index m = 0; m < samples; ++m) fit.residual[std::size_t(m)] = Complex(p.residual(m), p.residual(samples + m));
  return fit;
}

// Where a fit starts: the data stacked, the seeds' unknowns, their columns
// and the amplitudes' projection; none when the seeds cannot start one (no
// seeds, too few samples, values that are not finite, dependent columns).
struct Start {
  Unknowns u;
  VectorXd data;
  Columns cols;
  Projection p;
};

std::optional<Start> start_at(std::span<const Complex> y, const ExponentialBasis& basis,
                              std::span<const DampedComponent> seeds) {
  const Index samples = Index(y.size());
  const Index k_count = Index(seeds.size());
  if (k_count == 0 || samples <= 2 * k_count || Index(basis.samples()) != samples) return std::nullopt;
  Start s;
  s.u = unknowns_of(seeds);
  if (!s.u.allFinite()) return std::nullopt;
  s.data = stacked(VectorXcd(Eigen::Map<const VectorXcd>(y.data(), samples)));
  s.cols = columns_of(basis, s.u);
  s.p = project(linear_columns(s.cols), s.data);
  if (!s.p.ok) return std::nullopt;
  return s;
}

}  // namespace

DampedFit fit_damped_exponentials(std::span<const Complex> y, const ExponentialBasis& basis,
                                  std::span<const DampedComponent> seeds, const FitOptions& options) {
  DampedFit fit;
  fit.components.assign(seeds.begin(), seeds.end());
  std::optional<Start> start = start_at(y, basis, seeds);
  if (!start) return fit;
  const Index samples = Index(y.size());
  const Index k_count = Index(seeds.size());
  Unknowns u = std::move(start->u);
  const VectorXd data = std::move(start->data);
  Columns cols = std::move(start->cols);
  Projection p = std::move(start->p);

  double lambda = 1e-3;
  std::vector<double> costs{p.cost};  // after every iteration
  for (fit.iterations = 0; fit.iterations < options.max_iterations; ++fit.iterations) {
    // Kaufman's Jacobian of the projected residual, J = -(I - Q1 Q1^T) D:
    // its normal matrix from D's coordinates orthogonal to the linear
    // columns, and its gradient J^T r = -D^T r, the residual being
    // orthogonal to them already.
    const MatrixXd d = model_derivatives(cols, p.amplitudes);
    const MatrixXd e = orthogonal_coordinates(p, d);
    const MatrixXd a = e.transpose() * e;
    const VectorXd g = -(d.transpose() * p.residual);
    // An unknown held at a bound that the descent pushes further out stays
    // there, and the step is solved for the others: clamping a step that
    // leaves the box is no descent of the predicted size, and the damping
    // would grow until the search crawls along the bound.
    const double omega_bound = two_pi * options.max_frequency;
    std::vector<Index> free;
    for (Index i = 0; i < u.size(); ++i) {
      const bool frequency = i % 2 == 0;
      const double low = frequency ? -omega_bound : 0.0;
      const double high = frequency ? omega_bound : options.max_decay;
      const bool held = (u(i) <= low && g(i) > 0.0) || (u(i) >= high && g(i) < 0.0);
      if (!held) free.push_back(i);
    }
    if (free.empty()) {
      fit.converged = true;
      break;
    }
    const Index f_count = Index(free.size());
    MatrixXd a_free(f_count, f_count);
    VectorXd g_free(f_count);
    for (Index r = 0; r < f_count; ++r) {
      g_free(r) = g(free[std::size_t(r)]);
      for (Index c = 0; c < f_count; ++c) a_free(r, c) = a(free[std::size_t(r)], free[std::size_t(c)]);
    }
    bool improved = false;
    for (int attempt = 0; attempt < 30 && !improved; ++attempt) {
      MatrixXd damped = a_free;
      damped.diagonal() += lambda * a_free.diagonal().cwiseMax(1e-30);
      const VectorXd step_free = damped.ldlt().solve(-g_free);
      if (!step_free.allFinite()) break;
      VectorXd step = VectorXd::Zero(u.size());
      for (Index r = 0; r < f_count; ++r) step(free[std::size_t(r)]) = step_free(r);
      Unknowns trial = u + step;
      // A decay below zero is held at zero, and every unknown within its
      // bounds: the search goes on along the others.
      for (Index k = 0; k < k_count; ++k) {
        trial(2 * k) = std::clamp(trial(2 * k), -omega_bound, omega_bound);
        trial(2 * k + 1) = std::clamp(trial(2 * k + 1), 0.0, options.max_decay);
      }
      Columns trial_cols = columns_of(basis, trial);
      Projection trial_p = project(linear_columns(trial_cols), data);
      if (trial_p.ok && trial_p.cost <= p.cost) {
        // Settled: the residual falls by less than a thousandth of one
        // sample's noise (cost / N: the likelihood no longer changes), or
        // the step no longer moves any frequency or decay measurably (1e-8
        // Hz). The second only for a step near Gauss-Newton's, not one that
        // a large damping shortened.
        const double decrease = p.cost - trial_p.cost;
        const bool settled = decrease < options.tolerance * p.cost ||
                             (lambda <= 1e-2 && decrease < 1e-3 * trial_p.cost / double(samples)) ||
                             step.lpNorm<Eigen::Infinity>() < 1e-7;
        u = std::move(trial);
        cols = std::move(trial_cols);
        p = std::move(trial_p);
        lambda = std::max(lambda / 3.0, 1e-12);
        improved = true;
        if (settled) fit.converged = true;
      } else {
        lambda *= 4.0;
      }
    }
    // No step lowers the residual any more: a minimum.
    if (!improved) fit.converged = true;
    if (fit.converged) break;
    costs.push_back(p.cost);
  }
  // Gauss-Newton crawls along a curved valley where the model misses part
  // of the data (one component on an unresolved pair, a noise peak): when
  // the last 20 iterations took less off the residual than a hundredth of
  // one sample's noise (cost / N), the search has stalled at what is, for
  // the statistics, its minimum.
  if (!fit.converged && costs.size() > 20 &&
      costs[costs.size() - 21] - costs.back() < 0.01 * costs.back() / double(samples)) {
    fit.converged = true;
  }
  if (!fit.converged) {
    fit.components.assign(seeds.begin(), seeds.end());
    return fit;
  }
  return finish(std::move(fit), u, cols, p, samples, options, seeds);
}

DampedFit evaluate_at_seeds(std::span<const Complex> y, const ExponentialBasis& basis,
                            std::span<const DampedComponent> seeds, const FitOptions& options) {
  DampedFit fit;
  fit.components.assign(seeds.begin(), seeds.end());
  const std::optional<Start> start = start_at(y, basis, seeds);
  if (!start) return fit;
  fit.converged = true;
  return finish(std::move(fit), start->u, start->cols, start->p, Index(y.size()), options, seeds);
}

DampedFit fit_damped_exponentials(std::span<const Complex> y, double rate, std::span<const DampedComponent> seeds,
                                  const FitOptions& options) {
  return fit_damped_exponentials(y, SampledExponentials(y.size(), rate), seeds, options);
}

std::vector<ComponentSpread> cramer_rao_spreads(std::span<const DampedComponent> components, std::size_t samples,
                                                double rate, double noise_variance) {
  const Columns cols = columns_of(SampledExponentials(samples, rate), unknowns_of(components));
  VectorXcd c(Index(components.size()));
  for (std::size_t k = 0; k < components.size(); ++k) c(Index(k)) = components[k].amplitude;
  const Covariance cov = covariance(cols, c, {});
  if (!cov.ok) return {};
  return spreads_of(cov.cov, c, noise_variance);
}

}  // namespace ondrel::refine
