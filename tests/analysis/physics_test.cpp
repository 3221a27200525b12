// The analysis checked against physics: sounds of known decaying sinusoids
// must come back as resonances of the right frequency, bandwidth and level.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/basic_model.hpp"
#include "analysis/merge.hpp"
#include "tests/analysis/analysis_fixture.hpp"

namespace ondrel {
namespace {

using test::Mode;

constexpr double pi = 3.141592653589793;

// Runs `iterations` iterations of the default step, each one's windows
// 0.05 s later than the one before, merging from the second on.
ResonanceModel analyse(const std::string& path, int iterations) {
  readsnd::FileObj reader(path.c_str());
  ResonanceModel merged;
  for (int i = 0; i < iterations; ++i) {
    const AnalysisSettings a = test::default_step(0.05f * static_cast<float>(i));
    std::int32_t p1 = 0, p2 = 0;
    if (i == 0) {
      build_basic_model(reader, a, merged, p1, p2);
    } else {
      ResonanceModel basic;
      build_basic_model(reader, a, basic, p1, p2);
      merge_models(test::default_merge(), basic, merged, a.right_dB_floor, a.t2, a.wsize);
    }
    EXPECT_GT(p1, 0);
    EXPECT_GT(p2, 0);
  }
  return merged;
}

// Every mode comes back as exactly one resonance within two bins, with its
// frequency within a tenth of a bin and its bandwidth within 5 % (0.2 Hz
// for very narrow modes). The level is checked against 20 log10(A / 2) for
// modes that decay little over a window: the amplitude rule takes the
// envelope's mean over the window as flat, so wide modes come out lower.
void expect_modes(const ResonanceModel& model, const std::vector<Mode>& modes, double level_tol_dB = 1.0) {
  for (const Mode& m : modes) {
    SCOPED_TRACE(::testing::Message() << m.frequency << " Hz, bw " << m.bandwidth << " Hz");
    const Resonance* found = nullptr;
    int near = 0;
    for (const Resonance& r : model) {
      if (std::fabs(r.frequency - m.frequency) < 2.0 * test::bin_hz) {
        ++near;
        found = &r;
      }
    }
    ASSERT_EQ(near, 1);
    EXPECT_NEAR(found->frequency, m.frequency, 0.1 * test::bin_hz);
    EXPECT_NEAR(found->bandwidth, m.bandwidth, std::max(0.05 * m.bandwidth, 0.2));
    if (pi * m.bandwidth * 0.1 <= 1.0) {
      EXPECT_NEAR(found->amplitude, 20.0 * std::log10(m.amplitude / 2.0), level_tol_dB);
    }
  }
}

// The settings the physics runs with are the resolved defaults.
TEST(PhysicsSetup, DefaultStep) {
  const AnalysisSettings a = test::default_step();
  EXPECT_EQ(a.fftsize, test::fft_8192);
  EXPECT_EQ(a.t2, 0.1f);
  EXPECT_EQ(a.peak_threshold, 10.766602f);
  EXPECT_EQ(test::default_merge().res_threshold, 10.766602f);
}

const std::vector<Mode> modes = {
    {220.0, 0.5, 1.0, 0.3},     {523.25, 0.3, 2.5, 1.9},  {1250.0, 0.2, 0.3, 4.0},
    {2793.0, 0.1, 3.0, 2.2},    {4400.0, 0.05, 6.0, 0.7}, {7010.0, 0.08, 0.05, 5.1},
    {11025.7, 0.12, 1.6, 0.0},
};

struct PhysicsCase {
  const char* name;
  double snr_dB;  // 0: no noise
  int iterations;
};

class Physics : public ::testing::TestWithParam<PhysicsCase> {};

TEST_P(Physics, ModesComeBack) {
  const PhysicsCase& c = GetParam();
  test::TempDir dir;
  const std::string path = test::write_modes(dir, "modes.wav", modes, 1.0, c.snr_dB);
  expect_modes(analyse(path, c.iterations), modes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Physics,
                         ::testing::Values(PhysicsCase{"clean_one_iteration", 0.0, 1},
                                           PhysicsCase{"clean_two_iterations", 0.0, 2},
                                           PhysicsCase{"snr40_one_iteration", 40.0, 1},
                                           PhysicsCase{"snr40_two_iterations", 40.0, 2}),
                         [](const ::testing::TestParamInfo<PhysicsCase>& info) {
                           return std::string(info.param.name);
                         });

// The wide-mode bias of the amplitude rule, by the method itself: at 6 Hz
// and a 0.1 s window, about 10 % (1 dB) low, never high.
TEST(PhysicsBias, WideModeLevelComesOutLow) {
  test::TempDir dir;
  const std::vector<Mode> wide = {{3000.0, 0.4, 6.0, 0.0}};
  const ResonanceModel model = analyse(test::write_modes(dir, "wide.wav", wide, 0.5), 1);
  ASSERT_EQ(model.size(), 1u);
  const double truth = 20.0 * std::log10(0.2);
  EXPECT_LT(model.front().amplitude, truth);
  EXPECT_GT(model.front().amplitude, truth - 1.5);
  EXPECT_NEAR(model.front().bandwidth, 6.0, 0.3);
}

// The number after the next occurrence of "key": in s from pos on; pos
// moves behind it. NaN when the key is missing.
double number_after(const std::string& s, const std::string& key, std::size_t& pos) {
  const std::size_t at = s.find("\"" + key + "\"", pos);
  if (at == std::string::npos) return std::nan("");
  const std::size_t colon = s.find(':', at);
  char* end = nullptr;
  const double v = std::strtod(s.c_str() + colon + 1, &end);
  pos = static_cast<std::size_t>(end - s.c_str());
  return v;
}

// The modes of a corpus ground-truth file: f_hz, amp, bw_hz in file order.
std::vector<Mode> read_modes(const std::string& json_path) {
  std::ifstream in(json_path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::vector<Mode> out;
  std::size_t pos = 0;
  for (;;) {
    const double f = number_after(s, "f_hz", pos);
    if (std::isnan(f)) break;
    const double amp = number_after(s, "amp", pos);
    const double bw = number_after(s, "bw_hz", pos);
    out.push_back(Mode{f, amp, bw});
  }
  return out;
}

// Modes clear of their neighbours (no other mode within 60 Hz, so that the
// main lobes do not overlap) and well above the floors in both windows.
std::vector<Mode> resolvable(const std::vector<Mode>& all) {
  std::vector<Mode> out;
  for (const Mode& m : all) {
    bool clear = true;
    for (const Mode& o : all)
      if (&o != &m && std::fabs(o.frequency - m.frequency) < 60.0) clear = false;
    const double level2 = 20.0 * std::log10(m.amplitude / 2.0) - 20.0 * std::log10(std::exp(1.0)) * pi * m.bandwidth * 0.15;
    if (clear && level2 > -70.0) out.push_back(m);
  }
  return out;
}

class CorpusPhysics : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusPhysics, ModesComeBack) {
  const std::string corpus = test::corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const std::string base = corpus + "/synth/" + GetParam();
  const std::vector<Mode> all = read_modes(base + ".json");
  ASSERT_FALSE(all.empty());
  const std::vector<Mode> checked = resolvable(all);
  ASSERT_FALSE(checked.empty());
  for (int iterations : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << iterations << " iterations");
    expect_modes(analyse(base + ".wav", iterations), checked);
  }
}

INSTANTIATE_TEST_SUITE_P(Synth, CorpusPhysics,
                         ::testing::Values("s01_single_mode", "s02_five_modes", "s04_plate40_clean",
                                           "s05_plate40_snr60"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace ondrel
