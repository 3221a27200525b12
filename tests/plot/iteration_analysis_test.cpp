// The spectra handed to the picture are the ones the peaks come from.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/basic_model.hpp"
#include "plot/iteration_analysis.hpp"
#include "preset/resolve_steps.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::plot {
namespace {

TEST(IterationAnalysis, PeaksSitOnLocalMaximaOfTheSpectraAndMatchTheModel) {
  test::TempDir dir;
  const std::string path = dir.file("modes.wav");
  test::write_sound(path,
                    test::decaying_modes({{440.0, 0.5, 1.0}, {1250.0, 0.3, 2.5}, {5000.0, 0.1, 4.0}},
                                         44100.0, 44100, 1e-4),
                    44100);
  AnalysisSteps a{AnalysisSettings{}};
  RelativeSteps r{RelativeSettings{}};
  MergeSteps m;
  resolve_steps(a, r, m, 1.0f, 44100.0f);
  readsnd::FileObj reader(path.c_str());
  const IterationAnalysis got = analyse_iteration(reader, a.front());

  EXPECT_EQ(got.fft_size, 8192);
  EXPECT_EQ(got.window_samples, 4410);
  ResonanceModel model;
  std::int32_t p1 = 0, p2 = 0;
  build_basic_model(reader, a.front(), model, p1, p2);
  EXPECT_EQ(got.windows[0].peaks.size(), static_cast<std::size_t>(p1));
  EXPECT_EQ(got.windows[1].peaks.size(), static_cast<std::size_t>(p2));
  ASSERT_EQ(got.model.size(), model.size());
  auto it = model.begin();
  for (const Resonance& res : got.model) {
    EXPECT_EQ(res.frequency, it->frequency);
    EXPECT_EQ(res.amplitude, it->amplitude);
    EXPECT_EQ(res.bandwidth, it->bandwidth);
    ++it;
  }

  for (int w = 0; w < 2; ++w) {
    SCOPED_TRACE(w == 0 ? "window 1" : "window 2");
    const WindowAnalysis& win = got.windows[w];
    ASSERT_EQ(win.levels.size(), 4096u);
    ASSERT_FALSE(win.peaks.empty());
    for (const Peak& p : win.peaks) {
      const auto k = static_cast<std::size_t>(std::lround(p.frequency / got.bin_hz()));
      ASSERT_GT(k, 0u);
      ASSERT_LT(k + 1, win.levels.size());
      // The refined peak is at or above the bin it lies in, and that bin is
      // a local maximum at or above the window's floor.
      EXPECT_GE(p.amplitude, win.levels[k] - 1e-4f) << p.frequency;
      EXPECT_GE(win.levels[k], win.floor_dB);
      EXPECT_GE(win.levels[k], std::min(win.levels[k - 1], win.levels[k + 1]));
    }
  }
  // The strongest bin of window 1 is the 440 Hz mode, near 20 log10(0.5 / 2) dB.
  std::size_t best = 0;
  for (std::size_t k = 0; k < got.windows[0].levels.size(); ++k) {
    if (got.windows[0].levels[k] > got.windows[0].levels[best]) best = k;
  }
  EXPECT_NEAR(static_cast<double>(best) * got.bin_hz(), 440.0, got.bin_hz());
  EXPECT_NEAR(got.windows[0].levels[best], 20.0 * std::log10(0.25), 1.5);
}

}  // namespace
}  // namespace ondrel::plot
