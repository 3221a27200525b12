#include "refine/damped_fit.hpp"

#include "refine/complex_steps.hpp"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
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

double step_seconds(const SampleClock& clock) { return double(clock.step) / clock.rate; }

// The data's products with an exponential: sum_m conj(exp(s t_m)) y_m and
// sum_m t_m conj(exp(s t_m)) y_m. With the gain, these are every column's
// product with the data.
std::pair<Complex, Complex> data_products(Complex s, const SampleClock& clock, std::span<const Complex> y) {
  const Complex cs = std::conj(s);
  const std::array<Complex, block> powers = powers_of(std::exp(cs * step_seconds(clock)));
  double r0 = 0.0, i0 = 0.0, r1 = 0.0, i1 = 0.0;
  for (std::size_t m0 = 0; m0 < y.size(); m0 += block) {
    const Complex base = std::exp(cs * clock.time(m0));
    const std::size_t count = std::min(block, y.size() - m0);
    for (std::size_t i = 0; i < count; ++i) {
      const Complex v = mul(mul(base, powers[i]), y[m0 + i]);
      const double t = clock.time(m0 + i);
      r0 += v.real();
      i0 += v.imag();
      r1 += t * v.real();
      i1 += t * v.imag();
    }
  }
  return {{r0, i0}, {r1, i1}};
}

// out_m += coefficient exp(s t_m).
void add_exponential(Complex coefficient, Complex s, const SampleClock& clock, std::span<Complex> out) {
  const std::array<Complex, block> powers = powers_of(std::exp(s * step_seconds(clock)));
  for (std::size_t m0 = 0; m0 < out.size(); m0 += block) {
    const Complex base = mul(coefficient, std::exp(s * clock.time(m0)));
    const std::size_t count = std::min(block, out.size() - m0);
    for (std::size_t i = 0; i < count; ++i) out[m0 + i] += mul(base, powers[i]);
  }
}

// sum_m t_m^k exp(x t_m) for k = 0, 1, 2 over samples m < n: the products
// of two columns, x the conjugate of one exponent plus the other. The
// series in m, A = sum w^m, B = sum m w^m, C = sum m^2 w^m with
// w = exp(x step), are built by doubling their length and adding one term,
// along the bits of n, each power of w an exact exp: log2(n) steps whose
// rounding is that of adding the terms one by one or better, whatever w
// (no closed form's cancellation where w nears 1, a mode that hardly
// decays over the span).
struct PowerSums {
  Complex t0, t1, t2;
};

PowerSums power_sums(Complex x, const SampleClock& clock, std::size_t n) {
  Complex a = 0.0, b = 0.0, c = 0.0;
  std::size_t length = 0;
  const auto power = [&](std::size_t l) { return std::exp(x * (double(l * clock.step) / clock.rate)); };
  for (int bit = 63; bit >= 0; --bit) {
    if (length > 0) {
      // Sum over m < 2L from m < L: the second half is w^L times the first
      // with m + L in place of m.
      const Complex p = power(length);
      const double l = double(length);
      c += mul(p, c + 2.0 * l * b + l * l * a);
      b += mul(p, b + l * a);
      a += mul(p, a);
      length *= 2;
    }
    if ((n >> bit) & 1u) {
      const Complex p = power(length);
      const double l = double(length);
      a += p;
      b += l * p;
      c += l * l * p;
      length += 1;
    }
  }
  // t_m = t_first + m step.
  const double t_first = clock.time(0);
  const double dt = step_seconds(clock);
  const Complex e = std::exp(x * t_first);
  return {mul(e, a), mul(e, t_first * a + dt * b), mul(e, t_first * t_first * a + 2.0 * t_first * dt * b + dt * dt * c)};
}

