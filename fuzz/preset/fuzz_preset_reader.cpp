// Feeds arbitrary bytes to the preset reader and checks what it promises:
// no crash, and lists that are empty or hold N, N and N - 1 entries with
// 1 <= N <= 8 and every value inside its range.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "preset/preset_parser.hpp"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

#define check(ok) ((ok) ? void(0) : fail(#ok))

bool inside(float v, ondrel::FloatRange range) { return v >= range.lo && v <= range.hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ondrel;
  AnalysisSteps analysis;
  RelativeSteps relative;
  MergeSteps merge;
  std::int32_t default_iterations = -1;
  detail::read_preset_bytes(std::string_view(reinterpret_cast<const char*>(data), size), analysis,
                            relative, merge, default_iterations);

  const std::size_t n = analysis.size();
  check(default_iterations >= 0);
  check(n <= static_cast<std::size_t>(max_preset_iterations));
  check(relative.size() == n);
  check(n == 0 ? merge.empty() : merge.size() == n - 1);
  for (const AnalysisSettings& a : analysis) {
    check(inside(a.wsize, ranges::wsize) && inside(a.fftsize, ranges::fftsize));
    check(inside(a.t1, ranges::t1) && inside(a.t2, ranges::t2));
    check(inside(a.left_dB_floor, ranges::left_dB_floor));
    check(inside(a.right_dB_floor, ranges::right_dB_floor));
    check(inside(a.peak_height, ranges::peak_height));
    check(inside(a.peak_threshold, ranges::peak_threshold));
    check(a.peak_width >= 1 && a.peak_width <= 32);
    check(a.window_type == window_blackman || a.window_type == window_exact_blackman ||
          (a.window_type >= window_bh_67 && a.window_type <= window_bh_74));
    check(a.peak_mode <= peak_mode_mean_smaller);
  }
  for (const RelativeSettings& r : relative) {
    check(r.t1_rel >= 0.0f && r.t1_rel <= 1.0f && r.t2_rel >= 0.0f && r.t2_rel <= 1.0f);
    check(r.wsize_rel >= 0.0f && r.wsize_rel <= 1.0f);
    check(inside(r.peak_coef, ranges::peak_coef) && inside(r.res_coef, ranges::res_coef));
  }
  for (const MergeSettings& m : merge) {
    check(inside(m.res_threshold, ranges::res_threshold));
    check(m.max_d_band >= -ranges::max_d_band.hi && m.max_d_band <= ranges::max_d_band.hi);
    check(m.min_d_reldeltaT >= -1.0f && m.min_d_reldeltaT <= 1.0f);
    // The minimum test is only switched on together with doubling (whose
    // bandwidth may still be 0).
    check(!(m.min_d_reldeltaT > 0.0f) || m.max_d_band >= 0.0f);
  }
  return 0;
}
