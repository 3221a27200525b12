/*
 * Checks the text that the Lisp writer produces, at three depths: whole files byte for byte
 * against golden files, single blocks written into string streams, and the failures.
 * bell_settings, bell_model and MergedRun supply valid input, which the failure cases then spoil.
 * Block tests call the detail functions directly, so where numbers matter they first set the fixed
 * notation with six decimals that the header would have left on the stream. GlobalLocale changes
 * process-wide state and restores it after each test. Several failure tests also look at the
 * directory afterwards, because a refused write must neither create a file nor change one.
 */
#include "output/lisp_writer.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <iterator>
#include <ios>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

#include "output/lisp_blocks.hpp"
#include "tests/output/text_golden.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

using test::golden;
using test::read_file;
using test::write_file;
using test::same_bytes;
using test::TempDir;

// Header dates of the golden files, seconds since 1970 in UTC.
constexpr std::time_t thu_dec_3_2026 = 1796264693;   // Thu Dec  3 02:24:53 2026
// An afternoon time with one-digit minutes and seconds, so the 24-hour clock and the leading zeros
// of 14:05:09 both show.
constexpr std::time_t mon_mar_17_2025 = 1742220309;  // Mon Mar 17 14:05:09 2025
// One second before midnight UTC: converted in a zone east of Greenwich, the date would already
// read Feb 10.
constexpr std::time_t sun_feb_9_2025 = 1739145599;   // Sun Feb  9 23:59:59 2025

// Eight of the twelve arguments are floats, so two swapped ones still compile. Keep the order in
// step with the calls below.
AnalysisSettings analysis(float t1, float t2, float wsize, float fftsize, std::uint32_t window,
                          float left, float right, std::uint16_t width, float height,
                          std::uint32_t mode, bool closest, float threshold) {
  AnalysisSettings a;
  a.t1 = t1;
  a.t2 = t2;
  a.wsize = wsize;
  a.fftsize = fftsize;
  a.window_type = window;
  a.left_dB_floor = left;
  a.right_dB_floor = right;
  a.peak_width = width;
  a.peak_height = height;
  a.peak_mode = mode;
  a.peak_match_type = closest;
  a.peak_threshold = threshold;
  return a;
}

// Zero and negative values carry meaning. A max_d_band at or below 0 gives double mode 0; with a
// positive band, a min_d_reldeltaT at or below 0 gives mode 1 and a positive one mode 2.
MergeSettings merge(float res_threshold, float max_d_band, float min_d_reldeltaT, bool closest,
                    bool check) {
  return MergeSettings{res_threshold, max_d_band, min_d_reldeltaT, closest, check};
}

// 0.185759637 * 44100 is 8192 to float precision, and the last value equals 2 * 44100 / 8192. The
// numbers therefore fit the rate of 44100 that the tests pass along with them.
AnalysisSettings bell_settings() {
  return analysis(0.05f, 0.25f, 0.1f, 0.185759637f, window_bh_92, -80.0f, -96.0f, 1, 2.0f, 0, true,
                  10.7666015625f);
}

// Single resonances, a doubled pair, bandwidths of 1234.5 Hz and 0.004567 Hz,
// 0 dB and -120 dB.
ResonanceModel bell_model() {
  // The extremes reach the edges of the number formats: 1234.5 puts the bandwidth column into
  // exponent form, and -120 dB is 0.000001 in linear terms, which three decimals show as 0.000.
  return {{440.0f, -20.0f, 12.5f, doubling_single},
          {880.25f, -35.5f, 3.22f, doubling_first},
          {881.5f, -41.25f, 1234.5f, doubling_second},
          {1500.125f, 0.0f, 0.004567f, doubling_single},
          {2000.0f, -120.0f, 7.0f, doubling_single}};
}

