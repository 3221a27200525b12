// ondrel-plot run in process: sound and preset in, SVG document, status
// and messages out.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/basic_model.hpp"
#include "cli/status.hpp"
#include "plot/plot_run.hpp"
#include "preset/preset_reader.hpp"
#include "preset/resolve_steps.hpp"
#include "tests/plot/xml_tree.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::plot {
namespace {

using test::Mode;
using test::XmlElement;

// Runs the plot command inside the test process through run_plot and checks the status it returns,
// its two message streams and the SVG it leaves on disk. The PlotRun fixture writes synthetic
// sounds and presets into a temporary directory, runs the command on them and parses the picture
// into an element tree. Expected peak counts and resonances come from running the analyser
// directly on the same files, while marks and lines are turned back into Hz and dB through the
// labels drawn on the axes. Two parameterised tables cover refused command lines and unusable
// inputs; the second also compares the directory before and after the run.
constexpr int rate = 44100;
// About 5.38 Hz. The mark tolerances below are multiples of it: a mark is looked for within two
// bins of its mode, about 10.8 Hz, and must then lie within a tenth of a bin, about 0.54 Hz.
constexpr double bin_hz = 44100.0 / 8192.0;  // the default step's FFT

// Modes that decay little over the default 0.1 s window, so that their
// level at time 0 comes back within 1 dB of 20 log10(A / 2).
const std::vector<Mode> modes = {
    {440.0, 0.5, 1.0, 0.3}, {1250.0, 0.3, 2.5, 1.9}, {2793.0, 0.2, 3.0, 2.2}};

// Two steps of default settings; the second one's windows 0.05 s later.
const std::string two_steps =
    "Analysis_Settings\nOut_Typing\nFormat_Sdif No Yes Yes\n"
    "Spectral_Estimation\nFirst_Window_Begining 0 0 0.05\n";

// What a run hands back in memory. The picture itself is on disk and is read separately with
// document().
struct RunResult {
  cli::Status status;
  std::string out;
  std::string err;
};

// GoogleTest builds a new fixture object for each test, so every test has a directory of its own
// and names such as modes.wav can be used again without clashing.
class PlotRun : public testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Repeats each mono sample once per channel, which gives interleaved frames with identical
  // channels: for two channels, a b becomes a a b b. frames counts samples per channel, so the
  // default lasts one second whatever the channel count, and 0 gives a sound file without frames.
  std::string sound(const std::string& name, int channels = 1, std::int64_t frames = rate) const {
    std::vector<float> mono = test::decaying_modes(modes, rate, frames);
    std::vector<float> samples;
    for (float v : mono) samples.insert(samples.end(), static_cast<std::size_t>(channels), v);
    const std::string path = file(name);
    test::write_sound(path, samples, rate, channels);
    return path;
  }

  // The default name matters, because titles are checked for "of two.preset". The same name gives
  // the same path, so a test that needs two presets side by side must name one of them
  // differently.
  std::string preset(const std::string& text, const std::string& name = "two.preset") const {
    const std::string path = file(name);
    test::write_file(path, text);
    return path;
  }

  // Takes the arguments without the program name, by value, so that the name can be put in front
  // as a shell would do.
  static RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), "ondrel-plot");
    std::vector<const char*> argv;
    // These pointers lead into the strings of args, so the insertion above has to come first and
    // args must stay unchanged until run_plot returns.
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out;
    std::ostringstream err;
    const cli::Status s = run_plot(static_cast<int>(argv.size()), argv.data(), out, err);
    return {s, out.str(), err.str()};
  }

  // The document at path, parsed; fails the test when it is not well formed.
  static XmlElement document(const std::string& path) {
    const std::string bytes = test::read_file(path);
    test::XmlDocument d = test::parse_xml(bytes);
    // The ASSERT macros need a function returning void, so a parse failure is recorded here and an
    // empty element returned. The test carries on after that, which is why callers check that an
    // id was found before they dereference it.
    if (!d.root) {
      ADD_FAILURE() << path << " is not well formed: " << d.error;
      return XmlElement{};
    }
    return std::move(*d.root);
  }

  // Protected rather than private, so that BadInputs can hand it to its case table.
  test::TempDir dir_;
};

// What the analyser itself finds in iteration `iteration` of a preset:
// peak counts and the basic model.
struct Expected {
  std::int32_t peaks1 = 0;
  std::int32_t peaks2 = 0;
  ResonanceModel model;
};

// Goes the way to a model without the plot code: read the preset, resolve its steps against the
// sound's length, then build the basic model of one step. The result belongs to that iteration
// alone and is not merged with earlier ones. The length in seconds is frames over the constant
// rate, 44100 / 44100 = 1.0 for the default sound, so this holds for sounds written at that rate.
Expected analyser_result(const std::string& sound_path, const std::string& preset_path,
                         std::size_t iteration) {
  AnalysisSteps a;
  RelativeSteps r;
  MergeSteps m;
  std::int32_t count = 0;
  read_preset(preset_path.c_str(), a, r, m, count);
  readsnd::FileObj reader(sound_path.c_str());
  resolve_steps(a, r, m, static_cast<float>(reader.info.frames) / static_cast<float>(rate),
                static_cast<float>(rate));
  Expected e;
  // iteration counts from 0 and must be below the number of steps in the preset, since advancing
  // past the end of the list is undefined.
  build_basic_model(reader, *std::next(a.begin(), static_cast<std::ptrdiff_t>(iteration)), e.model,
                    e.peaks1, e.peaks2);
  return e;
}

std::size_t count_named(const XmlElement& root, const std::string& name) {
  const auto all = root.descendants();
  return static_cast<std::size_t>(
      std::count_if(all.begin(), all.end(), [&](const XmlElement* e) { return e->name == name; }));
}

