/*
 * Checks the text that the report functions write, by comparing whole blocks or whole lines. Each
 * test fills a settings struct or passes plain values, calls report functions on a string stream
 * and looks at the result. Several tests use a stream whose locale and float format are
 * deliberately unusual, so a report that let the stream's state through would print 0,10 instead
 * of 0.1 and fail.
 */
#include "driver/reports.hpp"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>

namespace ondrel {
namespace {

// A locale with a decimal comma and digit grouping, made here so that the
// test does not depend on the locales installed on the machine.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character with value 3, not the digit: groups of three, so 12345 would come out as 12.345
  // if the reports used this locale.
  std::string do_grouping() const override { return "\3"; }
};

// A stream in that locale with non-default float formatting: the reports
// must not pick up either.
std::ostringstream foreign_stream() {
  std::ostringstream s;
  // The locale owns the facet from here on and deletes it with its last copy, so the plain new
  // needs no delete.
  s.imbue(std::locale(std::locale::classic(), new CommaPunct));
  s.precision(2);
  s.setf(std::ios::fixed, std::ios::floatfield);
  return s;
}

// The defaults resolved for a 44100 Hz sound: 4410-sample window, 8192-point
// FFT, peak threshold of two bins.
AnalysisSettings resolved_defaults() {
  AnalysisSettings s;
  s.t1 = 0.1f;
  s.t2 = 0.2f;
  // 8192 / 44100 is about 0.1857596, shown as 0.18576 at six significant digits; two bins are 2 *
  // 44100 / 8192, shown as 10.7666 Hz.
  s.fftsize = 8192.0f / 44100.0f;
  s.peak_threshold = 2.0f * 44100.0f / 8192.0f;
  return s;
}

// Compares the complete block, so a line added, dropped or moved fails here. Fields that
// resolved_defaults leaves alone show the defaults of AnalysisSettings.
TEST(Reports, AnalysisSettingsBlock) {
  std::ostringstream out = foreign_stream();
  report_analysis_settings(out, resolved_defaults());
  EXPECT_EQ(out.str(),
            "Creating basic model with options:\n"
            "  First window at: 0.1s\n"
            "  Second window at: 0.2s\n"
            "  Window size: 0.1s\n"
            "  Window type: Blackman-Harris 4 (-92 dB)\n"
            "  FFT size: 0.18576s\n"
            "  Peak extraction method: all smaller\n"
            "  Peak width: 1\n"
            "  Peak amplitude: 2\n"
            "  Minimum peak amplitude in first window: -80dB\n"
            "  Minimum peak amplitude in second window: -96dB\n"
            "  Peak matching mode: closest\n"
            "  Peak matching threshold: 10.7666Hz\n");
}

// The lines of the settings block that name a code, for every code.
TEST(Reports, WindowAndPeakModeNames) {
  // Window code 8 and mode 3 have no name: the line then stops after the blank behind the colon.
  const struct {
    std::uint32_t window;
    std::uint32_t mode;
    bool closest;
    const char* window_line;
    const char* mode_line;
    const char* match_line;
  } cases[] = {
      {6, 1, false, "  Window type: Blackman", "  Peak extraction method: one smaller",
       "  Peak matching mode: first"},
      {7, 2, true, "  Window type: Exact Blackman", "  Peak extraction method: mean smaller",
       "  Peak matching mode: closest"},
      {9, 0, true, "  Window type: Blackman-Harris 3 (-67 dB)",
       "  Peak extraction method: all smaller", "  Peak matching mode: closest"},
      {10, 3, true, "  Window type: Blackman-Harris 3 (-61 dB)", "  Peak extraction method: ",
       "  Peak matching mode: closest"},
      {12, 0, true, "  Window type: Blackman-Harris 4 (-74 dB)",
       "  Peak extraction method: all smaller", "  Peak matching mode: closest"},
      {8, 0, true, "  Window type: ", "  Peak extraction method: all smaller",
       "  Peak matching mode: closest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window_line);
    AnalysisSettings s = resolved_defaults();
    s.window_type = c.window;
    s.peak_mode = c.mode;
    s.peak_match_type = c.closest;
    std::ostringstream out;
    report_analysis_settings(out, s);
    const std::string text = out.str();
    // The newlines on both sides force a match of the whole line; without them "Blackman" would
    // also be found in "Blackman-Harris 4".
    EXPECT_NE(text.find(std::string("\n") + c.window_line + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\n") + c.mode_line + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\n") + c.match_line + "\n"), std::string::npos) << text;
  }
}

// Six significant digits with trailing zeros dropped: 123456789 gives 1.23457e+08, and 1e-05 takes
// an exponent while 0.1 does not. Negative zero keeps its sign.
TEST(Reports, NumbersUseDefaultGeneralFormat) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.1f, "0.1"},      {8192.0f / 44100.0f, "0.18576"}, {10.766602f, "10.7666"},
               {1e-05f, "1e-05"},  {123456789.0f, "1.23457e+08"},  {4410.0f, "4410"},
               {-0.0f, "-0"},      {12345.0f, "12345"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    AnalysisSettings s;
    s.t1 = c.value;
    std::ostringstream out = foreign_stream();
    report_analysis_settings(out, s);
    EXPECT_NE(out.str().find(std::string("  First window at: ") + c.text + "s\n"),
              std::string::npos)
        << out.str();
  }
}