// The model's columns all have the form (alpha + beta t_m) exp(s t_m): for
// each exponent (s_k for phi_k and, with a conjugate, sigma_k = conj(s_k) -
// i W for psi_k) its value column phi (alpha = gain, beta = 0) and its
// derivative column d phi / ds (alpha = gain', beta = gain). The base
// columns are numbered value columns first, then derivative columns, in
// the order of the exponents.
struct Exponents {
  std::vector<Complex> s;
  std::vector<ExponentialGain> gain;
  Index components = 0;
  bool conjugate = false;
  Index count() const { return Index(s.size()); }
  Index value(Index e) const { return e; }
  Index derivative(Index e) const { return count() + e; }
  Complex alpha(Index col) const {
    return col < count() ? gain[std::size_t(col)].value : gain[std::size_t(col - count())].derivative;
  }
  Complex beta(Index col) const { return col < count() ? Complex(0.0, 0.0) : gain[std::size_t(col - count())].value; }
  Complex exponent(Index col) const { return s[std::size_t(col < count() ? col : col - count())]; }
};

Exponents exponents_of(const ExponentialBasis& basis, const Unknowns& u) {
  Exponents x;
  x.components = u.size() / 2;
  x.conjugate = basis.has_conjugate();
  for (Index k = 0; k < x.components; ++k) x.s.push_back(Complex(-u(2 * k + 1), u(2 * k)));
  if (x.conjugate) {
    for (Index k = 0; k < x.components; ++k) {
      x.s.push_back(std::conj(x.s[std::size_t(k)]) - Complex(0.0, basis.conjugate_shift()));
    }
  }
  for (const Complex& s : x.s) x.gain.push_back(basis.gain(s));
  return x;
}

// sum_m conj(alpha_i + beta_i t_m) (alpha_j + beta_j t_m) exp(x t_m) from
// the power sums at x; ai and bi already conjugated.
Complex column_product(Complex ai, Complex bi, Complex aj, Complex bj, const PowerSums& t) {
  return mul(mul(ai, aj), t.t0) + mul(mul(ai, bj) + mul(bi, aj), t.t1) + mul(mul(bi, bj), t.t2);
}

// The product of base columns i (of exponent e1) and j (of e2) from the
// power sums at x = conj(s_e1) + s_e2.
Complex column_product(const Exponents& x, Index i, Index j, const PowerSums& t) {
  return column_product(std::conj(x.alpha(i)), std::conj(x.beta(i)), x.alpha(j), x.beta(j), t);
}

// The Hermitian matrix of every base column's product with every other,
// sum_m conj(col_i) col_j, in closed form.
MatrixXcd base_gram(const Exponents& x, const SampleClock& clock, std::size_t n) {
  const Index e_count = x.count();
  MatrixXcd h(2 * e_count, 2 * e_count);
  for (Index e1 = 0; e1 < e_count; ++e1) {
    for (Index e2 = e1; e2 < e_count; ++e2) {
      const PowerSums t = power_sums(std::conj(x.s[std::size_t(e1)]) + x.s[std::size_t(e2)], clock, n);
      for (const Index i : {x.value(e1), x.derivative(e1)}) {
        for (const Index j : {x.value(e2), x.derivative(e2)}) {
          h(i, j) = column_product(x, i, j, t);
          h(j, i) = std::conj(h(i, j));
        }
      }
    }
  }
  return h;
}

// sum_m conj(col_i) y_m for every base column.
VectorXcd base_data_products(const Exponents& x, const SampleClock& clock, std::span<const Complex> y) {
  VectorXcd out(2 * x.count());
  for (Index e = 0; e < x.count(); ++e) {
    const auto [u0, u1] = data_products(x.s[std::size_t(e)], clock, y);
    const ExponentialGain& g = x.gain[std::size_t(e)];
    out(x.value(e)) = mul(std::conj(g.value), u0);
    out(x.derivative(e)) = mul(std::conj(g.derivative), u0) + mul(std::conj(g.value), u1);
  }
  return out;
}

// The real unknowns' columns as combinations of the base columns. The model
// c phi + conj(c) psi = Re(c) (phi + psi) + Im(c) i (phi - psi): the linear
// columns. Its derivatives: ds/domega = i, ds/dd = -1, and for the
// conjugate column dsigma/domega = -i, dsigma/dd = -1, so
// d/domega = i (c dphi - conj(c) dpsi), d/dd = -(c dphi + conj(c) dpsi).
// A real column's product with another, stacked [Re; Im], is the real part
// of the complex one: Re sum conj(a) b.
MatrixXcd linear_map(const Exponents& x) {
  const Index k_count = x.components;
  MatrixXcd m = MatrixXcd::Zero(2 * x.count(), 2 * k_count);
  const Complex i(0.0, 1.0);
  for (Index k = 0; k < k_count; ++k) {
    m(x.value(k), 2 * k) = 1.0;
    m(x.value(k), 2 * k + 1) = i;
    if (x.conjugate) {
      m(x.value(k_count + k), 2 * k) = 1.0;
      m(x.value(k_count + k), 2 * k + 1) = -i;
    }
  }
  return m;
}