// A missing attribute gives NaN, which fails EXPECT_NEAR and compares false with everything, so a
// coordinate that was not drawn cannot pass for 0. Text after the number, such as a unit, is
// ignored by strtod.
double number(const XmlElement& e, const char* attr) {
  const std::string* v = e.attribute(attr);
  return v != nullptr ? std::strtod(v->c_str(), nullptr) : std::nan("");
}

// An axis read back from the picture: every tick mark of the group that
// carries a label gives one (position, value) pair; the line through the
// first and the last maps positions to values.
struct AxisFit {
  // The defaults map a position to itself, so a fit that could not be read still gives finite
  // values instead of dividing by zero.
  double p0 = 0, v0 = 0, p1 = 1, v1 = 1;
  // Straight line through both labels. With 0 Hz at position 70 and 3000 Hz at 670, position 370
  // gives 0 + 300 * 3000 / 600 = 1500 Hz. The slope may be negative, as on the level axis, where
  // positions grow downwards. A log axis does not fit this line.
  double value(double p) const { return v0 + (p - p0) * (v1 - v0) / (p1 - p0); }
  // The length of a stretch of axis, so the offset drops out and the sign is removed: on the scale
  // above, 10 units are 10 * 3000 / 600 = 50 Hz.
  double span(double dp) const { return std::fabs(dp * (v1 - v0) / (p1 - p0)); }
};

// Depends on the order of elements in the group: a label takes the position of the last line
// before it. A tick without a label is overwritten by the next tick and leaves no pair, and a
// label ahead of any line gets a NaN position. horizontal picks which coordinate is the position
// along the axis.
AxisFit read_axis(const XmlElement& group, bool horizontal) {
  std::vector<std::pair<double, double>> pairs;
  double last_tick = std::nan("");
  for (const XmlElement& c : group.children) {
    if (c.name == "line") last_tick = number(c, horizontal ? "x1" : "y1");
    if (c.name == "text") pairs.emplace_back(last_tick, std::strtod(c.text.c_str(), nullptr));
  }
  AxisFit f;
  // One label gives no slope, so the failure is recorded and the identity fit returned.
  if (pairs.size() < 2) {
    ADD_FAILURE() << "axis with fewer than two labels";
    return f;
  }
  f.p0 = pairs.front().first;
  f.v0 = pairs.front().second;
  f.p1 = pairs.back().first;
  f.v1 = pairs.back().second;
  return f;
}

// A resonance mark read back: frequency and level from its tick, bandwidth
// from its bar.
struct MarkReading {
  double frequency;
  double level;
  double bandwidth;  // 0 when the mark has no bar
};

// Needs a linear frequency axis and a picture that has the groups x-axis, y-axis and resonances,
// because their pointers are dereferenced directly. Gives one reading per child of the resonances
// group, in document order.
std::vector<MarkReading> read_resonances(const XmlElement& root) {
  const AxisFit x = read_axis(*root.find_id("x-axis"), true);
  const AxisFit y = read_axis(*root.find_id("y-axis"), false);
  std::vector<MarkReading> out;
  for (const XmlElement& g : root.find_id("resonances")->children) {
    // A mark without a tick keeps NaN for frequency and level, so it matches no mode in a distance
    // test. The bandwidth starts at 0 because a mark may have no bar.
    MarkReading m{std::nan(""), std::nan(""), 0.0};
    for (const XmlElement& l : g.children) {
      if (l.name != "line") continue;
      // A vertical line is the tick and any other line is the bar. The level is read at the middle
      // of the tick: ends at 100 and 110 mean position 105.
      if (number(l, "x1") == number(l, "x2")) {  // the tick
        m.frequency = x.value(number(l, "x1"));
        m.level = y.value((number(l, "y1") + number(l, "y2")) / 2.0);
      } else {
        m.bandwidth = x.span(number(l, "x2") - number(l, "x1"));
      }
    }
    out.push_back(m);
  }
  return out;
}

TEST_F(PlotRun, DrawsBothSpectraEveryPeakAndEveryResonance) {
  const std::string s = sound("modes.wav");
  const std::string p = preset(two_steps);
  const std::string svg = file("modes.svg");
  // The iteration is named because the preset defines two and the plot would otherwise show the
  // last one.
  const RunResult r = run({"-S", s, "-P", p, "--iteration", "0", svg});
  ASSERT_EQ(r.status, cli::Status::done) << r.err;
  EXPECT_EQ(r.err, "");

  const Expected e = analyser_result(s, p, 0);
  // Without this, an analysis that found nothing would let the comparison of resonance counts
  // below hold as 0 == 0.
  ASSERT_GT(e.model.size(), 0u);
  EXPECT_EQ(r.out, "Wrote '" + svg + "': iteration 0, " + std::to_string(e.peaks1) + " + " +
                       std::to_string(e.peaks2) + " peaks, " + std::to_string(e.model.size()) +
                       " resonances\n");

  const XmlElement root = document(svg);
  ASSERT_EQ(root.name, "svg");
  EXPECT_EQ(*root.attribute("xmlns"), "http://www.w3.org/2000/svg");
  EXPECT_EQ(count_named(root, "polyline"), 2u);
  for (const char* id : {"spectrum1", "spectrum2", "peaks1", "peaks2", "resonances", "title",
                         "x-label", "y-label", "legend", "x-axis", "y-axis"}) {
    EXPECT_NE(root.find_id(id), nullptr) << id;
  }
  // The checks above do not stop the test, so that a failure lists every missing id. Stopping here
  // keeps the lines below from dereferencing a null pointer.
  if (testing::Test::HasFailure()) return;
  EXPECT_EQ(root.find_id("spectrum1")->name, "polyline");
  EXPECT_EQ(root.find_id("peaks1")->children.size(), static_cast<std::size_t>(e.peaks1));
  EXPECT_EQ(root.find_id("peaks2")->children.size(), static_cast<std::size_t>(e.peaks2));
  EXPECT_EQ(root.find_id("resonances")->children.size(), e.model.size());
  EXPECT_EQ(root.find_id("x-label")->text, "frequency (Hz)");
  EXPECT_EQ(root.find_id("y-label")->text, "level (dB)");

  const std::string title = root.find_id("title")->all_text();
  // The sample count follows from the window length: 0.1 s * 44100 = 4410.
  for (const char* part : {"modes.wav - iteration 0 of two.preset", "t1 = 0 s", "t2 = 0.1 s",
                           "wsize = 0.1 s (4410 samples)", "FFT 8192 samples",
                           "window Blackman-Harris 4 (-92 dB)"}) {
    EXPECT_NE(title.find(part), std::string::npos) << part << " in " << title;
  }
  const std::string legend = root.find_id("legend")->all_text();
  EXPECT_NE(legend.find("bar width = bandwidth, the -3 dB width"), std::string::npos) << legend;
  EXPECT_NE(legend.find("peaks of window 1 (" + std::to_string(e.peaks1) + ")"), std::string::npos);

  // Self-contained: nothing that runs or fetches.
  for (const XmlElement* el : root.descendants()) {
    for (const char* banned : {"script", "image", "foreignObject", "use", "a", "style"}) {
      EXPECT_NE(el->name, banned);
    }
    for (const auto& [k, v] : el->attributes) {
      // Searching for the bare word also catches a prefixed form such as xlink:href.
      EXPECT_EQ(k.find("href"), std::string::npos) << k;
      // rfind with position 0 is a test for a prefix: "onclick" gives 0 and is refused as an event
      // handler, while "opacity" gives npos and passes.
      EXPECT_NE(k.rfind("on", 0), 0u) << k;
      if (v.find("url(") != std::string::npos) {
        // The one reference let through starts with #, so it points into the same document.
        EXPECT_EQ(v, "url(#plot-area)");
      }
    }
  }
}