TEST(Reports, MergeSettingsDoublingLine) {
  const struct {
    float max_d_band;
    float min_d_reldeltaT;
    const char* line;
  } cases[] = {{-12.0f, -0.05f, "  Doubling: off"},
               {-12.0f, 0.05f, "  Doubling: off"},
               {0.0f, 0.05f, "  Doubling: off"},
               {12.0f, -0.05f, "  Doubling: max width: 12Hz"},
               {12.0f, 0.0f, "  Doubling: max width: 12Hz"},
               {12.0f, 0.05f, "  Doubling: max width: 12Hz min delta: 5%"},
               {20.5f, 0.1f, "  Doubling: max width: 20.5Hz min delta: 10%"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    MergeSettings s;
    s.max_d_band = c.max_d_band;
    s.min_d_reldeltaT = c.min_d_reldeltaT;
    std::ostringstream out;
    report_merge_settings(out, s);
    EXPECT_NE(out.str().find(std::string("\n") + c.line + "\n"), std::string::npos) << out.str();
  }
}

// max_d_band is not set here, so the block also pins its default, which reads as off.
TEST(Reports, MergeSettingsBlock) {
  MergeSettings s;
  s.res_threshold = 10.766602f;
  s.res_match_type = false;
  s.check_mode = true;
  std::ostringstream out = foreign_stream();
  report_merge_settings(out, s);
  EXPECT_EQ(out.str(),
            "Merging models with options:\n"
            "  Resonance matching method: first\n"
            "  Doubling: off\n"
            "  Width checking: on\n"
            "  Matching threshold: 10.7666Hz\n");
}

TEST(Reports, CountsAndLines) {
  std::ostringstream out = foreign_stream();
  report_input(out, "/tmp/a b.wav");
  report_iteration(out, 0);
  // The resonance count comes first in the call but last in the text; the two peak counts follow
  // the order of the windows.
  report_basic_model(out, 0, 12345, 7);
  report_iteration(out, 12);
  report_merged_model(out, 1234);
  report_writing(out, FileKind::sdif, "x.0.FIL.sdif");
  report_writing(out, FileKind::lisp, "x.0.ll");
  report_writing(out, FileKind::max, "x.0.max");
  EXPECT_EQ(out.str(),
            "Input: '/tmp/a b.wav'\n"
            "Iteration 0\n"
            " 12345 peaks in first window\n"
            " 7 peaks in second window\n"
            " matched into 0 resonances\n"
            "\n"
            "Iteration 12\n"
            " merged model with 1234 resonances\n"
            "\n"
            "Writing SDIF file 'x.0.FIL.sdif'\n"
            "Writing lisp file 'x.0.ll'\n"
            "Writing max file 'x.0.max'\n");
}

}  // namespace
}  // namespace ondrel
