#include "refine/band_pencil.hpp"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::refine {

namespace {

using Complex = std::complex<double>;

// The pencil only starts the fit, which then takes every sample: its
// Hankel matrix holds the first max_rows samples' rows, of at most
// max_columns columns each, enough to part a dozen poles without an SVD
// that costs more than the fit.
constexpr std::size_t max_rows = 1024;
constexpr std::size_t columns_per_pole = 6;
constexpr std::size_t min_columns = 16;

}  // namespace

std::vector<std::vector<DampedComponent>> band_pencils(const BandSignal& signal, std::span<const Complex> data,
                                                       std::size_t most) {
  std::vector<std::vector<DampedComponent>> orders;
  const std::size_t n = data.size();
  if (most == 0 || n < 3 * most + 3) return orders;
  const std::size_t columns = std::min(n / 3, std::max(min_columns, columns_per_pole * most));
  if (columns <= most) return orders;
  const std::size_t rows = std::min(n, max_rows) + 1 - columns;
  Eigen::MatrixXcd y(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(columns));
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t l = 0; l < columns; ++l) y(Eigen::Index(i), Eigen::Index(l)) = data[i + l];
  }
  const Eigen::BDCSVD<Eigen::MatrixXcd> svd(y, Eigen::ComputeThinV);
  const Eigen::VectorXd& s = svd.singularValues();
  if (!(s(0) > 0.0) || !std::isfinite(s(0))) return orders;
  const double step = double(signal.decimation) / signal.sound_rate;  // s between band samples
  for (std::size_t order = 1; order <= most; ++order) {
    // Each row is a combination of (1, z, .., z^(L-1)) over the poles z:
    // the signal subspace's shift invariance gives them.
    const Eigen::MatrixXcd q = svd.matrixV().leftCols(Eigen::Index(order)).conjugate();
    const Eigen::Index l = Eigen::Index(columns - 1);
    const Eigen::MatrixXcd phi = q.topRows(l).completeOrthogonalDecomposition().solve(q.bottomRows(l));
    const Eigen::ComplexEigenSolver<Eigen::MatrixXcd> eigen(phi, false);
    std::vector<DampedComponent> poles;
    if (eigen.info() == Eigen::Success) {
      for (Eigen::Index i = 0; i < eigen.eigenvalues().size(); ++i) {
        const Complex z = eigen.eigenvalues()(i);
        if (!(std::abs(z) > 0.0) || !std::isfinite(std::abs(z))) continue;
        const double decay = std::max(-std::log(std::abs(z)) / step, 0.0);
        const double frequency = signal.centre + std::arg(z) / (2.0 * std::numbers::pi * step);
        poles.push_back({frequency, decay, Complex(0.0, 0.0)});
      }
    }
    orders.push_back(std::move(poles));
  }
  return orders;
}

std::vector<DampedComponent> band_pencil(const BandSignal& signal, std::span<const Complex> data, std::size_t order) {
  std::vector<std::vector<DampedComponent>> orders = band_pencils(signal, data, order);
  return order > 0 && orders.size() == order ? std::move(orders.back()) : std::vector<DampedComponent>{};
}

}  // namespace ondrel::refine