// A narrow range on a wide image makes the bars long enough to measure. 4000 units for 3000 Hz are
// at most 1.33 units per Hz, so the 1 Hz bar of the 440 Hz mode is still about a unit wide. The
// range ends above the highest mode, 2793 Hz, so all three modes are on the picture.
TEST_F(PlotRun, MarksSitAtTheModesFrequencyLevelAndBandwidth) {
  const std::string s = sound("modes.wav");
  const std::string svg = file("zoom.svg");
  const RunResult r =
      run({"-S", s, "-P", preset(two_steps), "--fmax", "3000", "--width", "4000", "-q", svg});
  ASSERT_EQ(r.status, cli::Status::done) << r.err;
  EXPECT_EQ(r.out, "");
  const XmlElement root = document(svg);
  ASSERT_NE(root.find_id("resonances"), nullptr);
  const std::vector<MarkReading> marks = read_resonances(root);
  for (const Mode& m : modes) {
    SCOPED_TRACE(testing::Message() << m.frequency << " Hz");
    std::vector<MarkReading> near;
    for (const MarkReading& k : marks) {
      if (std::fabs(k.frequency - m.frequency) < 2.0 * bin_hz) near.push_back(k);
    }
    // The modes lie at least 810 Hz apart, so a mark can be near one of them at most. A count of 0
    // means the mode was missed, and 2 that it was drawn as two resonances.
    ASSERT_EQ(near.size(), 1u);
    EXPECT_NEAR(near[0].frequency, m.frequency, 0.1 * bin_hz);
    // For all three modes the 0.2 Hz floor is larger than 5 percent, so the tolerance is 0.25 Hz;
    // the percentage would take over above a bandwidth of 4 Hz.
    EXPECT_NEAR(near[0].bandwidth, m.bandwidth, std::max(0.05 * m.bandwidth, 0.2) + 0.05);
    // The amplitudes 0.5, 0.3 and 0.2 give about -12.0, -16.5 and -20.0 dB.
    EXPECT_NEAR(near[0].level, 20.0 * std::log10(m.amplitude / 2.0), 1.0);
  }
}

TEST_F(PlotRun, SpectrumLineFollowsTheWindowsLevels) {
  // Window 1's line reaches the level of the strongest mode (a steady
  // sinusoid of amplitude A peaks at about 20 log10(A / 2) dB on a
  // unit-sum window) and no higher.
  const std::string s = sound("modes.wav");
  const std::string svg = file("line.svg");
  // Fixed level limits keep the expected peak, about -12 dB, well inside the axis, so the top of
  // the line is not cut by the picture's edge.
  ASSERT_EQ(run({"-S", s, "-P", preset(two_steps), "--iteration", "0", "--dbmin", "-120", "--dbmax", "0", svg}).status,
            cli::Status::done);
  const XmlElement root = document(svg);
  ASSERT_NE(root.find_id("spectrum1"), nullptr);
  const AxisFit y = read_axis(*root.find_id("y-axis"), false);
  std::istringstream pts(*root.find_id("spectrum1")->attribute("points"));
  double top = -1e9;
  // The points are "x,y" pairs separated by white space, so each extraction yields one pair and
  // the number after the comma is its height. Heights are converted to dB before they are
  // compared, because a smaller y is a higher level.
  for (std::string pair; pts >> pair;) {
    top = std::max(top, y.value(std::strtod(pair.c_str() + pair.find(',') + 1, nullptr)));
  }
  const double expected = 20.0 * std::log10(0.5 / 2.0);  // the 440 Hz mode at t1 = 0
  // With an expected level of about -12.04 dB, the top has to lie between about -13.5 and -11.5
  // dB.
  EXPECT_LT(top, expected + 0.5);
  EXPECT_GT(top, expected - 1.5);  // it decays a little over the window; bins miss the centre
}

