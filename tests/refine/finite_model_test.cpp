// What refine would write is checked whole before the first file: the first
// value that is not a finite number is named as the JSON file names it.
#include "refine/finite_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "refine/refined_outputs.hpp"

namespace ondrel::refine {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Case {
  const char* name;
  std::function<void(Refinement&)> spoil;
  const char* named;  // "": every value finite
};

class FirstNonFinite : public testing::TestWithParam<Case> {};

TEST_P(FirstNonFinite, NamesTheFirstValue) {
  Refinement r;
  r.noise_rms = 1e-4;
  r.span_start = 0.01;
  r.span_end = 1.5;
  RefinedResonance a;
  a.frequency = 440.0;
  a.amplitude = 0.2;
  a.bandwidth = 1.5;
  a.phase = 0.3;
  a.frequency_std = 1e-3;
  a.amplitude_std = 1e-4;
  a.bandwidth_std = 2e-3;
  RefinedResonance b = a;
  b.frequency = 1210.0;
  r.resonances = {a, b};
  GetParam().spoil(r);
  const ResonanceModel model = as_resonance_model(r.resonances);
  const std::optional<std::string> got = first_non_finite(r, r.resonances, model);
  if (std::string(GetParam().named).empty()) {
    EXPECT_FALSE(got) << *got;
  } else {
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, GetParam().named);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, FirstNonFinite,
    testing::Values(Case{"all_finite", [](Refinement&) {}, ""},
                    Case{"noise_inf", [](Refinement& r) { r.noise_rms = inf; }, "noise_rms is inf"},
                    Case{"noise_nan", [](Refinement& r) { r.noise_rms = nan; }, "noise_rms is nan"},
                    Case{"span_end", [](Refinement& r) { r.span_end = inf; }, "span_s end is inf"},
                    Case{"second_bandwidth", [](Refinement& r) { r.resonances[1].bandwidth = nan; },
                         "resonance 1's bandwidth_hz is nan"},
                    Case{"first_deviation", [](Refinement& r) { r.resonances[0].amplitude_std = inf; },
                         "resonance 0's amplitude_std is inf"},
                    // Finite in double, beyond single precision in the other files.
                    Case{"frequency_beyond_float", [](Refinement& r) { r.resonances[1].frequency = 1e300; },
                         "resonance 1's frequency in single precision is inf"},
                    // An amplitude of 0 is -inf dB in the max and SDIF files.
                    Case{"zero_amplitude", [](Refinement& r) { r.resonances[0].amplitude = 0.0; },
                         "resonance 0's amplitude in dB is -inf"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ondrel::refine
