#include <cmath>

#include "analysis/peak_matching.hpp"

namespace ondrel {

namespace {
constexpr double pi = 3.141592653589793;
constexpr double ln10_over_20pi = 0.03664677994397139;  // dB fall per second -> bandwidth (Hz)
constexpr double twenty_over_ln10 = 8.685889638065035;  // natural log -> dB
}  // namespace

std::optional<Resonance> resonance_from_pair(const Peak& a, const Peak& b, float t1, float t2,
                                             float wsize) {
  const float a1 = a.amplitude;
  const float a2 = b.amplitude;
  if (!(a1 > a2)) return std::nullopt;  // the level did not fall: no decay to measure

  // Δt in float, then widened; t2 == t1 gives an infinite bandwidth, t2 < t1
  // a negative one: neither is refused.
  const float dt_f = t2 - t1;
  const double kappa = ln10_over_20pi / static_cast<double>(dt_f);
  const float fall_dB = a1 - a2;
  const float beta = static_cast<float>(static_cast<double>(fall_dB) * kappa);
  const double beta_d = static_cast<double>(beta);

  // Level at time 0 of the envelope exp(-pi beta t) whose mean over the
  // first window [t1, t1 + wsize] is a1:
  // A0 = a1_lin * x / ((1 - exp(-x)) * exp(-pi beta t1)), x = pi wsize beta.
  const double x = (pi * static_cast<double>(wsize)) * beta_d;
  const double level = std::exp(static_cast<double>(a1) * db_to_linear_factor) * x;
  const double mean_factor = (1.0 - std::exp(-x)) * std::exp(beta_d * (-pi * static_cast<double>(t1)));
  const float amplitude = static_cast<float>(std::log(level / mean_factor) * twenty_over_ln10);

  return Resonance{b.frequency, amplitude, beta, doubling_single};
}

}  // namespace ondrel