TEST_F(PlotRun, LaterIterationDrawsItsOwnStep) {
  const std::string s = sound("modes.wav");
  const std::string p = preset(two_steps);
  const std::string svg = file("one.svg");
  const RunResult r = run({"-S", s, "-P", p, "--iteration", "1", svg});
  ASSERT_EQ(r.status, cli::Status::done) << r.err;
  const Expected e = analyser_result(s, p, 1);
  const XmlElement root = document(svg);
  ASSERT_NE(root.find_id("title"), nullptr);
  const std::string title = root.find_id("title")->all_text();
  EXPECT_NE(title.find("iteration 1 of"), std::string::npos) << title;
  // The preset moves the first window of the second step to 0.05 s and says nothing of the second
  // window, which has to follow at the same distance: 0.05 + 0.1 = 0.15 s.
  EXPECT_NE(title.find("t1 = 0.05 s, t2 = 0.15 s"), std::string::npos) << title;
  EXPECT_EQ(root.find_id("peaks1")->children.size(), static_cast<std::size_t>(e.peaks1));
  EXPECT_EQ(root.find_id("resonances")->children.size(), e.model.size());
}

// The linear and the log axis have to leave out the same marks, so both are compared with one
// count taken from the model.
TEST_F(PlotRun, FrequencyRangeLeavesOutMarksBeyondIt) {
  const std::string s = sound("modes.wav");
  const std::string p = preset(two_steps);
  const Expected e = analyser_result(s, p, 0);
  for (const bool log : {false, true}) {
    SCOPED_TRACE(log ? "log axis" : "linear axis");
    const std::string svg = file(log ? "log.svg" : "lin.svg");
    std::vector<std::string> args{"-S", s, "-P", p, "--fmin", "300", "--fmax", "1000", svg};
    if (log) args.insert(args.begin(), "--log");
    ASSERT_EQ(run(args).status, cli::Status::done);
    const XmlElement root = document(svg);
    ASSERT_NE(root.find_id("resonances"), nullptr);
    std::size_t inside = 0;
    // Each comparison adds 0 or 1. Both ends of the range count as inside.
    for (const Resonance& res : e.model) inside += res.frequency >= 300.0f && res.frequency <= 1000.0f;
    EXPECT_EQ(root.find_id("resonances")->children.size(), inside);
    // Of 440, 1250 and 2793 Hz, one lies between 300 and 1000. Fixing the number keeps the
    // comparison above from holding with no marks at all.
    ASSERT_EQ(inside, 1u);  // the 440 Hz mode
    EXPECT_EQ(root.find_id("x-label")->text, log ? "frequency (Hz, log scale)" : "frequency (Hz)");
  }
}

// The widest level axis there is: every label a distinct whole number, at
// the place the line through the first and the last puts it.
TEST_F(PlotRun, LevelAxisAtItsLimitsIsLabelledExactly) {
  const std::string svg = file("wide.svg");
  ASSERT_EQ(run({"-S", sound("modes.wav"), "-P", preset(two_steps), "--dbmin", "-1e15", "--dbmax", "1e15", svg})
                .status,
            cli::Status::done);
  const XmlElement root = document(svg);
  const XmlElement* group = root.find_id("y-axis");
  ASSERT_NE(group, nullptr);
  const AxisFit fit = read_axis(*group, false);
  std::vector<double> values;
  double tick = std::nan("");
  for (const XmlElement& c : group->children) {
    if (c.name == "line") tick = number(c, "y1");
    if (c.name != "text") continue;
    const double v = std::strtod(c.text.c_str(), nullptr);
    EXPECT_EQ(c.text.find('.'), std::string::npos) << c.text;
    EXPECT_EQ(v, std::round(v)) << c.text;
    // The tolerance is a billionth of the axis span of 2e15 dB, which is 2e6 dB. It leaves room
    // for positions written with limited digits, yet is tiny beside the step between labels.
    EXPECT_NEAR(fit.value(tick), v, 1e-9 * 2e15) << c.text;
    values.push_back(v);
  }
  ASSERT_GE(values.size(), 5u);
  // Exact comparison works here because a double holds whole numbers exactly up to 2^53, about
  // 9e15.
  EXPECT_EQ(values.front(), -1e15);
  EXPECT_EQ(values.back(), 1e15);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  // Being sorted still allows equal neighbours; finding none makes the labels strictly rising.
  EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end());
}

TEST_F(PlotRun, LargeFftIsThinnedToTheImageWidth) {
  // Two seconds of sound, because this preset asks for windows of 0.5 s and an FFT of 1 s.
  const std::string s = sound("modes.wav", 1, 2 * rate);
  const std::string p = preset(
      "Analysis_Settings\nOut_Typing\nFormat_Sdif No Yes\nSpectral_Estimation\n"
      "Window_Duration 0.5\nFFT_Duration 1.0\n");
  const std::string svg = file("big.svg");
  ASSERT_EQ(run({"-S", s, "-P", p, "--width", "800", svg}).status, cli::Status::done);
  const XmlElement root = document(svg);
  ASSERT_NE(root.find_id("spectrum1"), nullptr);
  const std::string& points = *root.find_id("spectrum1")->attribute("points");
  // Each point has one comma between x and y, so the commas count the points.
  const auto n = static_cast<std::size_t>(std::count(points.begin(), points.end(), ',')) ;
  EXPECT_LE(n, 2u * 800u);  // 32768 bins, at most two per column of a 704-column plot
  // More than one point per column on average, so thinning has to keep more than a single value
  // for each column.
  EXPECT_GT(n, 704u);
}

TEST_F(PlotRun, FileNamesWithMarkupCharactersAreEscaped) {
  const std::string name = "bell & <organ> \"take\" 'two'.wav";
  const std::string s = sound(name);
  const std::string svg = file("a&b<c>.svg");
  const RunResult r = run({"-S", s, "-P", preset(two_steps, "p&q.preset"), "--iteration", "0", svg});
  ASSERT_EQ(r.status, cli::Status::done) << r.err;
  const XmlElement root = document(svg);
  ASSERT_NE(root.find_id("title"), nullptr);
  // The parsed title has to give back the names as they are on disk, while the check below looks
  // at the raw bytes and needs the escaped forms. Either one alone could hold with the escaping
  // done wrongly.
  EXPECT_NE(root.find_id("title")->all_text().find(name + " - iteration 0 of p&q.preset"),
            std::string::npos);
  EXPECT_NE(test::read_file(svg).find("bell &amp; &lt;organ&gt; &quot;take&quot; &apos;two&apos;"),
            std::string::npos);
}

