#include "refine/damped_fit.hpp"

#include <Eigen/Dense>

#include <cmath>
#include <numbers>

namespace ondrel::refine {

namespace {

using Complex = std::complex<double>;
using Eigen::Index;
using Eigen::MatrixXcd;
using Eigen::MatrixXd;
using Eigen::VectorXcd;
using Eigen::VectorXd;

constexpr double two_pi = 2.0 * std::numbers::pi;

// The search runs per sample: omega = 2 pi f / rate (rad), d = decay / rate,
// so that both unknowns of a component are of order one per bin.
struct Unknowns {
  VectorXd theta;  // omega_1, d_1, omega_2, d_2, ...
  Index components() const { return theta.size() / 2; }
};

MatrixXcd basis(const Unknowns& u, Index samples) {
  MatrixXcd phi(samples, u.components());
  for (Index k = 0; k < u.components(); ++k) {
    // Powers by exp of n times the exponent, not by repeated products: the
    // rounding then does not grow along the span.
    const Complex exponent(-u.theta(2 * k + 1), u.theta(2 * k));
    for (Index n = 0; n < samples; ++n) phi(n, k) = std::exp(exponent * double(n));
  }
  return phi;
}

struct Projection {
  VectorXcd amplitudes;
  VectorXcd residual;
  double cost = 0.0;  // |residual|^2
  MatrixXcd q;        // orthonormal basis of the span of phi
  bool ok = false;
};

Projection project(const MatrixXcd& phi, std::span<const Complex> y) {
  Projection p;
  const Eigen::Map<const VectorXcd> data(y.data(), Index(y.size()));
  Eigen::ColPivHouseholderQR<MatrixXcd> qr(phi);
  if (qr.rank() < phi.cols()) return p;
  p.amplitudes = qr.solve(data);
  p.residual = data - phi * p.amplitudes;
  p.cost = p.residual.squaredNorm();
  Eigen::HouseholderQR<MatrixXcd> thin(phi);
  p.q = thin.householderQ() * MatrixXcd::Identity(phi.rows(), phi.cols());
  p.ok = std::isfinite(p.cost);
  return p;
}

// d(phi c) / d(omega_k, d_k), column by column.
MatrixXcd model_derivatives(const MatrixXcd& phi, const VectorXcd& c) {
  const Index samples = phi.rows();
  MatrixXcd d(samples, 2 * phi.cols());
  for (Index k = 0; k < phi.cols(); ++k) {
    for (Index n = 0; n < samples; ++n) {
      const Complex v = c(k) * phi(n, k) * double(n);
      d(n, 2 * k) = Complex(0.0, 1.0) * v;
      d(n, 2 * k + 1) = -v;
    }
  }
  return d;
}

// The real form [Re; Im] of a complex matrix, for the real unknowns.
MatrixXd stacked(const MatrixXcd& m) {
  MatrixXd r(2 * m.rows(), m.cols());
  r.topRows(m.rows()) = m.real();
  r.bottomRows(m.rows()) = m.imag();
  return r;
}
VectorXd stacked(const VectorXcd& v) {
  VectorXd r(2 * v.size());
  r.head(v.size()) = v.real();
  r.tail(v.size()) = v.imag();
  return r;
}

// Covariance of (omega_k, d_k, Re c_k, Im c_k) for every k, per sample
// units, from the Fisher information 2 / sigma^2 Re(J^H J) of the full model.
MatrixXd covariance(const MatrixXcd& phi, const VectorXcd& c, double noise_variance, bool& ok) {
  const Index k_count = phi.cols();
  MatrixXcd j(phi.rows(), 4 * k_count);
  const MatrixXcd d = model_derivatives(phi, c);
  for (Index k = 0; k < k_count; ++k) {
    j.col(4 * k) = d.col(2 * k);
    j.col(4 * k + 1) = d.col(2 * k + 1);
    j.col(4 * k + 2) = phi.col(k);
    j.col(4 * k + 3) = Complex(0.0, 1.0) * phi.col(k);
  }
  const MatrixXd fisher = (2.0 / noise_variance) * (j.adjoint() * j).real();
  Eigen::LDLT<MatrixXd> ldlt(fisher);
  ok = ldlt.info() == Eigen::Success && ldlt.isPositive();
  return ldlt.solve(MatrixXd::Identity(fisher.rows(), fisher.cols()));
}

std::vector<ComponentSpread> spreads_of(const MatrixXd& cov, const VectorXcd& c, double rate) {
  std::vector<ComponentSpread> s(std::size_t(c.size()));
  for (Index k = 0; k < c.size(); ++k) {
    ComponentSpread& out = s[std::size_t(k)];
    out.frequency = std::sqrt(std::max(cov(4 * k, 4 * k), 0.0)) * rate / two_pi;
    out.decay = std::sqrt(std::max(cov(4 * k + 1, 4 * k + 1), 0.0)) * rate;
    // |c| = sqrt(re^2 + im^2): its gradient is (re, im) / |c|.
    const double m = std::abs(c(k));
    if (m > 0.0) {
      Eigen::Vector2d g(c(k).real() / m, c(k).imag() / m);
      out.magnitude = std::sqrt(std::max(double(g.transpose() * cov.block<2, 2>(4 * k + 2, 4 * k + 2) * g), 0.0));
    }
  }
  return s;
}

Unknowns unknowns_of(std::span<const DampedComponent> components, double rate) {
  Unknowns u;
  u.theta.resize(Index(2 * components.size()));
  for (std::size_t k = 0; k < components.size(); ++k) {
    u.theta(Index(2 * k)) = two_pi * components[k].frequency / rate;
    u.theta(Index(2 * k + 1)) = components[k].decay / rate;
  }
  return u;
}

}  // namespace

DampedFit fit_damped_exponentials(std::span<const Complex> y, double rate, std::span<const DampedComponent> seeds,
                                  const FitOptions& options) {
  DampedFit fit;
  fit.components.assign(seeds.begin(), seeds.end());
  const Index samples = Index(y.size());
  const Index k_count = Index(seeds.size());
  if (k_count == 0 || samples <= 2 * k_count) return fit;

  Unknowns u = unknowns_of(seeds, rate);
  MatrixXcd phi = basis(u, samples);
  Projection p = project(phi, y);
  if (!p.ok) return fit;

  double lambda = 1e-3;
  for (fit.iterations = 0; fit.iterations < options.max_iterations; ++fit.iterations) {
    // Kaufman's Jacobian of the projected residual: -(I - Q Q^H) D.
    MatrixXcd d = model_derivatives(phi, p.amplitudes);
    d -= p.q * (p.q.adjoint() * d);
    const MatrixXd j = stacked(MatrixXcd(-d));
    const VectorXd r = stacked(p.residual);
    const MatrixXd a = j.transpose() * j;
    const VectorXd g = j.transpose() * r;
    bool improved = false;
    for (int attempt = 0; attempt < 30 && !improved; ++attempt) {
      MatrixXd damped = a;
      damped.diagonal() += lambda * a.diagonal().cwiseMax(1e-30);
      const VectorXd step = damped.ldlt().solve(-g);
      if (!step.allFinite()) break;
      Unknowns trial{u.theta + step};
      const MatrixXcd trial_phi = basis(trial, samples);
      Projection trial_p = project(trial_phi, y);
      if (trial_p.ok && trial_p.cost <= p.cost) {
        const double decrease = (p.cost - trial_p.cost) / std::max(p.cost, 1e-300);
        u = std::move(trial);
        phi = trial_phi;
        p = std::move(trial_p);
        lambda = std::max(lambda / 3.0, 1e-12);
        improved = true;
        if (decrease < options.tolerance) {
          fit.converged = true;
        }
      } else {
        lambda *= 4.0;
      }
    }
    // No step lowers the residual any more: a minimum.
    if (!improved) fit.converged = true;
    if (fit.converged) break;
  }
  if (!fit.converged) {
    fit.components.assign(seeds.begin(), seeds.end());
    return fit;
  }

  for (Index k = 0; k < k_count; ++k) {
    DampedComponent& c = fit.components[std::size_t(k)];
    c.frequency = u.theta(2 * k) * rate / two_pi;
    c.decay = u.theta(2 * k + 1) * rate;
    c.amplitude = p.amplitudes(k);
  }
  // Real degrees of freedom: 2N observations, 4K unknowns.
  fit.noise_variance = p.cost / double(samples - 2 * k_count);
  bool ok = false;
  const MatrixXd cov = covariance(phi, p.amplitudes, fit.noise_variance, ok);
  if (!ok) {
    fit.converged = false;
    fit.components.assign(seeds.begin(), seeds.end());
    return fit;
  }
  fit.spreads = spreads_of(cov, p.amplitudes, rate);
  return fit;
}

std::vector<ComponentSpread> cramer_rao_spreads(std::span<const DampedComponent> components, std::size_t samples,
                                                double rate, double noise_variance) {
  const Unknowns u = unknowns_of(components, rate);
  const MatrixXcd phi = basis(u, Index(samples));
  VectorXcd c(Index(components.size()));
  for (std::size_t k = 0; k < components.size(); ++k) c(Index(k)) = components[k].amplitude;
  bool ok = false;
  const MatrixXd cov = covariance(phi, c, noise_variance, ok);
  if (!ok) return {};
  return spreads_of(cov, c, rate);
}

}  // namespace ondrel::refine