MatrixXcd derivative_map(const Exponents& x, const VectorXcd& c) {
  const Index k_count = x.components;
  MatrixXcd m = MatrixXcd::Zero(2 * x.count(), 2 * k_count);
  const Complex i(0.0, 1.0);
  for (Index k = 0; k < k_count; ++k) {
    m(x.derivative(k), 2 * k) = i * c(k);
    m(x.derivative(k), 2 * k + 1) = -c(k);
    if (x.conjugate) {
      m(x.derivative(k_count + k), 2 * k) = -i * std::conj(c(k));
      m(x.derivative(k_count + k), 2 * k + 1) = -std::conj(c(k));
    }
  }
  return m;
}

MatrixXd real_products(const MatrixXcd& a, const MatrixXcd& h, const MatrixXcd& b) {
  return (a.adjoint() * h * b).real();
}

// The amplitudes' least squares for one trial of the frequencies and
// decays, from the columns' Gram matrix G = L^T L and their products with
// the data L^T y, both without forming a column: G from the closed-form
// sums, L^T y from one pass over the data per exponent. Only the residual
// is written out, so that its norm, which the search compares from trial
// to trial, is exact, not a difference of large sums. G is factored
// scaled to a unit diagonal (the conjugate columns are thousands of times
// weaker than the others); its condition number is the square of the
// columns', which leaves the amplitudes to a relative cond(G) eps, and
// columns so near dependence that that is no longer small (two components
// closing on one frequency) have no unique amplitudes.
constexpr double min_gram_rcond = 1e-12;

struct Projection {
  Exponents x;
  MatrixXcd h;   // base columns' products
  VectorXcd hy;  // base columns' products with the data
  MatrixXcd linear;  // linear_map(x)
  VectorXd scale;    // of G's rows and columns
  Eigen::LLT<MatrixXd> gram;  // of G scaled
  VectorXd ab;  // the real amplitudes (Re c_k, Im c_k)
  VectorXcd amplitudes;
  std::vector<Complex> residual;
  double cost = 0.0;  // |residual|^2
  bool ok = false;
};

Projection project(const ExponentialBasis& basis, const Unknowns& u, std::span<const Complex> y) {
  Projection p;
  if (!u.allFinite()) return p;
  const SampleClock clock = basis.clock();
  p.x = exponents_of(basis, u);
  for (const ExponentialGain& g : p.x.gain) {
    if (!std::isfinite(std::abs(g.value)) || !std::isfinite(std::abs(g.derivative))) return p;
  }
  p.h = base_gram(p.x, clock, y.size());
  p.hy = base_data_products(p.x, clock, y);
  p.linear = linear_map(p.x);
  const MatrixXd g = real_products(p.linear, p.h, p.linear);
  const VectorXd ly = (p.linear.adjoint() * p.hy).real();
  if (!g.allFinite() || !ly.allFinite() || !(g.diagonal().minCoeff() > 0.0)) return p;
  p.scale = g.diagonal().cwiseSqrt();
  const MatrixXd scaled = p.scale.cwiseInverse().asDiagonal() * g * p.scale.cwiseInverse().asDiagonal();
  p.gram.compute(scaled);
  if (p.gram.info() != Eigen::Success || !(p.gram.rcond() > min_gram_rcond)) return p;
  p.ab = p.gram.solve(ly.cwiseQuotient(p.scale)).cwiseQuotient(p.scale);
  const Index k_count = p.x.components;
  p.amplitudes.resize(k_count);
  for (Index k = 0; k < k_count; ++k) p.amplitudes(k) = Complex(p.ab(2 * k), p.ab(2 * k + 1));
  if (!p.amplitudes.allFinite()) return p;
  // The residual: the data less every exponential of the model, c gain
  // exp(s t) and conj(c) gain exp(sigma t).
  p.residual.assign(y.begin(), y.end());
  for (Index k = 0; k < k_count; ++k) {
    add_exponential(-mul(p.amplitudes(k), p.x.gain[std::size_t(k)].value), p.x.s[std::size_t(k)], clock, p.residual);
    if (p.x.conjugate) {
      const std::size_t e = std::size_t(k_count + k);
      add_exponential(-mul(std::conj(p.amplitudes(k)), p.x.gain[e].value), p.x.s[e], clock, p.residual);
    }
  }
  double cost = 0.0;
  for (const Complex& v : p.residual) cost += v.real() * v.real() + v.imag() * v.imag();
  p.cost = cost;
  p.ok = std::isfinite(p.cost);
  return p;
}