// ondrel's analysis of one channel of a stereo sound draws what it draws of
// the mono sound of that channel (the mean, with --channel mix), and the
// title says which channel it was.
TEST_F(PlotRun, AChannelOfASoundDrawsAsItsMonoSound) {
  const std::vector<float> bell = test::decaying_modes(modes, rate, rate);
  const std::vector<float> other = test::decaying_modes({{3500.0, 0.4, 4.0, 0.1}}, rate, rate);
  // The title shows the file name without its directory. Two directories let both sounds be called
  // s.wav, so that the drawings can be compared byte for byte.
  std::filesystem::create_directory(file("mono"));
  std::filesystem::create_directory(file("stereo"));
  const std::string stereo = file("stereo/s.wav");
  // The wanted sound is in the second channel, so taking the first one by mistake would draw the
  // 3500 Hz mode instead.
  test::write_sound(stereo, test::interleaved({other, bell}), rate, 2);
  const std::string p = preset(two_steps);
  const struct {
    const char* channel;
    std::vector<float> mono;
    std::string note;
  } cases[] = {{"2", bell, ", channel 2"}, {"mix", test::channel_mean({other, bell}), ", mix of 2 channels"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    const std::string mono = file("mono/s.wav");
    test::write_sound(mono, c.mono, rate);
    const RunResult picked = run({"-S", stereo, "--channel", c.channel, "-P", p, file("picked.svg")});
    ASSERT_EQ(picked.status, cli::Status::done) << picked.err;
    ASSERT_EQ(run({"-S", mono, "-P", p, file("alone.svg")}).status, cli::Status::done);
    // The title names the channel (in the document's title and its heading).
    std::string drawn = test::read_file(file("picked.svg"));
    // No iteration is asked for, so the title names the last one, which is 1 for a preset of two
    // steps.
    const std::string named = "s.wav" + c.note + " - iteration 1";
    int titles = 0;
    for (std::size_t at = drawn.find(named); at != std::string::npos; at = drawn.find(named, at)) {
      // "s.wav" has five characters, so the note starts at at + 5. Once it is cut out, the text at
      // this place no longer matches, and the next search from the same position moves on to the
      // following title.
      drawn.erase(at + 5, c.note.size());
      ++titles;
    }
    EXPECT_EQ(titles, 2);
    // Comparing inside EXPECT_TRUE keeps both whole documents out of a failure message.
    EXPECT_TRUE(drawn == test::read_file(file("alone.svg"))) << "the drawings differ";
  }
}

TEST_F(PlotRun, HelpGoesToStandardOutput) {
  // In the second list help comes after a sound that was not created and there is no preset;
  // asking for help still has to win over both.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"-S", "x", "--help"}}) {
    const RunResult r = run(args);
    EXPECT_EQ(r.status, cli::Status::done);
    // Searching backwards from position 0 tests that the output begins with the usage line.
    EXPECT_EQ(r.out.rfind("Usage: ondrel-plot -S <sound> -P <preset> [options] <output.svg>\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n      --iteration N"), std::string::npos);
    EXPECT_NE(r.out.find("\n  -M, --model FILE"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
}

// name becomes part of the test's name, so it may hold letters, digits and underscores only.
// err_first_line leaves out the program name and the hint, which the test adds itself.
struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
  std::string err_first_line;
};

class CommandLineErrors : public testing::TestWithParam<ArgsCase> {};

// The arguments name files that this test does not create, yet the status has to be usage and not
// an unreadable input, so the command line must be judged before a file is opened. Standard error
// is compared as a whole, so one error is reported and no more.
TEST_P(CommandLineErrors, UsageStatusAndAHint) {
  const ArgsCase& c = GetParam();
  std::vector<std::string> args = c.args;
  args.insert(args.begin(), "ondrel-plot");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  EXPECT_EQ(run_plot(static_cast<int>(argv.size()), argv.data(), out, err), cli::Status::usage);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "ondrel-plot: " + c.err_first_line + "\nTry 'ondrel-plot --help' for more information.\n");
}

// Several cases break more than one rule and fix which is reported. {"-x", "o.svg"} also lacks a
// sound, but the unknown option is named; an empty command line lacks a preset and an output too,
// but the sound is named.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineErrors,
    testing::Values(
        ArgsCase{"nothing", {}, "no sound given (use -S)"},
        ArgsCase{"unknown_option", {"-x", "o.svg"}, "unknown option '-x'"},
        ArgsCase{"unknown_long_option", {"--fmax2=3", "o.svg"}, "unknown option '--fmax2'"},
        ArgsCase{"ambiguous_prefix", {"--fm=3", "o.svg"}, "ambiguous option '--fm' (--fmin, --fmax)"},
        ArgsCase{"missing_value", {"-S", "s.wav", "-P"}, "option '-P' needs a value"},
        ArgsCase{"iteration_not_a_number", {"--iteration", "1x", "o.svg"},
                 "invalid value '1x' for option --iteration (an iteration number, from 0)"},
        ArgsCase{"i_is_not_the_iteration", {"-i", "1", "o.svg"}, "unknown option '-i'"},
        ArgsCase{"negative_iteration", {"--iteration=-1", "o.svg"},
                 "invalid value '-1' for option --iteration (an iteration number, from 0)"},
        ArgsCase{"negative_fmax", {"--fmax=-5", "o.svg"},
                 "invalid value '-5' for option --fmax (a frequency in Hz, 0 or more)"},
        ArgsCase{"fmax_not_finite", {"--fmax", "inf", "o.svg"},
                 "invalid value 'inf' for option --fmax (a frequency in Hz, 0 or more)"},
        ArgsCase{"width_too_small", {"--width", "100", "o.svg"},
                 "invalid value '100' for option --width (640 to 10000 pixels)"},
        ArgsCase{"no_sound", {"-P", "p", "o.svg"}, "no sound given (use -S)"},
        ArgsCase{"no_preset", {"-S", "s", "o.svg"}, "no preset given (use -P)"},
        ArgsCase{"no_output", {"-S", "s", "-P", "p"}, "no output file given"},
        ArgsCase{"two_outputs", {"-S", "s", "-P", "p", "a.svg", "b.svg"},
                 "unexpected argument 'b.svg' (only one output file)"},
        ArgsCase{"not_svg", {"-S", "s", "-P", "p", "plot.png"},
                 "output 'plot.png' does not end in .svg (the plot is an SVG document; --force writes it anyway)"}),
    [](const testing::TestParamInfo<ArgsCase>& i) { return std::string(i.param.name); });

