#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/peak_search.hpp"
#include "analysis/peaks.hpp"

namespace ondrel {
namespace {

// Spectra of H = 16 bins; N = 32 and a 32 Hz sample rate make a bin 1 Hz
// wide, so a peak's frequency is its position in bins.
constexpr std::int32_t H = 16;

PeakList search(const std::vector<float>& D, std::uint16_t width, float height, std::uint32_t mode,
                float floor_dB = -90.0f) {
  PeakList peaks;
  search_peaks(D.data(), static_cast<std::int32_t>(D.size()), PeakSearch{width, height, mode, floor_dB, 32.0f, 32},
               peaks);
  return peaks;
}

std::vector<float> flat(float level = -60.0f) { return std::vector<float>(H, level); }

std::vector<float> bins_of(const PeakList& peaks) {
  std::vector<float> f;
  for (const Peak& p : peaks) f.push_back(p.frequency);
  return f;
}

// A symmetric peak keeps its bin centre and its bin level.
TEST(PeakSearch, SymmetricPeakStaysOnItsBin) {
  std::vector<float> D = flat();
  D[6] = -50.0f;
  D[7] = -20.0f;
  D[8] = -50.0f;
  const PeakList peaks = search(D, 1, 2.0f, 0);
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_EQ(peaks[0].frequency, 7.0f);
  EXPECT_EQ(peaks[0].amplitude, -20.0f);
}

// An asymmetric peak is refined through the four bins on its higher side,
// and the cubic's maximum becomes its position and level.
TEST(PeakSearch, RefinesTowardTheHigherNeighbour) {
  std::vector<float> D = flat();
  // Bins 4 .. 7 follow x^3 - 6x^2 + 9x + 1 (maximum at bin 5, value 5);
  // the right neighbour is higher, so bins 4 .. 7 are used.
  D[4] = 1.0f;
  D[5] = 5.0f;
  D[6] = 3.0f;
  D[7] = 1.0f;
  D[3] = -10.0f;
  PeakList peaks = search(D, 1, 2.0f, 0);
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_EQ(peaks[0].frequency, 5.0f);
  EXPECT_EQ(peaks[0].amplitude, 5.0f);

  // Mirrored: the left neighbour is higher, bins 3 .. 6 are used.
  D = flat();
  D[3] = 1.0f;
  D[4] = 3.0f;
  D[5] = 5.0f;
  D[6] = 1.0f;
  peaks = search(D, 1, 2.0f, 0);
  ASSERT_EQ(peaks.size(), 1u);
  // 1 + 3x^2 - x^3 from bin 3: maximum at x = 2, bin 5, value 5.
  EXPECT_EQ(peaks[0].frequency, 5.0f);
  EXPECT_EQ(peaks[0].amplitude, 5.0f);

  // The same bins seen from the wrong side would give another position.
  const PmaxResult wrong = pmax(3.0, 5.0, 1.0, -60.0);
  EXPECT_NE(static_cast<float>(4.0 + wrong.x), 5.0f);
}

// At the ends of the search the four points stay inside the spectrum: bin 1
// is refined with bins 0 .. 3 even when its left neighbour is higher, bin
// H - 2 with bins H - 4 .. H - 1 even when its right neighbour is higher.
TEST(PeakSearch, EdgeBinsUseInnerPoints) {
  std::vector<float> D(4);
  D = {-5.0f, -1.0f, -9.0f, -12.0f};  // candidate at bin 1, l > r
  PeakList peaks = search(D, 1, 2.0f, 0);
  ASSERT_EQ(peaks.size(), 1u);
  PmaxResult m = pmax(-5.0, -1.0, -9.0, -12.0);
  EXPECT_EQ(peaks[0].frequency, static_cast<float>(0.0 + m.x));
  EXPECT_EQ(peaks[0].amplitude, static_cast<float>(m.y));

  D = {-12.0f, -9.0f, -1.0f, -5.0f};  // candidate at bin 2 = H - 2, r > l
  peaks = search(D, 1, 2.0f, 0);
  ASSERT_EQ(peaks.size(), 1u);
  m = pmax(-12.0, -9.0, -1.0, -5.0);
  EXPECT_EQ(peaks[0].frequency, static_cast<float>(0.0 + m.x));
  EXPECT_EQ(peaks[0].amplitude, static_cast<float>(m.y));
}

// The tests of the three modes on hand-made neighbourhoods of bin 7, with
// E = 6 dB. Every row puts a symmetric or asymmetric peak of -20 dB at bin 7.
struct ModeCase {
  const char* name;
  std::uint16_t width;
  std::uint32_t mode;
  std::vector<std::pair<int, float>> bins;  // levels around bin 7 on a -60 dB floor
  bool peak;
};

class PeakModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PeakModes, AcceptsExactlyWhatTheTestAllows) {
  const ModeCase& c = GetParam();
  std::vector<float> D = flat();
  D[7] = -20.0f;
  for (auto [bin, level] : c.bins) D[static_cast<std::size_t>(bin)] = level;
  const PeakList peaks = search(D, c.width, 6.0f, c.mode);
  EXPECT_EQ(bins_of(peaks).size(), c.peak ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeakModes,
    ::testing::Values(
        // W = 1: mode 0 takes every local maximum.
        ModeCase{"all_w1_shallow", 1, 0, {{6, -21.0f}, {8, -21.0f}}, true},
        // W = 1: mode 1 needs one neighbour E below.
        ModeCase{"one_w1_shallow", 1, 1, {{6, -21.0f}, {8, -21.0f}}, false},
        ModeCase{"one_w1_one_deep", 1, 1, {{6, -21.0f}, {8, -26.0f}}, true},
        // W = 1: mode 2 needs (2v - l - r) / 2 >= E.
        ModeCase{"mean_w1_exact", 1, 2, {{6, -23.0f}, {8, -29.0f}}, true},
        ModeCase{"mean_w1_short", 1, 2, {{6, -23.0f}, {8, -28.5f}}, false},
        // W = 3: side bins 4, 5 and 9, 10.
        ModeCase{"all_w3_deep", 3, 0, {{6, -21.0f}, {8, -21.0f}, {5, -26.0f}, {9, -26.0f}}, true},
        ModeCase{"all_w3_side_high", 3, 0, {{6, -21.0f}, {8, -21.0f}, {10, -25.0f}}, false},
        ModeCase{"one_w3_one_side_deep", 3, 1,
                 {{6, -21.0f}, {8, -21.0f}, {4, -22.0f}, {5, -22.0f}, {9, -22.0f}, {10, -30.0f}},
                 true},
        ModeCase{"one_w3_none_deep", 3, 1,
                 {{6, -21.0f}, {8, -21.0f}, {4, -22.0f}, {5, -22.0f}, {9, -22.0f}, {10, -22.0f}},
                 false},
        ModeCase{"one_w3_side_equal", 3, 1, {{6, -40.0f}, {8, -40.0f}, {9, -20.0f}}, false},
        // Mean of 2W = 6 drops: (1 + 1 + 10 + 10 + 7 + 7) / 6 = 6.
        ModeCase{"mean_w3_exact", 3, 2,
                 {{6, -27.0f}, {8, -27.0f}, {4, -21.0f}, {5, -30.0f}, {9, -30.0f}, {10, -21.0f}},
                 true},
        ModeCase{"mean_w3_short", 3, 2,
                 {{6, -27.0f}, {8, -26.0f}, {4, -21.0f}, {5, -30.0f}, {9, -30.0f}, {10, -21.0f}},
                 false},
        ModeCase{"mean_w3_side_equal", 3, 2,
                 {{6, -60.0f}, {8, -60.0f}, {4, -20.0f}}, false}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// The search runs over W .. H - W - 1 only, and below floor_dB nothing is a
// candidate.
TEST(PeakSearch, RangeAndFloor) {
  std::vector<float> D = flat();
  D[2] = -10.0f;   // inside for W <= 2, outside for W = 3 (first bin 3)
  D[13] = -10.0f;  // inside for W <= 2, outside for W = 3 (last bin 12)
  D[7] = -70.0f;   // local minima, never peaks
  D[8] = -50.0f;
  D[9] = -70.0f;
  EXPECT_EQ(bins_of(search(D, 1, 0.0f, 0)), (std::vector<float>{2.0f, 8.0f, 13.0f}));
  EXPECT_EQ(bins_of(search(D, 2, 0.0f, 0)), (std::vector<float>{2.0f, 8.0f, 13.0f}));
  EXPECT_EQ(bins_of(search(D, 3, 0.0f, 0)), (std::vector<float>{8.0f}));
  EXPECT_EQ(bins_of(search(D, 1, 0.0f, 0, -40.0f)), (std::vector<float>{2.0f, 13.0f}));
  EXPECT_EQ(bins_of(search(D, 1, 0.0f, 0, -10.0f)), (std::vector<float>{2.0f, 13.0f}));
  EXPECT_TRUE(search(D, 1, 0.0f, 0, -9.5f).empty());
}

// An unknown mode fails on the first candidate, and only when there is one.
TEST(PeakSearch, UnknownModeOnFirstCandidate) {
  std::vector<float> D = flat();
  EXPECT_NO_THROW(search(D, 1, 2.0f, 3));
  D[5] = -10.0f;
  try {
    search(D, 1, 2.0f, 3);
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "unknown peak mode");
  }
}

// Frequency = position x (sample_rate / N) in double, rounded once.
TEST(PeakSearch, FrequencyScale) {
  std::vector<float> D = flat();
  D[6] = -30.0f;
  D[7] = -20.0f;
  D[8] = -30.0f;
  PeakList peaks;
  search_peaks(D.data(), H, PeakSearch{1, 2.0f, 0, -90.0f, 44100.0f, 8192}, peaks);
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_EQ(peaks[0].frequency, static_cast<float>(7.0 * (44100.0 / 8192.0)));
}

}  // namespace
}  // namespace ondrel
