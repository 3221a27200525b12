/*
 * Searches a refinement for a NaN or an infinity and returns a phrase naming the first one met, or
 * nothing. The run's own figures come first, then the kept resonances field by field, then the
 * converted model. The search stops at its first hit, so this order decides which of several bad
 * values is reported.
 */
#include "refine/finite_model.hpp"

#include <cmath>
#include <locale>
#include <sstream>

namespace ondrel::refine {

namespace {

std::string named(const std::string& name, double value) {
  std::ostringstream s;
  // The classic locale keeps the number free of a decimal comma or digit grouping from the global
  // locale.
  s.imbue(std::locale::classic());
  s << name << " is " << value;
  return s.str();
}

std::string of_resonance(std::size_t k, const char* what) { return "resonance " + std::to_string(k) + "'s " + what; }

}  // namespace

std::optional<std::string> first_non_finite(const Refinement& r, const std::vector<RefinedResonance>& kept,
                                            const ResonanceModel& model) {
  const struct {
    const char* name;
    double value;
  } whole[] = {{"noise_rms", r.noise_rms}, {"span_s start", r.span_start}, {"span_s end", r.span_end}};
  for (const auto& w : whole) {
    if (!std::isfinite(w.value)) return named(w.name, w.value);
  }
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const RefinedResonance& x = kept[k];
    const struct {
      const char* name;
      // Optional, so that an estimate that is absent passes the check; only a value that is
      // present must be finite.
      std::optional<double> value;
    } fields[] = {{"frequency_hz", x.frequency},           {"amplitude", x.amplitude},
                  {"bandwidth_hz", x.bandwidth},           {"phase_rad", x.phase},
                  {"frequency_std_hz", x.frequency_std},   {"amplitude_std", x.amplitude_std},
                  {"bandwidth_std_hz", x.bandwidth_std}};
    for (const auto& f : fields) {
      if (f.value && !std::isfinite(*f.value)) return named(of_resonance(k, f.name), *f.value);
    }
  }
  // Counts again from 0, now in the model's order. This second pass is needed because a finite
  // double can still overflow in the conversion: 1e39 is beyond the largest float, about 3.4e38,
  // and an amplitude of zero is minus infinity in dB.
  std::size_t k = 0;
  for (const Resonance& m : model) {
    if (!std::isfinite(m.frequency)) return named(of_resonance(k, "frequency in single precision"), double(m.frequency));
    if (!std::isfinite(m.amplitude)) return named(of_resonance(k, "amplitude in dB"), double(m.amplitude));
    if (!std::isfinite(m.bandwidth)) return named(of_resonance(k, "bandwidth in single precision"), double(m.bandwidth));
    ++k;
  }
  return std::nullopt;
}

}  // namespace ondrel::refine