// Bad inputs: the status, the message, and the directory exactly as it was
// (no output, no temporary file, an earlier plot left alone).
class BadInputs;
using Setup = std::pair<std::vector<std::string>, std::string>;

// setup is a plain function pointer, so the lambdas in the table cannot capture anything. What
// they need, such as paths in the temporary directory, comes through the fixture they are given
// when the test runs.
struct BadInputCase {
  const char* name;
  cli::Status status;
  // Makes the files in the fixture's directory; gives the arguments and the
  // expected standard error.
  Setup (*setup)(const BadInputs&);
};

// Maps each path below dir to its bytes, and a directory to a marker. Comparing two of these maps
// shows files added, removed or changed; a file rewritten with the same bytes counts as unchanged.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    files[e.path().string()] = e.is_regular_file() ? test::read_file(e.path().string()) : "<dir>";
  }
  return files;
}

// The lambdas in the table are not members, so they cannot call the protected helpers of PlotRun
// and need these public ones. WithParamInterface adds the parameter without a second testing::Test
// base, which TestWithParam would bring in.
class BadInputs : public PlotRun, public testing::WithParamInterface<BadInputCase> {
 public:
  // Public views of the fixture's helpers for the case table.
  std::string f(const std::string& n) const { return file(n); }
  std::string snd(const std::string& n, int ch = 1, std::int64_t frames = rate) const {
    return sound(n, ch, frames);
  }
  std::string pre(const std::string& text, const std::string& n = "two.preset") const {
    return preset(text, n);
  }
  const test::TempDir& dir() const { return dir_; }
};

