// The pieces the picture is made of: escaping, numbers, ticks, the thinned
// spectrum line, and the XML checker the document tests rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plot/axis_scale.hpp"
#include "plot/spectrum_trace.hpp"
#include "plot/svg_text.hpp"
#include "tests/plot/xml_tree.hpp"

namespace ondrel::plot {
namespace {

// The name field becomes the last part of the generated test's name, so it may hold only letters,
// digits and underscores and must differ from row to row. The texts are std::string so that a case
// can carry a NUL byte.
struct EscapeCase {
  const char* name;
  std::string in;
  std::string out;
};

class Escape : public testing::TestWithParam<EscapeCase> {};

// The exact output is checked first, then the same text has to parse in three places. The two
// attribute forms need both quote characters escaped: a bare double quote would end the first
// early, a bare single quote the second.
TEST_P(Escape, GivesWellFormedTextThatReadsBack) {
  const EscapeCase& c = GetParam();
  const std::string escaped = xml_escape(c.in);
  EXPECT_EQ(escaped, c.out);
  // In character data and in both kinds of attribute quotes.
  for (const std::string& doc : {"<a>" + escaped + "</a>", "<a v=\"" + escaped + "\"/>",
                                 "<a v='" + escaped + "'/>"}) {
    const test::XmlDocument d = test::parse_xml(doc);
    ASSERT_TRUE(d.root) << doc << ": " << d.error;
  }
}

// The literals are split because a hex escape takes every hex digit that follows: "\x01b" would be
// the single byte 0x1B. The explicit length matters for the NUL case, where the constructor from
// const char* would stop after "x". Each refused control byte is expected back as EF BF BD, the
// UTF-8 form of U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Texts, Escape,
    testing::Values(EscapeCase{"plain", "bell.wav", "bell.wav"},
                    EscapeCase{"all_five", "a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
                    EscapeCase{"entity_lookalike", "&amp;", "&amp;amp;"},
                    EscapeCase{"cdata_end", "]]>", "]]&gt;"},
                    EscapeCase{"control_bytes", std::string("a\x01" "b\x1f", 4),
                               "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
                    EscapeCase{"nul", std::string("x\0y", 3), "x\xEF\xBF\xBDy"},
                    EscapeCase{"tab_and_newline_kept", "a\tb\nc", "a\tb\nc"},
                    EscapeCase{"utf8_kept", "cloche \xC3\xA9t\xC3\xA9", "cloche \xC3\xA9t\xC3\xA9"}),
    [](const testing::TestParamInfo<EscapeCase>& i) { return std::string(i.param.name); });

TEST(Numbers, FixedAndShortestIgnoreTheLocaleAndNeverPrintMinusZero) {
  EXPECT_EQ(fixed(1234.5678, 2), "1234.57");
  // The sign has to be settled after rounding: -0.001 to two decimals is zero and loses it, while
  // -12.5 below keeps it.
  EXPECT_EQ(fixed(-0.001, 2), "0.00");
  EXPECT_EQ(fixed(-0.0, 0), "0");
  EXPECT_EQ(fixed(-12.5, 1), "-12.5");
  EXPECT_EQ(fixed(1e6, 0), "1000000");
  EXPECT_EQ(fixed(std::nan(""), 2), "nan");
  // The float nearest to 0.05 is about 0.0500000007. Expected are the fewest digits that still
  // read back as the same float, not the digits of its value as a double.
  EXPECT_EQ(shortest(0.05f), "0.05");
  EXPECT_EQ(shortest(0.18575963f), "0.18575963");
  EXPECT_EQ(shortest(-80.0f), "-80");
}

TEST(Ticks, LinearTicksAreRoundMultiplesWithinTheRange) {
  struct Case {
    double lo, hi;
    int target;
    std::vector<std::string> labels;
  };
  // The target is a wish, not a limit: 0 .. 22050 with target 10 asks for steps of 2205, gets 2000
  // and so 12 ticks. Ticks sit on multiples of the step, not on the ends, so -113 .. -7 starts at
  // -100. The step sets the decimals for the whole axis: zero reads "0.0" with step 0.2 and "0.00"
  // with step 0.01.
  const std::vector<Case> cases = {
      {0.0, 22050.0, 10, {"0", "2000", "4000", "6000", "8000", "10000", "12000", "14000", "16000",
                          "18000", "20000", "22000"}},
      {-110.0, -10.0, 10, {"-110", "-100", "-90", "-80", "-70", "-60", "-50", "-40", "-30", "-20",
                           "-10"}},
      {-113.0, -7.0, 5, {"-100", "-80", "-60", "-40", "-20"}},
      {950.0, 1450.0, 10, {"950", "1000", "1050", "1100", "1150", "1200", "1250", "1300", "1350",
                           "1400", "1450"}},
      {0.0, 1.0, 4, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
      {0.0, 0.03, 3, {"0.00", "0.01", "0.02", "0.03"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi << " / " << c.target);
    std::vector<std::string> labels;
    for (const Tick& t : linear_ticks(c.lo, c.hi, c.target)) {
      EXPECT_GE(t.value, c.lo - 1e-9);
      EXPECT_LE(t.value, c.hi + 1e-9);
      labels.push_back(t.label);
    }
    EXPECT_EQ(labels, c.labels);
  }
  EXPECT_TRUE(linear_ticks(5.0, 5.0, 4).empty());
}

TEST(Ticks, LogTicksLabelDecadesTwoAndFiveAsTheAxisAllows) {
  std::vector<std::string> labels;
  std::size_t minor = 0;
  // This range spans about 3.3 decades, where 1, 2 and 5 times each power of ten are labelled. The
  // other multiples come back as ticks with an empty label and are counted apart.
  for (const Tick& t : log_ticks(10.0, 20000.0)) {
    if (t.label.empty()) ++minor;
    else labels.push_back(t.label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"10", "20", "50", "100", "200", "500", "1000", "2000",
                                              "5000", "10000", "20000"}));
  EXPECT_EQ(minor, 6u * 3u);  // 3, 4, 6, 7, 8, 9 in three decades; the axis ends at 2 x 10^4
  labels.clear();
  // At about 4.6 decades only the powers of ten keep a label, so neither 0.5 nor 20000 gets one.
  for (const Tick& t : log_ticks(0.5, 20000.0)) {
    if (!t.label.empty()) labels.push_back(t.label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "10", "100", "1000", "10000"}));
  labels.clear();
  // Within less than a decade the ticks step evenly by 100. Empty labels are not filtered out
  // here, so the comparison also proves that every tick has one.
  for (const Tick& t : log_ticks(900.0, 1500.0)) labels.push_back(t.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"900", "1000", "1100", "1200", "1300", "1400", "1500"}));
}

TEST(Ticks, RangesBeyondWhatTheLabelsCanShowAreRefusedAndGetNoTicks) {
  struct Case {
    const char* name;
    double lo, hi;
    bool log;
    AxisRangeFault fault;
  };
  const double wide = 1e15;
  // The first row has finite ends but a span that overflows to infinity. The narrowest span
  // allowed grows with the ends: 1e-9 near 0, but 1e-12 of the value at 1e14, which is 100, so 50
  // is refused and 101 passes. One ulp at 22050 is about 3.6e-12, too narrow as well. Ends exactly
  // on a limit are accepted.
  const Case cases[] = {
      {"span beyond a double", -1e308, 1e308, false, AxisRangeFault::too_large},
      {"ends beyond 1e15", 1e300, 2e300, false, AxisRangeFault::too_large},
      {"one end just beyond", -1.0, std::nextafter(wide, 2.0 * wide), false, AxisRangeFault::too_large},
      {"not finite", -INFINITY, 0.0, false, AxisRangeFault::too_large},
      {"closer than 1e-9", 0.0, 1e-10, false, AxisRangeFault::too_narrow},
      {"one ulp at Nyquist", std::nextafter(22050.0, 0.0), 22050.0, false, AxisRangeFault::too_narrow},
      {"closer than 1e-12 of 1e14", 1e14, 1e14 + 50.0, false, AxisRangeFault::too_narrow},
      {"log from below 1e-12", 1e-13, 20000.0, true, AxisRangeFault::log_too_low},
      {"log from far below", 1e-300, 20000.0, true, AxisRangeFault::log_too_low},
      {"at the limits", -wide, wide, false, AxisRangeFault::none},
      {"narrowest at 0", 0.0, 1e-9, false, AxisRangeFault::none},
      {"narrowest at 1e14", 1e14, 1e14 + 101.0, false, AxisRangeFault::none},
      {"log from 1e-12", 1e-12, 20000.0, true, AxisRangeFault::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(axis_range_fault(c.lo, c.hi, c.log), c.fault);
    if (c.fault == AxisRangeFault::none) continue;
    // No ticks, and so none of the integer conversions an unusable step
    // would reach (UBSan checks them in the sanitizer build).
    EXPECT_TRUE(c.log ? log_ticks(c.lo, c.hi).empty() : linear_ticks(c.lo, c.hi, 10).empty());
  }
}

// A label read as an exact decimal: its digits as a whole number of units
// of its last digit, and how many decimals it has.
struct Decimal {
  long long units;
  int decimals;
};
// Point and sign add no digit: "-0.25" gives 25 units with 2 decimals, then -25. The sign is taken
// from the text at the end, because a whole part of -0 could not carry it.
Decimal read_decimal(const std::string& label) {
  Decimal d{0, 0};
  bool after_point = false;
  for (const char c : label) {
    if (c == '.') after_point = true;
    if (c < '0' || c > '9') continue;
    d.units = d.units * 10 + (c - '0');
    if (after_point) ++d.decimals;
  }
  if (label.starts_with("-")) d.units = -d.units;
  return d;
}

// At the limits the labels are still exact: read as decimals, consecutive
// labels lie exactly one step apart, and each within a quarter step of its
// tick's value.
TEST(Ticks, LabelsAtTheLimitsAreExactAndDistinct) {
  struct Case {
    double lo, hi;
    int target;
    double step;
  };
  const Case cases[] = {
      {-1e15, 1e15, 10, 2e14},
      {1e14, 1e14 + 101.0, 10, 10.0},
      {0.0, 1e-9, max_tick_target, 5e-12},
      {-60.000000002, -60.0, 4, 5e-10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi);
    const std::vector<Tick> ticks = linear_ticks(c.lo, c.hi, c.target);
    // This has to stop the test: ticks[0] is read next, and a single tick would leave no distance
    // to check.
    ASSERT_GE(ticks.size(), 2u);
    const int decimals = read_decimal(ticks[0].label).decimals;
    // The step in units of the last digit: 5e-10 with 10 decimals is 5. Rounding removes the error
    // of pow and the product, so the checks below compare whole numbers exactly.
    const long long step_units = std::llround(c.step * std::pow(10.0, decimals));
    for (std::size_t k = 0; k < ticks.size(); ++k) {
      const Decimal d = read_decimal(ticks[k].label);
      EXPECT_EQ(d.decimals, decimals) << ticks[k].label;
      // Even spacing alone would also pass labels that are all shifted by the same amount.
      EXPECT_EQ(d.units % step_units, 0) << ticks[k].label;
      if (k > 0) {
        EXPECT_EQ(d.units - read_decimal(ticks[k - 1].label).units, step_units) << ticks[k].label;
      }
      EXPECT_NEAR(std::strtod(ticks[k].label.c_str(), nullptr), ticks[k].value, c.step * 0.25) << ticks[k].label;
    }
  }
  // A far larger target than an axis asks for still gives a bounded count.
  EXPECT_LE(linear_ticks(0.0, 100.0, 1 << 30).size(), std::size_t(2 * max_tick_target));
  // A log axis from 1e-12 Hz labels every decade with its own digits.
  std::vector<std::string> decades;
  for (const Tick& t : log_ticks(1e-12, 1e3)) {
    if (!t.label.empty()) decades.push_back(t.label);
  }
  // The powers from 10^-12 to 10^3, both included, are 16.
  ASSERT_EQ(decades.size(), 16u);
  EXPECT_EQ(decades.front(), "0.000000000001");
  EXPECT_EQ(decades.back(), "1000");
}

TEST(Scale, MapsLinearlyOrLogarithmicallyAndSendsNonPositiveLogValuesFarLeft) {
  const AxisScale lin{0.0, 100.0, 50.0, 150.0};
  EXPECT_DOUBLE_EQ(lin.to_px(25.0), 75.0);
  const AxisScale up{-100.0, 0.0, 500.0, 100.0};  // a y axis
  EXPECT_DOUBLE_EQ(up.to_px(-100.0), 500.0);
  // The pixel range runs downwards so that higher levels are drawn higher up: 500 - 0.75 x 400 =
  // 200.
  EXPECT_DOUBLE_EQ(up.to_px(-25.0), 200.0);
  const AxisScale log{10.0, 10000.0, 0.0, 300.0, true};
  // 100 lies one decade into the three from 10 to 10000, hence a third of 300 px.
  EXPECT_NEAR(log.to_px(100.0), 100.0, 1e-9);
  // Zero has no finite logarithm, yet the result must still be an ordered number: a NaN would fail
  // this comparison.
  EXPECT_LT(log.to_px(0.0), -1000.0);
}

// A noisy spectrum with narrow spikes, far more bins than columns.
std::vector<float> spiky_spectrum(std::size_t bins, const std::vector<std::size_t>& spikes) {
  std::vector<float> v(bins);
  // The fixed seed and unsigned arithmetic, which wraps at 2^32, give the same spectrum on every
  // run.
  std::uint32_t state = 12345;
  for (float& x : v) {
    state = state * 1664525u + 1013904223u;
    x = -90.0f + static_cast<float>(state >> 24) / 25.6f;  // -90 .. -80 dB
  }
  // Spikes get -10 to -16 dB, more than 60 dB above the noise. Each index must be below bins,
  // since v[k] is not range checked.
  for (std::size_t k : spikes) v[k] = -10.0f - static_cast<float>(k % 7);
  return v;
}

TEST(Trace, ThinnedLineKeepsEverySpikeAndStaysInOrder) {
  const std::size_t bins = 32768;
  // Each in a column of its own (about 30 bins per column).
  const std::vector<std::size_t> spikes = {1, 100, 4097, 4160, 20000, 32766};
  const std::vector<float> levels = spiky_spectrum(bins, spikes);
  const double bin_hz = 22050.0 / static_cast<double>(bins);
  const AxisScale x{0.0, 22050.0, 72.0, 1176.0};
  const AxisScale y{-100.0, 0.0, 600.0, 80.0};
  const std::vector<Point> pts = spectrum_trace(levels, bin_hz, x, y);
  // The axis is 1176 - 72 = 1104 px wide. The bounds allow two points per column and four more,
  // but demand over one per column on average, so a line of column maxima alone would fail.
  EXPECT_LE(pts.size(), 2u * 1104u + 4u);
  EXPECT_GT(pts.size(), 1104u);
  // Equal x is allowed, as only going backwards would break the line.
  for (std::size_t i = 1; i < pts.size(); ++i) ASSERT_LE(pts[i - 1].x, pts[i].x) << i;
  for (std::size_t k : spikes) {
    SCOPED_TRACE(k);
    // Exact comparison works only if the trace puts a bin at k * bin_hz through the same to_px. A
    // spike moved to the middle of its column would not be found.
    const Point want{x.to_px(static_cast<double>(k) * bin_hz), y.to_px(levels[k])};
    const bool kept = std::any_of(pts.begin(), pts.end(), [&](const Point& p) {
      return p.x == want.x && p.y == want.y;
    });
    EXPECT_TRUE(kept);
  }
}

TEST(Trace, FewBinsAreDrawnOneByOneWithANeighbourBeyondEachEdge) {
  const std::vector<float> levels = spiky_spectrum(4096, {});
  const double bin_hz = 22050.0 / 4096.0;  // 5.38 Hz
  // About 186 bins fall on 1000 px, fewer than one per pixel, so there is nothing to thin.
  const AxisScale x{1000.0, 2000.0, 0.0, 1000.0};
  const AxisScale y{-100.0, 0.0, 500.0, 0.0};
  const std::vector<Point> pts = spectrum_trace(levels, bin_hz, x, y);
  // Bins 185 .. 372 cover 995.9 .. 2002.6 Hz: 186 .. 371 inside, one more each side.
  ASSERT_EQ(pts.size(), 372u - 185u + 1u);
  // The outer points, near -4.1 and 1002.6 px, carry the line across both edges of the plot.
  EXPECT_LT(pts.front().x, 0.0);
  EXPECT_GT(pts.back().x, 1000.0);
}

TEST(Trace, LogAxisLeavesOutTheZeroBinAndNanIsDrawnAtTheFloor) {
  std::vector<float> levels(64, -50.0f);
  levels[5] = std::nanf("");
  const AxisScale x{10.0, 1000.0, 0.0, 500.0, true};
  const AxisScale y{-100.0, 0.0, 100.0, 0.0};
  const std::vector<Point> pts = spectrum_trace(levels, 10.0, x, y);
  ASSERT_FALSE(pts.empty());
  EXPECT_GT(pts.front().x, -1.0e3);  // bin 1 (10 Hz), not 0 Hz
  // With bin 0 left out, pts[i] holds bin i + 1.
  EXPECT_DOUBLE_EQ(pts[4].y, 100.0);  // bin 5 at -100 dB
}

TEST(XmlChecker, AcceptsWhatTheStandardAllowsAndRefusesTheRest) {
  const test::XmlDocument good = test::parse_xml(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><r a='1' b=\"&lt;&#x41;&#66;\">"
      "t&amp;<e/><![CDATA[<raw>]]><?pi x?></r>\n");
  ASSERT_TRUE(good.root) << good.error;
  EXPECT_EQ(*good.root->attribute("b"), "<AB");
  // The empty child and the processing instruction add nothing to the text, and the CDATA content
  // is taken as it stands, without looking for markup.
  EXPECT_EQ(good.root->text, "t&<raw>");
  // Each entry breaks one rule. The less obvious ones: C3 lacks its second byte, C0 80 is an
  // overlong NUL, and the late XML declaration has a blank before it. DOCTYPE is legal XML but
  // outside what this checker supports.
  const char* bad[] = {
      "",                          "<a>",                 "<a></b>",
      "<a b=1/>",                  "<a b='1' b='2'/>",    "<a>&nbsp;</a>",
      "<a>&amp</a>",               "<a>x<y</a>",          "<a b='<'/>",
      "<a/><b/>",                  "text<a/>",            "<a><!-- x -- y --></a>",
      "<a>]]></a>",                "<a>&#0;</a>",         "<a>\x01</a>",
      "<a>\xC3</a>",               "<a>\xC0\x80</a>",     "<!DOCTYPE a><a/>",
      "<a b='1'c='2'/>",           " <?xml version='1.0'?><a/>", "<1a/>",
  };
  for (const char* doc : bad) {
    SCOPED_TRACE(doc);
    EXPECT_FALSE(test::parse_xml(doc).root);
  }
}

}  // namespace
}  // namespace ondrel::plot