// Kaufman's Jacobian of the projected residual, J = -(I - P) D, P the
// projection onto the linear columns L and D the model's derivatives: its
// normal matrix D^T (I - P) D = D^T D - W^T W with W = R^-T L^T D (G =
// R^T R), and its gradient J^T r = -D^T r = -(D^T y - D^T L ab), the
// residual being orthogonal to L already. All from the base products.
struct Kaufman {
  MatrixXd normal;
  VectorXd gradient;
};

Kaufman kaufman(const Projection& p) {
  const MatrixXcd d = derivative_map(p.x, p.amplitudes);
  const MatrixXd dd = real_products(d, p.h, d);
  const MatrixXd ld = real_products(p.linear, p.h, d);
  const VectorXd dy = (d.adjoint() * p.hy).real();
  MatrixXd w = p.scale.cwiseInverse().asDiagonal() * ld;
  p.gram.matrixL().solveInPlace(w);
  Kaufman out;
  out.normal = dd - w.transpose() * w;
  out.gradient = -(dy - ld.transpose() * p.ab);
  return out;
}

struct Covariance {
  MatrixXd cov;  // of (omega_k, d_k, Re c_k, Im c_k) for every k, per unit noise variance
  double dof_trace = 0.0;  // tr(A^-1 B): what the fit takes of the residual's expected power
  bool ok = false;
};

// The full model's columns in the real unknowns (omega_k, d_k, Re c_k,
// Im c_k), as combinations of the base columns.
MatrixXcd jacobian_map(const Exponents& x, const VectorXcd& c) {
  const MatrixXcd d = derivative_map(x, c);
  const MatrixXcd l = linear_map(x);
  MatrixXcd j(d.rows(), 4 * x.components);
  for (Index k = 0; k < x.components; ++k) {
    j.col(4 * k) = d.col(2 * k);
    j.col(4 * k + 1) = d.col(2 * k + 1);
    j.col(4 * k + 2) = l.col(2 * k);
    j.col(4 * k + 3) = l.col(2 * k + 1);
  }
  return j;
}

// sum_l rho_l sum_{m < n - l} conj(col_i(m)) col_j(m + l) over the lags
// l >= 1 of the noise's correlation. col_j(m + l) is again a column of the
// same form, exp(s lag) ((alpha + beta lag) + beta t_m) exp(s t_m) with
// lag = l step, and the sums over m < n - l are those over m < n less
// their last l terms.
MatrixXcd lagged_gram(const Exponents& x, const SampleClock& clock, std::size_t n, const std::vector<double>& rho) {
  const Index e_count = x.count();
  const std::size_t lags = std::min(rho.size(), n);
  const double dt = step_seconds(clock);
  MatrixXcd out = MatrixXcd::Zero(2 * e_count, 2 * e_count);
  if (lags < 2) return out;
  // exp(s_e l step) for every exponent and lag, by products (a few tens of
  // them: their rounding stays at a few tens of eps).
  std::vector<std::vector<Complex>> shifts(static_cast<std::size_t>(e_count));
  for (Index e = 0; e < e_count; ++e) {
    const Complex one_step = std::exp(x.s[std::size_t(e)] * dt);
    std::vector<Complex>& v = shifts[std::size_t(e)];
    v.resize(lags);
    v[0] = 1.0;
    for (std::size_t l = 1; l < lags; ++l) v[l] = mul(v[l - 1], one_step);
  }
  for (Index e1 = 0; e1 < e_count; ++e1) {
    for (Index e2 = 0; e2 < e_count; ++e2) {
      const Complex xs = std::conj(x.s[std::size_t(e1)]) + x.s[std::size_t(e2)];
      PowerSums t = power_sums(xs, clock, n);
      // The last terms, exp(xs t_{n-l}), from the last sample back.
      const Complex back = std::exp(-xs * dt);
      Complex e = std::exp(xs * clock.time(n - 1));
      for (std::size_t l = 1; l < lags; ++l) {
        const double tm = clock.time(n - l);
        t.t0 -= e;
        t.t1 -= tm * e;
        t.t2 -= tm * tm * e;
        e = mul(e, back);
        const double lag = double(l) * dt;
        const Complex shift = shifts[std::size_t(e2)][l];
        for (const Index i : {x.value(e1), x.derivative(e1)}) {
          const Complex ai = std::conj(x.alpha(i)), bi = std::conj(x.beta(i));
          for (const Index j : {x.value(e2), x.derivative(e2)}) {
            const Complex aj = mul(shift, x.alpha(j) + lag * x.beta(j));
            const Complex bj = mul(shift, x.beta(j));
            out(i, j) += rho[l] * column_product(ai, bi, aj, bj, t);
          }
        }
      }
    }
  }
  return out;
}