// The order counts: the earlier plot and the files made by setup have to exist before the first
// snapshot, or they would look like something the run had left behind.
TEST_P(BadInputs, StatusMessageAndNothingWritten) {
  const BadInputCase& c = GetParam();
  test::write_file(f("earlier.svg"), "an earlier plot");
  const auto [args, err] = c.setup(*this);
  const auto before = snapshot(dir().path());
  const RunResult r = run(args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(snapshot(dir().path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputs,
    testing::Values(
        BadInputCase{"missing_sound", cli::Status::input_unreadable,
                     [](const BadInputs& b) -> Setup {
                       const std::string s = b.f("absent.wav");
                       return {{"-S", s, "-P", b.pre(two_steps), b.f("earlier.svg")},
                               "ondrel-plot: cannot open sound '" + s + "': No such file or directory\n"};
                     }},
        BadInputCase{"not_a_sound", cli::Status::input_unreadable,
                     [](const BadInputs& b) -> Setup {
                       // The preset helper serves here to write plain text under a .wav name. The
                       // file can be opened, so the expected message has no system reason at its
                       // end.
                       const std::string s = b.pre("no sound here", "text.wav");
                       return {{"-S", s, "-P", b.pre(two_steps), b.f("earlier.svg")},
                               "ondrel-plot: cannot open sound '" + s + "'\n"};
                     }},
        BadInputCase{"stereo_sound", cli::Status::input_unusable,
                     [](const BadInputs& b) -> Setup {
                       // Two channels with none chosen make the sound unusable, whereas the next
                       // case asks for a channel that is not there, which is a usage error.
                       const std::string s = b.snd("stereo.wav", 2);
                       return {{"-S", s, "-P", b.pre(two_steps), b.f("earlier.svg")},
                               "ondrel-plot: sound '" + s +
                                   "' has 2 channels; choose one with --channel N (1 to 2) or --channel mix\n"};
                     }},
        BadInputCase{"channel_beyond_the_sound", cli::Status::usage,
                     [](const BadInputs& b) -> Setup {
                       const std::string s = b.snd("stereo.wav", 2);
                       return {{"-S", s, "--channel", "3", "-P", b.pre(two_steps), b.f("earlier.svg")},
                               "ondrel-plot: sound '" + s +
                                   "' has 2 channels; there is no channel 3 (--channel 1 to 2, or mix)\n"};
                     }},
        BadInputCase{"empty_sound", cli::Status::input_unusable,
                     [](const BadInputs& b) -> Setup {
                       const std::string s = b.snd("empty.wav", 1, 0);
                       return {{"-S", s, "-P", b.pre(two_steps), b.f("earlier.svg")},
                               "ondrel-plot: sound '" + s + "' holds no frames\n"};
                     }},
        BadInputCase{"missing_preset", cli::Status::input_unreadable,
                     [](const BadInputs& b) -> Setup {
                       const std::string q = b.f("absent.preset");
                       return {{"-S", b.snd("m.wav"), "-P", q, b.f("earlier.svg")},
                               "ondrel-plot: cannot read preset '" + q + "': No such file or directory\n"};
                     }},
        BadInputCase{"preset_without_steps", cli::Status::input_unusable,
                     [](const BadInputs& b) -> Setup {
                       const std::string q = b.pre("Analysis_Settings\n", "none.preset");
                       // The output is a name that does not exist yet, so the snapshots show that
                       // a refused run creates no file.
                       return {{"-S", b.snd("m.wav"), "-P", q, b.f("new.svg")},
                               "ondrel-plot: preset '" + q + "' defines no iteration\n"};
                     }},
        BadInputCase{"iteration_beyond_preset", cli::Status::input_unusable,
                     [](const BadInputs& b) -> Setup {
                       // Two steps are numbered 0 and 1, so 2 is the first number past the end.
                       const std::string q = b.pre(two_steps);
                       return {{"-S", b.snd("m.wav"), "-P", q, "--iteration", "2", b.f("earlier.svg")},
                               "ondrel-plot: preset '" + q +
                                   "' only defines 2 iterations (iteration 2 asked for; they "
                                   "count from 0)\n"};
                     }},
        // ondrel refuses a Step_End beyond the steps defined; so does the plot,
        // unless --iteration names one of them.
        BadInputCase{"step_end_beyond_preset", cli::Status::input_unusable,
                     [](const BadInputs& b) -> Setup {
                       // Step_End is the number of the last step, counted from 0: the value 2 asks
                       // for steps 0, 1 and 2, one more than the preset has.
                       const std::string q = b.pre(two_steps + "Analysis\nStep_End 2\n");
                       return {{"-S", b.snd("m.wav"), "-P", q, b.f("earlier.svg")},
                               "ondrel-plot: preset '" + q +
                                   "' only defines 2 iterations (its Step_End 2 asks for 3; --iteration 0 to 1 "
                                   "draws one of them)\n"};
                     }},
        BadInputCase{"step_end_beyond_preset_of_one", cli::Status::input_unusable,
                     [](const BadInputs& b) -> Setup {
                       // With one step the message changes its wording: the singular, and a single
                       // number in place of a range.
                       const std::string q =
                           b.pre("Analysis_Settings\nOut_Typing\nFormat_Sdif No Yes\nAnalysis\nStep_End 1\n");
                       return {{"-S", b.snd("m.wav"), "-P", q, b.f("earlier.svg")},
                               "ondrel-plot: preset '" + q +
                                   "' only defines 1 iteration (its Step_End 1 asks for 2; --iteration 0 draws it)\n"};
                     }},
        BadInputCase{"window_longer_than_fft", cli::Status::input_unusable,
                     [](const BadInputs& b) -> Setup {
                       // At 44100 Hz the window takes 8820 samples. The FFT length of 0.05 s is
                       // 2205 samples, and even the next power of two, 4096, is too short for the
                       // window.
                       const std::string q = b.pre(
                           "Analysis_Settings\nOut_Typing\nFormat_Sdif No Yes\n"
                           "Spectral_Estimation\nWindow_Duration 0.2\nFFT_Duration 0.05\n");
                       const std::string s = b.snd("m.wav");
                       return {{"-S", s, "-P", q, b.f("earlier.svg")},
                               "ondrel-plot: cannot analyse '" + s + "': window size greater that FFT size\n"};
                     }},
        BadInputCase{"empty_frequency_range", cli::Status::usage,
                     [](const BadInputs& b) -> Setup {
                       return {{"-S", b.snd("m.wav"), "-P", b.pre(two_steps), "--fmin", "5000",
                                "--fmax", "100", b.f("earlier.svg")},
                               "ondrel-plot: empty frequency range: 5000.00 Hz to 100.00 Hz (the sound's "
                               "spectrum ends at 22050.00 Hz)\nTry 'ondrel-plot --help' for more information.\n"};
                     }},
        // Ranges that cannot be drawn: beyond a double's span (which once
        // turned an infinite tick step into an int), reversed beyond 1e15
        // (named as given, not as 0), narrower than a label can show (one
        // ulp below Nyquist once looped for ever adding ticks).
        BadInputCase{"level_range_beyond_a_double", cli::Status::usage,
                     [](const BadInputs& b) -> Setup {
                       // Each limit is a valid double, but their distance of 2e308 is beyond the
                       // largest one, about 1.8e308.
                       return {{"-S", b.snd("m.wav"), "-P", b.pre(two_steps), "--dbmax", "1e308",
                                "--dbmin", "-1e308", b.f("earlier.svg")},
                               "ondrel-plot: level range -1e+308 dB to 1e+308 dB cannot be drawn: both ends must lie "
                               "between -1e15 and 1e15 dB\nTry 'ondrel-plot --help' for more information.\n"};
                     }},
        BadInputCase{"level_range_reversed_and_huge", cli::Status::usage,
                     [](const BadInputs& b) -> Setup {
                       return {{"-S", b.snd("m.wav"), "-P", b.pre(two_steps), "--dbmax", "-1e300",
                                "--dbmin", "1e300", b.f("earlier.svg")},
                               "ondrel-plot: level range 1e+300 dB to -1e+300 dB cannot be drawn: both ends must lie "
                               "between -1e15 and 1e15 dB\nTry 'ondrel-plot --help' for more information.\n"};
                     }},
        BadInputCase{"level_range_too_narrow", cli::Status::usage,
                     [](const BadInputs& b) -> Setup {
                       // The ends are 1e-10 dB apart, a tenth of the smallest distance allowed.
                       return {{"-S", b.snd("m.wav"), "-P", b.pre(two_steps), "--dbmin", "0", "--dbmax",
                                "1e-10", b.f("earlier.svg")},
                               "ondrel-plot: level range 0 dB to 1e-10 dB cannot be drawn: its ends must be at least "
                               "1e-9 dB and 1e-12 of the larger one apart\nTry 'ondrel-plot --help' for more information.\n"};
                     }},
        BadInputCase{"frequency_range_of_one_ulp", cli::Status::usage,
                     [](const BadInputs& b) -> Setup {
                       // Without --fmax the range ends at 22050 Hz. Doubles of this size are about
                       // 3.6e-12 apart, so the start is the next value below the end, while the
                       // rule asks for 1e-12 * 22050, about 2.2e-8 Hz.
                       return {{"-S", b.snd("m.wav"), "-P", b.pre(two_steps), "--fmin",
                                "22049.999999999996", b.f("earlier.svg")},
                               "ondrel-plot: frequency range 22049.999999999996 Hz to 22050 Hz cannot be drawn: its ends "
                               "must be at least 1e-9 Hz and 1e-12 of the larger one apart\nTry 'ondrel-plot --help' for more information.\n"};
                     }},
        BadInputCase{"log_axis_from_too_close_to_0_hz", cli::Status::usage,
                     [](const BadInputs& b) -> Setup {
                       return {{"-S", b.snd("m.wav"), "-P", b.pre(two_steps), "--log", "--fmin", "1e-300",
                                b.f("earlier.svg")},
                               "ondrel-plot: a log frequency axis needs --fmin of at least 1e-12 Hz\nTry 'ondrel-plot --help' for more information.\n"};
                     }},
        BadInputCase{"output_directory_missing", cli::Status::output_not_written,
                     [](const BadInputs& b) -> Setup {
                       const std::string o = b.f("no/such/dir/plot.svg");
                       return {{"-S", b.snd("m.wav"), "-P", b.pre(two_steps), o},
                               "ondrel-plot: cannot write '" + o + "': No such file or directory\n"};
                     }},
        BadInputCase{"output_is_a_directory", cli::Status::output_not_written,
                     [](const BadInputs& b) -> Setup {
                       const std::string o = b.f("plots.svg");
                       // Made during setup, so the directory is already part of the first
                       // snapshot.
                       std::filesystem::create_directory(o);
                       return {{"-S", b.snd("m.wav"), "-P", b.pre(two_steps), o},
                               "ondrel-plot: cannot write '" + o + "': Is a directory\n"};
                     }},
        BadInputCase{"output_is_the_sound", cli::Status::output_not_written,
                     [](const BadInputs& b) -> Setup {
                       const std::string s = b.snd("m.wav");
                       // The extra "/./" spells the path differently from the one given with -S,
                       // so comparing the two texts would not find that they are the same file.
                       // --force does not lift this refusal.
                       return {{"-S", s, "-P", b.pre(two_steps), "--force", b.dir().path().string() + "/./m.wav"},
                               "ondrel-plot: cannot write '" + b.dir().path().string() +
                                   "/./m.wav': it is the sound\n"};
                     }},
        BadInputCase{"output_is_the_preset", cli::Status::output_not_written,
                     [](const BadInputs& b) -> Setup {
                       const std::string q = b.pre(two_steps);
                       // The same path is both preset and output. Its name does not end in .svg,
                       // so --force is needed to get past the check of the name and reach this
                       // one.
                       return {{"-S", b.snd("m.wav"), "-P", q, q, "--force"},
                               "ondrel-plot: cannot write '" + q + "': it is the preset\n"};
                     }}),
    [](const testing::TestParamInfo<BadInputCase>& i) { return std::string(i.param.name); });

// A window beyond the end of the sound is drawn (a floor-level line) and
// said to be there; one inside it is not mentioned.
TEST_F(PlotRun, WindowsPastTheEndOfTheSoundAreNoted) {
  const std::string s = sound("short.wav", 1, rate / 2);  // 0.5 s
  const std::string p = preset(
      "Analysis_Settings\nOut_Typing\nFormat_Sdif No Yes\n"
      "Spectral_Estimation\nFirst_Window_Begining 0.45\nSecond_Window_Begining 0.7\n");
  // The sound ends at 0.5 s. Window 1 covers 0.45 to 0.55 s and is partly outside; window 2 starts
  // at 0.7 s and is wholly outside, hence the two wordings. The notes appear in spite of -q and
  // leave the status at done.
  const RunResult r = run({"-S", s, "-P", p, "-q", file("late.svg")});
  EXPECT_EQ(r.status, cli::Status::done) << r.err;
  EXPECT_EQ(r.err, "ondrel-plot: note: window 1 (0.450 s to 0.550 s) runs past the end of '" + s +
                       "' (0.500 s): the rest reads as silence\n"
                       "ondrel-plot: note: window 2 (0.700 s to 0.800 s) lies past the end of '" + s +
                       "' (0.500 s): it reads as silence\n");
  // The last window of two_steps covers 0.15 to 0.25 s, well inside the half second, so nothing is
  // noted.
  EXPECT_EQ(run({"-S", s, "-P", preset(two_steps, "in.preset"), "-q", file("in.svg")}).err, "");
}

// Any letter case of .svg is an SVG name; another name needs --force.
TEST_F(PlotRun, OutputNamesOtherThanSvgNeedForce) {
  const std::string s = sound("modes.wav");
  const std::string p = preset(two_steps);
  EXPECT_EQ(run({"-S", s, "-P", p, "-q", file("UPPER.SVG")}).status, cli::Status::done);
  // The refusal must come without a file being made, and the same name has to work once --force is
  // added.
  EXPECT_EQ(run({"-S", s, "-P", p, "-q", file("plot.png")}).status, cli::Status::usage);
  EXPECT_FALSE(std::filesystem::exists(file("plot.png")));
  EXPECT_EQ(run({"-S", s, "-P", p, "-q", "--force", file("plot.png")}).status, cli::Status::done);
  EXPECT_TRUE(document(file("plot.png")).find_id("spectrum1") != nullptr);
}

TEST_F(PlotRun, ReplacesAnEarlierPlotAndLeavesNoTemporaryFile) {
  const std::string s = sound("modes.wav");
  const std::string p = preset(two_steps);
  const std::string svg = file("plot.svg");
  test::write_file(svg, "an earlier plot");
  ASSERT_EQ(run({"-S", s, "-P", p, "-q", svg}).status, cli::Status::done);
  EXPECT_TRUE(document(svg).find_id("spectrum1") != nullptr);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no fixed order, so the names are sorted before they are compared with
  // the full list; a leftover temporary file would appear as a fourth name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"modes.wav", "plot.svg", "two.preset"}));
}

}  // namespace
}  // namespace ondrel::plot
