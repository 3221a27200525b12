#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/basic_model.hpp"
#include "analysis/peaks.hpp"
#include "analysis/vectors/vector.hpp"
#include "dsp/windows/windows.hpp"
#include "tests/analysis/analysis_fixture.hpp"

namespace ondrel {
namespace {

using test::default_step;

class BasicModel : public ::testing::Test {
 protected:
  std::string bell() { return test::write_modes(dir, "bell.wav", {{440.0, 0.5, 3.0}, {1330.0, 0.2, 5.0}}, 0.5); }

  std::string run_error(const std::string& path, const AnalysisSettings& a) {
    readsnd::FileObj reader(path.c_str());
    ResonanceModel model;
    std::int32_t p1 = -1, p2 = -1;
    try {
      build_basic_model(reader, a, model, p1, p2);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no error";
  }

  test::TempDir dir;
};

TEST_F(BasicModel, RefusedInputs) {
  const std::string mono = bell();
  const std::string stereo = dir.file("stereo.wav");
  test::write_sound(stereo, std::vector<float>(2 * 4410, 0.25f), test::rate, 2);

  EXPECT_EQ(run_error(stereo, default_step()), "only mono sound files are supported");
  EXPECT_EQ(run_error(dir.file("missing.wav"), default_step()), "only mono sound files are supported");

  AnalysisSettings long_window = default_step();
  long_window.wsize = 0.2f;  // longer than the 0.18576 s FFT
  EXPECT_EQ(run_error(mono, long_window), "window size greater that FFT size");

  for (float wsize : {0.0f, 1.0f / 44100.0f}) {
    SCOPED_TRACE(wsize);
    AnalysisSettings tiny = default_step();
    tiny.wsize = wsize;
    EXPECT_EQ(run_error(mono, tiny), "window shorter than two samples");
  }
}

// A sound that grows between the windows: every pair rises, no resonance,
// but both windows' peaks are counted.
TEST_F(BasicModel, RisingSoundGivesEmptyModel) {
  const std::string path = test::write_modes(dir, "rise.wav", {{440.0, 0.1, -3.0}, {1500.0, 0.1, -2.0}}, 0.5);
  readsnd::FileObj reader(path.c_str());
  ResonanceModel model;
  std::int32_t p1 = -1, p2 = -1;
  build_basic_model(reader, default_step(), model, p1, p2);
  EXPECT_TRUE(model.empty());
  EXPECT_GE(p1, 2);
  EXPECT_GE(p2, 2);
}

// A 20 ms burst: the second window lies beyond the end and reads silence,
// which has no peak; the first window's peaks are still counted.
TEST_F(BasicModel, SilentSecondWindow) {
  const std::string path = test::write_modes(dir, "burst.wav", {{1000.0, 0.5, 2.0}}, 0.02);
  readsnd::FileObj reader(path.c_str());
  ResonanceModel model;
  std::int32_t p1 = -1, p2 = -1;
  build_basic_model(reader, default_step(), model, p1, p2);
  EXPECT_TRUE(model.empty());
  EXPECT_GE(p1, 1);
  EXPECT_EQ(p2, 0);
}

TEST_F(BasicModel, ResonanceTakesSecondWindowFrequency) {
  const std::string path = bell();
  readsnd::FileObj reader(path.c_str());
  ResonanceModel model;
  std::int32_t p1 = 0, p2 = 0;
  AnalysisSettings a = default_step();
  build_basic_model(reader, a, model, p1, p2);
  ASSERT_FALSE(model.empty());

  // The same window, made as the builder makes it, and the peaks of the
  // second window: every resonance carries one of their frequencies.
  const std::int32_t n = 4410;
  matmtl::Vector window(n, 0.0f);
  generate_window(a.window_type, n, window.data(), nullptr, nullptr, nullptr, 0.0f, nullptr);
  float sum = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) sum += window[i];
  const float scale = 1.0f / sum;
  for (std::int32_t i = 0; i < n; ++i) window[i] *= scale;
  PeakList second;
  extract_peaks(reader, a, window, second, 44100.0f, a.t2, a.right_dB_floor);
  EXPECT_EQ(static_cast<std::int32_t>(second.size()), p2);
  for (const Resonance& r : model) {
    bool found = false;
    for (const Peak& p : second) found = found || p.frequency == r.frequency;
    EXPECT_TRUE(found) << r.frequency;
    EXPECT_EQ(r.doubling, 0);
  }
}

// Iterations of one run share a window cache. Whatever came before, each
// model must be the one a fresh window gives: the cache tells windows apart
// by type and length, and a window handed out again is never changed.
TEST_F(BasicModel, SharedWindowsGiveTheModelsOfFreshOnes) {
  const std::string path = bell();
  readsnd::FileObj reader(path.c_str());
  std::vector<AnalysisSettings> steps;
  for (const std::uint32_t type : {11u, 6u, 11u, 12u}) {
    for (const float wsize : {0.1f, 0.05f, 0.1f}) {
      AnalysisSettings a = default_step();
      a.window_type = type;
      a.wsize = wsize;
      steps.push_back(a);
    }
  }
  WindowCache windows;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    ResonanceModel shared, fresh;
    std::int32_t p1 = 0, p2 = 0, q1 = 0, q2 = 0;
    build_basic_model(reader, steps[i], windows, shared, p1, p2);
    build_basic_model(reader, steps[i], fresh, q1, q2);
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(p1, q1);
    EXPECT_EQ(p2, q2);
    ASSERT_EQ(shared.size(), fresh.size());
    for (auto s = shared.begin(), f = fresh.begin(); f != fresh.end(); ++s, ++f) {
      EXPECT_EQ(s->frequency, f->frequency);
      EXPECT_EQ(s->amplitude, f->amplitude);
      EXPECT_EQ(s->bandwidth, f->bandwidth);
    }
  }
  // A window asked for again is the one made before; another is its own.
  EXPECT_EQ(&windows.unit_sum_window(11, 4410), &windows.unit_sum_window(11, 4410));
  EXPECT_NE(windows.unit_sum_window(11, 4410).data(), windows.unit_sum_window(6, 4410).data());
}

// With N = 64 (H = 32) and W >= 16 no bin has W bins on both sides: nothing
// is read and nothing found. A window of no samples is an all-floor
// spectrum without a peak.
TEST_F(BasicModel, ExtractPeaksWithNothingToSearch) {
  const std::string path = bell();
  readsnd::FileObj reader(path.c_str());
  AnalysisSettings a = default_step();
  matmtl::Vector window(32, 1.0f / 32.0f);
  PeakList peaks;
  a.fftsize = 64.0f / 44100.0f;
  for (std::uint16_t w : {16, 32}) {
    a.peak_width = w;
    extract_peaks(reader, a, window, peaks, 44100.0f, 0.0f, -200.0f);
    EXPECT_TRUE(peaks.empty());
    EXPECT_EQ(reader.block_frames, 0) << "the sound was read";
  }
  a.peak_width = 15;
  extract_peaks(reader, a, window, peaks, 44100.0f, 0.0f, -200.0f);
  EXPECT_NE(reader.block_frames, 0);

  a = default_step();
  peaks.clear();
  extract_peaks(reader, a, matmtl::Vector(), peaks, 44100.0f, 0.0f, -200.0f);
  EXPECT_TRUE(peaks.empty());
}

// A window longer than the FFT reaches extract_peaks only when called
// directly; the frames are cut to the FFT size instead of overrunning it.
TEST_F(BasicModel, ExtractPeaksCutsLongWindow) {
  const std::string path = bell();
  readsnd::FileObj reader(path.c_str());
  AnalysisSettings a = default_step();
  a.fftsize = 1024.0f / 44100.0f;
  matmtl::Vector window(4410, 1.0f / 4410.0f);
  PeakList peaks;
  extract_peaks(reader, a, window, peaks, 44100.0f, 0.0f, -80.0f);
  EXPECT_FALSE(peaks.empty());
}

}  // namespace
}  // namespace ondrel