// Four iterations: windows 6, 7, 9 and 12, all three peak modes and all
// three doubling modes.
struct MergedRun {
  // Four analyses need four size entries and three merges, one between each two neighbouring
  // levels; the writer refuses lists that do not match. The thresholds fit a rate of 48000: the
  // first fftsize gives 8192 samples, and 2 * 48000 / 8192 = 11.71875.
  AnalysisSteps analyses{
      analysis(0.0f, 0.2f, 0.1f, 0.170666667f, window_blackman, -70.0f, -90.0f, 2, 3.5f, 1, true,
               11.71875f),
      analysis(0.01f, 0.3f, 0.05f, 0.0853333333f, window_exact_blackman, -80.0f, -96.0f, 1, 2.0f,
               2, false, 23.4375f),
      analysis(0.5f, 0.75f, 0.2f, 0.341333333f, window_bh_67, -60.0f, -100.0f, 3, 2.5f, 0, true,
               5.859375f),
      analysis(0.05f, 0.1f, 0.042666667f, 0.042666667f, window_bh_74, -75.5f, -95.25f, 32, 0.0f, 1,
               true, 46.875f)};
  // These give double modes 0, 1 and 2 in turn: a band of -12 is off, 20 with a delta of -0.05
  // uses the band alone, and 8.5 with 0.333 uses both.
  MergeSteps merges{merge(11.71875f, -12.0f, -0.05f, true, false),
                    merge(0.5f, 20.0f, -0.05f, false, true),
                    merge(23.4375f, 8.5f, 0.333f, true, true)};
  IterationSizesList sizes{{150, 120, 40, 40}, {90, 80, 30, 55}, {60, 50, 20, 62}, {40, 30, 10, 3}};
  ResonanceModel model{{440.0f, -20.0f, 12.5f, doubling_single},
                       {880.25f, -35.5f, 3.22f, doubling_first},
                       {1320.0f, -41.25f, 1234.5f, doubling_second}};
};

// A new stream takes over the global locale, so the classic one is set here to keep the decimal
// point and the ungrouped digits whatever the process has chosen.
std::ostringstream classic_stream() {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  return out;
}

// The sizes are compared first because the subtraction is unsigned and would wrap around for a
// text shorter than the tail.
bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ---- Whole files against hand-written golden files -----------------------

struct GoldenCase {
  const char* name;
  const char* golden;
  // The call is stored as a function of the path, which lets the basic and the merged writer share
  // one test body.
  std::function<void(const std::string& path)> write;
};

class LispGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(LispGolden, WritesExactBytes) {
  TempDir dir;
  const std::string path = dir.file("out.ll");
  // A longer file already there must be truncated, not overwritten in place.
  test::write_file(path, std::string(5000, 'x'));
  GetParam().write(path);
  EXPECT_TRUE(same_bytes(golden(GetParam().golden), read_file(path)));
}