// The covariance of least squares in noise of correlation rho, for unit
// noise variance E|w|^2 = 1: with J the Jacobian of the full model in the
// real unknowns, A = J^T J and B = J^T R J, the estimates scatter as
// (1/2) A^-1 B A^-1 (each real half of circular noise carries half its
// power). For white noise B = A and this is the inverse of the Fisher
// information, the Cramer-Rao bound's form.
Covariance covariance(const Exponents& x, const MatrixXcd& h, const VectorXcd& c, const SampleClock& clock,
                      std::size_t n, const std::vector<double>& rho) {
  const MatrixXcd j = jacobian_map(x, c);
  const MatrixXd a = real_products(j, h, j);
  Covariance out;
  if (!a.allFinite()) return out;
  Eigen::LDLT<MatrixXd> ldlt(a);
  if (ldlt.info() != Eigen::Success || !ldlt.isPositive()) return out;
  const MatrixXd a_inverse = ldlt.solve(MatrixXd::Identity(a.rows(), a.cols()));
  if (!a_inverse.allFinite()) return out;
  if (rho.empty()) {
    out.cov = 0.5 * a_inverse;
    out.dof_trace = double(a.rows());
  } else {
    const MatrixXd lagged = real_products(j, lagged_gram(x, clock, n, rho), j);
    const MatrixXd b = rho[0] * a + lagged + lagged.transpose();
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

// The components, their spreads and the noise level at the solution u;
// not converged (the seeds back) when the covariance cannot be had.
DampedFit finish(DampedFit fit, const Unknowns& u, Projection p, const ExponentialBasis& basis,
                 const FitOptions& options, std::span<const DampedComponent> seeds) {
  const Index k_count = u.size() / 2;
  const std::size_t samples = p.residual.size();
  for (Index k = 0; k < k_count; ++k) {
    DampedComponent& c = fit.components[std::size_t(k)];
    c.frequency = u(2 * k) / two_pi;
    c.decay = u(2 * k + 1);
    c.amplitude = p.amplitudes(k);
  }
  const Covariance cov = covariance(p.x, p.h, p.amplitudes, basis.clock(), samples, options.noise_correlation);
  // What the residual keeps of the noise: E|r|^2 = E|w|^2 (N - tr(A^-1 B) / 2).
  const double kept = double(samples) - cov.dof_trace / 2.0;
  if (!cov.ok || !(kept > 0.0)) {
    fit.converged = false;
    fit.components.assign(seeds.begin(), seeds.end());
    return fit;
  }
  fit.noise_variance = p.cost / kept;
  fit.spreads = spreads_of(cov.cov, p.amplitudes, fit.noise_variance);
  fit.residual = std::move(p.residual);
  return fit;
}

// Where a fit starts: the seeds' unknowns and the amplitudes' projection;
// none when the seeds cannot start one (no seeds, too few samples, values
// that are not finite, dependent columns).
std::optional<std::pair<Unknowns, Projection>> start_at(std::span<const Complex> y, const ExponentialBasis& basis,
                                                        std::span<const DampedComponent> seeds) {
  const std::size_t k_count = seeds.size();
  if (k_count == 0 || y.size() <= 2 * k_count || basis.samples() != y.size()) return std::nullopt;
  Unknowns u = unknowns_of(seeds);
  if (!u.allFinite()) return std::nullopt;
  Projection p = project(basis, u, y);
  if (!p.ok) return std::nullopt;
  return std::pair{std::move(u), std::move(p)};
}

}  // namespace

void add_component(const ExponentialBasis& basis, const DampedComponent& c, std::span<Complex> out) {
  const SampleClock clock = basis.clock();
  const Complex s(-c.decay, two_pi * c.frequency);
  add_exponential(mul(c.amplitude, basis.gain(s).value), s, clock, out);
  if (basis.has_conjugate()) {
    const Complex sigma = std::conj(s) - Complex(0.0, basis.conjugate_shift());
    add_exponential(mul(std::conj(c.amplitude), basis.gain(sigma).value), sigma, clock, out);
  }
}

DampedFit fit_damped_exponentials(std::span<const Complex> y, const ExponentialBasis& basis,
                                  std::span<const DampedComponent> seeds, const FitOptions& options) {
  DampedFit fit;
  fit.components.assign(seeds.begin(), seeds.end());
  std::optional<std::pair<Unknowns, Projection>> start = start_at(y, basis, seeds);
  if (!start) return fit;
  const Index samples = Index(y.size());
  const Index k_count = Index(seeds.size());
  Unknowns u = std::move(start->first);
  Projection p = std::move(start->second);

  double lambda = 1e-3;
  std::vector<double> costs{p.cost};  // after every iteration
  for (fit.iterations = 0; fit.iterations < options.max_iterations; ++fit.iterations) {
    const Kaufman k = kaufman(p);
    const MatrixXd& a = k.normal;
    const VectorXd& g = k.gradient;
    // An unknown held at a bound that the descent pushes further out stays
    // there, and the step is solved for the others: clamping a step that
    // leaves the box is no descent of the predicted size, and the damping
    // would grow until the search crawls along the bound.
    const double omega_bound = two_pi * options.max_frequency;
    std::vector<Index> free;
    for (Index i = 0; i < u.size(); ++i) {
      const bool frequency = i % 2 == 0;
      const double low = frequency ? -omega_bound : options.min_decay;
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
      for (Index c = 0; c < k_count; ++c) {
        trial(2 * c) = std::clamp(trial(2 * c), -omega_bound, omega_bound);
        trial(2 * c + 1) = std::clamp(trial(2 * c + 1), options.min_decay, options.max_decay);
      }
      Projection trial_p = project(basis, trial, y);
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
  return finish(std::move(fit), u, std::move(p), basis, options, seeds);
}

DampedFit evaluate_at_seeds(std::span<const Complex> y, const ExponentialBasis& basis,
                            std::span<const DampedComponent> seeds, const FitOptions& options) {
  DampedFit fit;
  fit.components.assign(seeds.begin(), seeds.end());
  std::optional<std::pair<Unknowns, Projection>> start = start_at(y, basis, seeds);
  if (!start) return fit;
  fit.converged = true;
  return finish(std::move(fit), start->first, std::move(start->second), basis, options, seeds);
}

DampedFit fit_damped_exponentials(std::span<const Complex> y, double rate, std::span<const DampedComponent> seeds,
                                  const FitOptions& options) {
  return fit_damped_exponentials(y, SampledExponentials(y.size(), rate), seeds, options);
}

std::vector<ComponentSpread> cramer_rao_spreads(std::span<const DampedComponent> components, std::size_t samples,
                                                double rate, double noise_variance) {
  const SampledExponentials basis(samples, rate);
  const Exponents x = exponents_of(basis, unknowns_of(components));
  VectorXcd c(Index(components.size()));
  for (std::size_t k = 0; k < components.size(); ++k) c(Index(k)) = components[k].amplitude;
  const Covariance cov = covariance(x, base_gram(x, basis.clock(), samples), c, basis.clock(), samples, {});
  if (!cov.ok) return {};
  return spreads_of(cov.cov, c, noise_variance);
}

}  // namespace ondrel::refine