const GoldenCase golden_cases[] = {
    {"BasicModel", "basic.ll",
     [](const std::string& path) {
       write_lisp_model(path, "sounds/bell.aiff", bell_settings(), bell_model(), 123, 98, 44100.0f,
                        thu_dec_3_2026);
     }},
    {"EmptyBasicModel", "empty.ll",
     [](const std::string& path) {
       // The default settings have to be writable: a default window type or peak mode that the
       // writer cannot name would throw here instead of producing a file.
       write_lisp_model(path, "/tmp/silence.wav", AnalysisSettings{}, ResonanceModel{}, 12, 0,
                        22050.0f, sun_feb_9_2025);
     }},
    {"MergedModelOfFourIterations", "merged.ll",
     [](const std::string& path) {
       const MergedRun run;
       write_lisp_merged_model(path, "bell.wav", run.analyses, run.merges, run.sizes, run.model,
                               48000.0f, mon_mar_17_2025);
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, LispGolden, ::testing::ValuesIn(golden_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A global locale with a comma as decimal point must not change a byte: the
// file stream is put into the classic locale.
struct CommaDecimal : std::numpunct<char> {
  // In a stream that still followed this locale, 48000.0 with six decimals would come out as
  // 48.000,000000 and the year 2025 as 2.025.
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // Group sizes are given as character values, so this means the number 3 and not the digit.
  std::string do_grouping() const override { return "\3"; }
};

class GlobalLocale : public ::testing::Test {
 protected:
  // Runs after a failed check or a skip as well, so the changed locale does not leak into the
  // tests that follow.
  void TearDown() override { std::locale::global(saved_); }
  // Uses the same input and golden file as the merged case of LispGolden, so a difference that
  // appears only here comes from the locale.
  void write_and_compare() {
    TempDir dir;
    const MergedRun run;
    write_lisp_merged_model(dir.file("m.ll"), "bell.wav", run.analyses, run.merges, run.sizes,
                            run.model, 48000.0f, mon_mar_17_2025);
    EXPECT_TRUE(same_bytes(golden("merged.ll"), read_file(dir.file("m.ll"))));
  }
  // Default construction copies the current global locale. This happens while the fixture is
  // built, before the test body replaces it.
  std::locale saved_;
};

TEST_F(GlobalLocale, CommaDecimalFacetChangesNothing) {
  // The new locale takes ownership of the facet and deletes it together with its last copy. The
  // combination has no name that could be handed to the C library; the German test covers that
  // side.
  std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  write_and_compare();
}

TEST_F(GlobalLocale, GermanLocaleChangesNothing) {
  std::locale german;
  try {
    // The constructor throws when the system lacks this locale, and the test is then skipped, not
    // failed.
    german = std::locale("de_DE.UTF-8");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  std::locale::global(german);  // also the C library's locale: day names, printf
  write_and_compare();
}

// ---- Header ---------------------------------------------------------------

struct DateCase {
  const char* name;
  std::time_t when;
  const char* line;
};

class LispHeaderDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(LispHeaderDate, DayOfMonthPaddedWithSpace) {
  auto out = classic_stream();
  detail::write_lisp_header(out, "a.wav", 0, 0, 44100.0f, GetParam().when);
  const std::string text = out.str();
  // The line is looked for with a newline on both sides, so a wrong padding or any extra text
  // after the year fails.
  EXPECT_NE(text.find(std::string("\ndate ") + GetParam().line + "\n"), std::string::npos) << text;
}

// The moments lie next to boundaries. The epoch would fall in 1969 if it were converted in a zone
// west of Greenwich, and 1739145599 and 1739145600 are one second apart, taking the day from a
// padded 9 to a two-digit 10.
INSTANTIATE_TEST_SUITE_P(
    Dates, LispHeaderDate,
    ::testing::Values(DateCase{"Epoch", 0, "Thu Jan  1 00:00:00 1970"},
                      DateCase{"NinthLastPadded", 1739145599, "Sun Feb  9 23:59:59 2025"},
                      DateCase{"TenthFirstUnpadded", 1739145600, "Mon Feb 10 00:00:00 2025"},
                      DateCase{"ThirtyFirst", 1738353599, "Fri Jan 31 19:59:59 2025"},
                      DateCase{"LeapDay", 1709164800, "Thu Feb 29 00:00:00 2024"}),
    [](const auto& info) { return std::string(info.param.name); });

// The format left on the stream matters as much as the text, because the blocks written after the
// header depend on it. In the default notation the two numbers appended here would read 0.1 and
// 4096.
TEST(LispHeader, LeavesStreamFixedWithSixDecimals) {
  auto out = classic_stream();
  detail::write_lisp_header(out, "x.aiff", 2, 7, 96000.0f, 0);
  out << 0.1f << ' ' << 4096.0f;
  EXPECT_EQ(out.str(),
            "*** INFORMATION DEL MODELE ***\n\n"
            "numero total de resonances 7\n"
            "model_type MODELE_MERGE\n"
            "son x.aiff\n"
            "date Thu Jan  1 00:00:00 1970\n"
            "sample_rate 96000.000000\n"
            "niveau_analyse 2\n\n"
            "0.100000 4096.000000");
}

// The overload without a time writes the current time in UTC.
TEST(LispHeader, PlainOverloadWritesCurrentUtcTime) {
  // The names are spelled out because strftime would take them from the C library's current
  // locale.
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Builds the expected line without help from the writer: %2d pads the day with a space, and
  // tm_year counts from 1900. A line with its newline, such as that for Thu Dec  3 02:24:53 2026,
  // takes 30 characters, well within the buffer.
  const auto date_of = [&](std::time_t t) {
    std::tm u{};
    gmtime_r(&t, &u);
    char line[64];
    std::snprintf(line, sizeof line, "date %s %s %2d %02d:%02d:%02d %d\n", days[u.tm_wday],
                  months[u.tm_mon], u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec, u.tm_year + 1900);
    return std::string(line);
  };
  TempDir dir;
  const std::time_t before = std::time(nullptr);
  write_lisp_model(dir.file("now.ll"), "a.wav", AnalysisSettings{}, ResonanceModel{}, 0, 0, 8000.0f);
  const std::time_t after = std::time(nullptr);
  const std::string text = read_file(dir.file("now.ll"));
  bool found = false;
  // The clock may move on between the two readings, so a date from any second in that range, both
  // ends included, is accepted.
  for (std::time_t t = before; t <= after && !found; ++t) {
    found = text.find(date_of(t)) != std::string::npos;
  }
  EXPECT_TRUE(found) << text;
}

// ---- Parameter blocks and command lines -----------------------------------

struct WindowCase {
  const char* name;
  std::uint32_t code;
  const char* block_name;
  const char* digit;
};

class LispWindowTable : public ::testing::TestWithParam<WindowCase> {};

TEST_P(LispWindowTable, NameInParametersAndDigitInCommandLine) {
  AnalysisSettings a;
  a.window_type = GetParam().code;
  auto out = classic_stream();
  out << std::fixed;
  detail::write_lisp_parameters(out, 0, a, MergeSettings{}, IterationSizes{});
  // The words on both sides pin down the whole name. BLACKMAN alone would also be found within
  // EXACT_BLACKMAN and the BLACKMAN_HARRIS names.
  EXPECT_NE(out.str().find(std::string("\n  window type ") + GetParam().block_name +
                           "  left_dB_floor "),
            std::string::npos)
      << out.str();

  auto line = classic_stream();
  detail::write_lisp_command_line(line, "s.wav", a, 44100.0f);
  // The window flag closes the command line, so comparing the end also rules out a further digit
  // or flag.
  EXPECT_TRUE(ends_with(line.str(), std::string(" -c") + GetParam().digit)) << line.str();
}

// The digits do not follow the codes: 6 gives 1 and 7 gives 0, then 9 to 12 give 2 to 5. Code 8
// has no row, and the failure cases use it as an unknown type.
INSTANTIATE_TEST_SUITE_P(
    Windows, LispWindowTable,
    ::testing::Values(WindowCase{"Blackman", 6, "BLACKMAN", "1"},
                      WindowCase{"ExactBlackman", 7, "EXACT_BLACKMAN", "0"},
                      WindowCase{"BH67", 9, "BLACKMAN_HARRIS_3_(-67_dB)", "2"},
                      WindowCase{"BH61", 10, "BLACKMAN_HARRIS_3_(-61_dB)", "3"},
                      WindowCase{"BH92", 11, "BLACKMAN_HARRIS_3_(-92_dB)", "4"},
                      WindowCase{"BH74", 12, "BLACKMAN_HARRIS_3_(-74_dB)", "5"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DoublingCase {
  const char* name;
  MergeSettings merge;
  const char* parameter_line;
  const char* flags;
};

class LispDoublingMode : public ::testing::TestWithParam<DoublingCase> {};

// The same merge settings reach the file twice, in the parameter block and as command-line flags,
// and the two must tell the same story.
TEST_P(LispDoublingMode, ParameterLineAndMergeFlags) {
  const DoublingCase& c = GetParam();
  auto block = classic_stream();
  block << std::fixed << std::setprecision(6);
  detail::write_lisp_parameters(block, 1, AnalysisSettings{}, c.merge, IterationSizes{});
  EXPECT_NE(block.str().find(std::string("\n") + c.parameter_line + "\n"), std::string::npos)
      << block.str();

  auto flags = classic_stream();
  flags << std::fixed << std::setprecision(6);
  // The 0 passed here becomes the suffix .e0 behind the sound's name.
  detail::write_lisp_merge_flags(flags, "s.wav", 0, c.merge);
  EXPECT_EQ(flags.str(), c.flags);
}

// In DeltaOff the band 12 is positive and the delta -0.05 is not, so the mode is 1. The delta is
// printed as a percentage without its sign, 5.000000; the first flag gives res_match_type 1 and
// -M1, the second check_mode 1 and -V. BandZeroIsOff shows that a positive delta does not help:
// without a band the mode stays 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, LispDoublingMode,
    ::testing::Values(
        // Both switched off: magnitudes printed, mode 0.
        DoublingCase{"BandOffDeltaOff", {0.0f, -12.0f, -0.05f, false, false},
                     "  double_mode 0 max_d_band 12.000000 min_d_reldeltaT 5.000000 check_mode 0 "
                     "res_match_type 0 res_threshold 0.000000",
                     " -ps.wav.e0 -M0 -e0 -S0.000000 -b12.000000 -B5.000000"},
        DoublingCase{"BandZeroIsOff", {1.5f, 0.0f, 0.05f, true, false},
                     "  double_mode 0 max_d_band 0.000000 min_d_reldeltaT 5.000000 check_mode 0 "
                     "res_match_type 1 res_threshold 1.500000",
                     " -ps.wav.e0 -M1 -e0 -S1.500000 -b0.000000 -B5.000000"},
        DoublingCase{"DeltaOff", {2.0f, 12.0f, -0.05f, true, true},
                     "  double_mode 1 max_d_band 12.000000 min_d_reldeltaT 5.000000 check_mode 1 "
                     "res_match_type 1 res_threshold 2.000000",
                     " -ps.wav.e0 -M1 -e1 -V -S2.000000 -b12.000000 -B5.000000"},
        DoublingCase{"DeltaZeroIsOff", {2.0f, 12.0f, 0.0f, false, false},
                     "  double_mode 1 max_d_band 12.000000 min_d_reldeltaT 0.000000 check_mode 0 "
                     "res_match_type 0 res_threshold 2.000000",
                     " -ps.wav.e0 -M0 -e1 -S2.000000 -b12.000000 -B0.000000"},
        // 100 * 0.333f in single precision is 33.299999, not the 33.300000
        // of a double product.
        DoublingCase{"BothOnFloatProduct", {2.0f, 8.5f, 0.333f, false, true},
                     "  double_mode 2 max_d_band 8.500000 min_d_reldeltaT 33.299999 check_mode 1 "
                     "res_match_type 0 res_threshold 2.000000",
                     " -ps.wav.e0 -M0 -e2 -V -S2.000000 -b8.500000 -B33.299999"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LispMergedModel, OneMergeSuffixIsE0) {
  TempDir dir;
  const MergedRun full;
  // Two analyses with the one merge between them and two size entries keep the proportions that
  // the writer demands.
  const AnalysisSteps analyses(full.analyses.begin(), std::next(full.analyses.begin(), 2));
  const MergeSteps merges(full.merges.begin(), std::next(full.merges.begin(), 1));
  const IterationSizesList sizes(full.sizes.begin(), std::next(full.sizes.begin(), 2));
  write_lisp_merged_model(dir.file("two.ll"), "b.wav", analyses, merges, sizes, full.model,
                          48000.0f, mon_mar_17_2025);
  const std::string text = read_file(dir.file("two.ll"));
  EXPECT_NE(text.find("niveau_analyse 1\n\nniveau 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nniveau 1\n"), std::string::npos) << text;
  // Levels are counted from 0, so a third one would be announced as niveau 2.
  EXPECT_EQ(text.find("\nniveau 2\n"), std::string::npos) << text;
  // The first analysis uses window type 6, hence -c1, and the command line of the second follows
  // at once on the next line.
  EXPECT_NE(text.find(" -c1\nnorVax -ib.wav "), std::string::npos) << text;
  // The merge flags continue the second command line, whose window type 7 gives -c0. The band of
  // -12 is off, so the mode is 0 and 12.000000 appears without its sign; a delta of -0.05 becomes
  // 5.000000. The resonance block comes next, after an empty line.
  EXPECT_NE(text.find(" -c0 -pb.wav.e0 -M1 -e0 -S11.718750 -b12.000000 -B5.000000\n\nmodel_size 3\n"),
            std::string::npos)
      << text;
}

// ---- Resonance block --------------------------------------------------------

struct ResonanceCase {
  const char* name;
  Resonance resonance;
  const char* line;
};

class LispResonanceLine : public ::testing::TestWithParam<ResonanceCase> {};

TEST_P(LispResonanceLine, PrintfColumns) {
  auto out = classic_stream();
  out << std::fixed << std::setprecision(6);  // as the header leaves it
  detail::write_lisp_resonances(out, ResonanceModel{GetParam().resonance});
  // The count line in front and the empty line behind belong to the block, so they are compared as
  // well.
  EXPECT_EQ(out.str(), std::string("model_size 1\n") + GetParam().line + "\n\n");
}

// The number in parentheses is 10^(dB / 20): -20 gives 0.100 and -3 gives 0.708. The bandwidth has
// three significant digits in spite of the stream's fixed notation, so 1234.5 becomes 1.23e+03 and
// 0.004567 becomes 0.00457. The doubling values 0, 1 and 2 appear as 0, 1 and -1.
INSTANTIATE_TEST_SUITE_P(
    Lines, LispResonanceLine,
    ::testing::Values(
        ResonanceCase{"Plain", {440.0f, -20.0f, 12.5f, 0},
                      "   1        440.000        -20.000 (0.100)           12.5    0    0"},
        ResonanceCase{"WideBandwidthExponent", {1320.0f, -41.25f, 1234.5f, 2},
                      "   1       1320.000        -41.250 (0.009)       1.23e+03   -1    0"},
        ResonanceCase{"NarrowBandwidth", {55.0f, -3.0f, 0.004567f, 1},
                      "   1         55.000         -3.000 (0.708)        0.00457    1    0"},
        ResonanceCase{"TinyBandwidthExponent", {55.0f, -3.0f, 0.00001f, 0},
                      "   1         55.000         -3.000 (0.708)          1e-05    0    0"},
        // exp in double: 80 dB is 10000.000 (a float exp gives 10000.001).
        ResonanceCase{"LoudLinearInDouble", {100.0f, 80.0f, 1.0f, 0},
                      "   1        100.000         80.000 (10000.000)              1    0    0"},
        ResonanceCase{"ZeroAndMinus120Db", {0.0f, -120.0f, 0.0f, 0},
                      "   1          0.000       -120.000 (0.000)              0    0    0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without resonances the count and the closing empty line still have to be there.
TEST(LispResonances, EmptyModelWritesCountAndEmptyLine) {
  auto out = classic_stream();
  detail::write_lisp_resonances(out, ResonanceModel{});
  EXPECT_EQ(out.str(), "model_size 0\n\n");
}

// ---- Failures ---------------------------------------------------------------

struct FailureCase {
  const char* name;
  std::function<void(const std::string& path)> write;
  const char* message;
};

class LispFailure : public ::testing::TestWithParam<FailureCase> {};

// A value the writer cannot name stops it part-way through the text; the
// file it was replacing stays as it was, and nothing half-written is left
// beside it.
TEST_P(LispFailure, LogicErrorLeavesTheEarlierFileAlone) {
  TempDir dir;
  const std::string path = dir.file("bad.ll");
  write_file(path, "earlier model\n");
  try {
    GetParam().write(path);
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
  EXPECT_EQ(read_file(path), "earlier model\n");
  // A helper file left behind would be caught by its name and by the count. The iterator does not
  // report the dot entries, so one is the full number.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "bad.ll");
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

const FailureCase failure_cases[] = {
    {"WindowType",
     [](const std::string& path) {
       AnalysisSettings a = bell_settings();
       a.window_type = 8;
       write_lisp_model(path, "s.wav", a, bell_model(), 1, 1, 44100.0f, 0);
     },
     "Unexpected window type"},
    {"PeakMode",
     [](const std::string& path) {
       AnalysisSettings a = bell_settings();
       // Modes 0, 1 and 2 all occur in MergedRun, which is written without complaint; 3 is the
       // next value up.
       a.peak_mode = 3;
       write_lisp_model(path, "s.wav", a, bell_model(), 1, 1, 44100.0f, 0);
     },
     "Unexpected peak mode"},
    {"DoubledValue",
     [](const std::string& path) {
       ResonanceModel m = bell_model();
       // The second resonance is spoiled, not the first, so a valid one stands before the value
       // that stops the writer.
       std::next(m.begin())->doubling = 3;
       write_lisp_model(path, "s.wav", bell_settings(), m, 1, 1, 44100.0f, 0);
     },
     "Unexpected Doubled value"},
    {"MergedWindowTypeOfLastLevel",
     [](const std::string& path) {
       MergedRun run;
       // Only the last of four levels is spoiled, so a writer that checked just the first would
       // not pass.
       run.analyses.back().window_type = 13;
       write_lisp_merged_model(path, "bell.wav", run.analyses, run.merges, run.sizes, run.model,
                               48000.0f, 0);
     },
     "Unexpected window type"},
};

INSTANTIATE_TEST_SUITE_P(Tables, LispFailure, ::testing::ValuesIn(failure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The command line's checks, reached in memory (in a file the parameter
// block fails first on the same value).
TEST(LispCommandLine, FailsAfterTheFlag) {
  struct Case {
    const char* name;
    std::uint32_t window;
    std::uint32_t peak_mode;
    const char* message;
    // The text ends at the flag's letter with no value behind it: the flag is written first, and
    // the exception comes when its value is looked up.
    const char* tail;
  };
  // Each case spoils one setting and keeps the other valid, so it is clear which check has thrown.
  const Case cases[] = {{"PeakMode", window_bh_92, 7, "Unexpected peak mode", " -f0.000000 -P"},
                        {"Window", 0, 2, "Unexpected window type", " -s0.000000 -c"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisSettings a;
    a.window_type = c.window;
    a.peak_mode = c.peak_mode;
    auto out = classic_stream();
    out << std::fixed << std::setprecision(6);
    try {
      detail::write_lisp_command_line(out, "s.wav", a, 44100.0f);
      // Records the failure and carries on, so the second case still runs; FAIL would leave the
      // test here.
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_TRUE(ends_with(out.str(), c.tail)) << out.str();
  }
}

// The proportions that work are n analyses, n - 1 merges and n sizes, such as 4, 3 and 4 in
// MergedRun. With no analysis at all there is no fitting number of merges, so three empty lists
// are refused too.
TEST(LispMergedModel, InconsistentSizesTouchNoFile) {
  const MergedRun run;
  struct Case {
    const char* name;
    std::size_t analyses;
    std::size_t merges;
    std::size_t sizes;
  };
  const Case cases[] = {{"TwoAnalysesTwoMerges", 2, 2, 2},
                        {"SizesShort", 3, 2, 2},
                        {"SizesLong", 2, 1, 3},
                        {"NothingAtAll", 0, 0, 0}};
  TempDir dir;
  const std::string existing = dir.file("existing.ll");
  test::write_file(existing, "keep me\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counts in the table stay within MergedRun's 4, 3 and 4 entries, so these iterators
    // cannot run past the end.
    const AnalysisSteps a(run.analyses.begin(), std::next(run.analyses.begin(), long(c.analyses)));
    const MergeSteps m(run.merges.begin(), std::next(run.merges.begin(), long(c.merges)));
    const IterationSizesList s(run.sizes.begin(), std::next(run.sizes.begin(), long(c.sizes)));
    // Tried on a fresh path and on an existing file, since the lists have to be compared before
    // anything is created or replaced.
    for (const std::string& path : {dir.file("new.ll"), existing}) {
      try {
        write_lisp_merged_model(path, "bell.wav", a, m, s, run.model, 48000.0f, 0);
        ADD_FAILURE() << "no exception";
      } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Inconsistent parameter sizes for merged model writing");
      }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.ll")));
    EXPECT_EQ(read_file(existing), "keep me\n");
  }
}

TEST(LispWriter, UnopenablePathIsRuntimeError) {
  TempDir dir;
  // The directory in this path does not exist, and the writer is expected to report that, not to
  // create it.
  const std::string path = dir.file("missing/out.ll");
  const MergedRun run;
  const std::function<void()> writers[] = {
      [&] { write_lisp_model(path, "s.wav", bell_settings(), bell_model(), 1, 1, 44100.0f, 0); },
      [&] {
        write_lisp_merged_model(path, "s.wav", run.analyses, run.merges, run.sizes, run.model,
                                44100.0f, 0);
      }};
  for (const auto& write : writers) {
    try {
      write();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      // The message must quote the path exactly as the caller gave it.
      EXPECT_EQ(std::string(e.what()), "Error opening '" + path + "' for writing");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

// /dev/full is a Linux device that can be opened but answers writes with an error for a full disk.
// Buffered text may reach it only on a flush or close, so an error that late must be reported as
// well. std::ios_base::failure is itself a std::runtime_error, which makes this a narrower check
// than the one for a path that cannot be opened.
TEST(LispWriter, WriteErrorRaisesStreamFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const MergedRun run;
  EXPECT_THROW(
      write_lisp_model("/dev/full", "s.wav", bell_settings(), bell_model(), 1, 1, 44100.0f, 0),
      std::ios_base::failure);
  EXPECT_THROW(write_lisp_merged_model("/dev/full", "s.wav", run.analyses, run.merges, run.sizes,
                                       run.model, 44100.0f, 0),
               std::ios_base::failure);
}

}  // namespace
}  // namespace ondrel
