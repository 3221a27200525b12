// Every engine format played by its engine, with the command its users run,
// and heard again by the analysis: a model exported, rendered by the engine
// from a unit impulse at time 0, and analysed by ondrel must give back the
// modes that ondrel-render's rendering of the same model gives back when
// analysed the same way: frequency within 0.1 FFT bin, bandwidth within 5 %,
// level within 1 dB. A missing engine fails its test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "models/model_file.hpp"
#include "models/model_json.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::models::ModelResonance;
using ondrel::test::TempDir;

constexpr double sample_rate = 44100.0;
constexpr double window_seconds = 0.1;

const std::string bin_dir = ONDREL_BINARY_DIR;
const std::string ondrel_program = bin_dir + "/driver/ondrel";
const std::string render_program = bin_dir + "/render/ondrel-render";
const std::string export_program = bin_dir + "/export/ondrel-export";

// 'text' for the shell, whatever it holds.
std::string shell_quoted(const std::string& text) {
  std::string q = "'";
  for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Process {
  int status;
  std::string output;  // standard output and error
};

// Runs command (shell text) in dir, its output kept in a file there. An
// engine that hangs is stopped after five minutes.
Process run_in(const TempDir& dir, const std::string& command) {
  const std::string log = dir.file("command.log");
  const std::string line = "cd " + shell_quoted(dir.path().string()) + " && timeout 300 " + command + " >" +
                           shell_quoted(log) + " 2>&1 </dev/null";
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ondrel::test::read_file(log)};
}

std::string program_call(const std::string& program, const std::vector<std::string>& args) {
  std::string text = shell_quoted(program);
  for (const std::string& a : args) text += " " + shell_quoted(a);
  return text;
}

// One iteration of the analyser's defaults but the window length: the
// second window directly behind the first, Blackman-Harris -92 dB, every
// local maximum above -80 dB (first window) and -96 dB (second).
std::string preset_text() {
  std::ostringstream s;
  s << "Analysis_Settings\nOut_Typing\nFormat_Sdif No Yes\nSpectral_Estimation\n"
       "First_Window_Begining 0 0\nSecond_Window_Begining 0 0\nWindow_Duration "
    << window_seconds << " " << window_seconds
    << "\nWindow_Type BH-92dB BH-92dB\nFFT_Duration 0 0\nPics_Extraction\nExtract_Smallers All All\n"
       "Pics_Width 1 1\nMin_Amplitude_1st_Window -80 -80\nMin_Amplitude_2nd_Window -96 -96\n"
       "Peaks_Matching\nMatching_Mode Closest Closest\nMatching_Threshold 0 0\nCoefficient_Threshold 2 2\n"
       "Analysis\nStep_End 0\nSynthesis\n";
  return s.str();
}

// The analysis's FFT: the window's samples rounded up to a power of two.
double bin_width() {
  const double samples = std::floor(window_seconds * sample_rate + 0.5);
  return sample_rate / std::exp2(std::ceil(std::log2(samples)));
}

// ondrel's filter model of a sound in dir.
std::vector<ModelResonance> analyse(const TempDir& dir, const std::string& sound, const std::string& base) {
  const Process p = run_in(dir, program_call(ondrel_program, {"-q", "-S", sound, "-P", dir.file("check.preset"),
                                                              "-O", "i", dir.file(base)}));
  EXPECT_EQ(p.status, 0) << p.output;
  if (p.status != 0) return {};
  return ondrel::models::read_model_file(dir.file(base + ".0.FIL.sdif")).resonances;
}

const ModelResonance* nearest(const std::vector<ModelResonance>& model, double f) {
  if (model.empty()) return nullptr;
  return &*std::min_element(model.begin(), model.end(), [f](const ModelResonance& a, const ModelResonance& b) {
    return std::abs(a.frequency - f) < std::abs(b.frequency - f);
  });
}

// The reference's modes that the comparison can rely on: within 40 dB of
// the strongest, and at least three bins from every other mode of the
// reference, so that the nearest mode of the other analysis is the same one.
std::vector<ModelResonance> checked_modes(const std::vector<ModelResonance>& reference) {
  double strongest = 0.0;
  for (const ModelResonance& r : reference) strongest = std::max(strongest, r.amplitude);
  std::vector<ModelResonance> kept;
  for (const ModelResonance& r : reference) {
    if (r.amplitude < strongest * 0.01) continue;
    bool isolated = true;
    for (const ModelResonance& other : reference)
      if (&other != &r && std::abs(other.frequency - r.frequency) < 3.0 * bin_width()) isolated = false;
    if (isolated) kept.push_back(r);
  }
  return kept;
}

enum class Engine { faust, csound, sc, pd };

struct Case {
  const char* name;
  Engine engine;
  const char* extension;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The command the README shows for each engine, run in the export's folder;
// the sound it leaves is returned.
std::string play(const TempDir& dir, Engine engine, double seconds) {
  Process p{0, {}};
  switch (engine) {
    case Engine::faust: {
      // The excitation: a unit impulse at frame 0, as long as the rendering.
      std::vector<float> impulse(std::size_t(std::llround(seconds * sample_rate)), 0.0f);
      impulse[0] = 1.0f;
      ondrel::test::write_sound(dir.file("impulse.wav"), impulse, int(sample_rate));
      p = run_in(dir, "faust2sndfile model.dsp");
      EXPECT_EQ(p.status, 0) << p.output;
      p = run_in(dir, "./model impulse.wav out.wav");
      break;
    }
    case Engine::csound:
      p = run_in(dir, "csound --nodisplays -o out.wav model.csd");
      break;
    case Engine::sc: {
      // Run as root (as in CI), the Qt WebEngine that sclang starts refuses
      // to run without this; a user's own account needs nothing.
      const std::string root_only = geteuid() == 0 ? "QTWEBENGINE_DISABLE_SANDBOX=1 " : "";
      p = run_in(dir, "env " + root_only + "QT_QPA_PLATFORM=offscreen sclang model.scd out.wav");
      break;
    }
    case Engine::pd:
      p = run_in(dir, "pd -nogui -batch -open model.pd");
      return p.status == 0 ? dir.file("model.wav") : std::string();
  }
  EXPECT_EQ(p.status, 0) << p.output;
  return p.status == 0 ? dir.file("out.wav") : std::string();
}

// Exports model_path, plays it in the engine and compares both analyses.
void expect_engine_matches_render(const Case& c, const std::string& model_path, double seconds) {
  TempDir dir;
  ondrel::test::write_file(dir.file("check.preset"), preset_text());
  const std::string duration = std::to_string(seconds);
  const std::string exported = dir.file(std::string("model") + c.extension);
  const Process e = run_in(dir, program_call(export_program, {"-q", "--duration", duration, model_path, exported}));
  ASSERT_EQ(e.status, 0) << e.output;
  const Process r =
      run_in(dir, program_call(render_program, {"--phase", "zero", "-d", duration, model_path, dir.file("ref.wav")}));
  ASSERT_EQ(r.status, 0) << r.output;
  // ondrel-render scales a rendering that would clip, and ondrel-export
  // scales the engines' programs by the same rule, measured the same way.
  const double reference_scale = 1.0;

  const std::string played = play(dir, c.engine, seconds);
  ASSERT_FALSE(played.empty());
  const std::vector<ModelResonance> reference = analyse(dir, dir.file("ref.wav"), "ref");
  const std::vector<ModelResonance> heard = analyse(dir, played, "engine");
  const std::vector<ModelResonance> checked = checked_modes(reference);
  ASSERT_GE(checked.size(), 5u);
  const double bin = bin_width();
  double worst_frequency = 0.0, worst_bandwidth = 0.0, worst_level = 0.0;  // bins, fraction, dB
  for (const ModelResonance& want : checked) {
    SCOPED_TRACE(testing::Message() << want.frequency << " Hz, bw " << want.bandwidth << " Hz");
    const ModelResonance* got = nearest(heard, want.frequency);
    ASSERT_NE(got, nullptr);
    const double level = 20.0 * std::log10(got->amplitude * reference_scale / want.amplitude);
    EXPECT_NEAR(got->frequency, want.frequency, 0.1 * bin);
    EXPECT_NEAR(got->bandwidth, want.bandwidth, 0.05 * want.bandwidth);
    EXPECT_NEAR(level, 0.0, 1.0);
    worst_frequency = std::max(worst_frequency, std::abs(got->frequency - want.frequency) / bin);
    worst_bandwidth = std::max(worst_bandwidth, std::abs(got->bandwidth - want.bandwidth) / want.bandwidth);
    worst_level = std::max(worst_level, std::abs(level));
  }
  std::cout << c.name << ": " << checked.size() << " modes, largest differences " << worst_frequency << " bin, "
            << 100.0 * worst_bandwidth << " % of the bandwidth, " << worst_level << " dB\n";
}

// Five modes of known values, as a JSON model.
std::string write_five_modes(const TempDir& dir) {
  ondrel::models::JsonModel m;
  m.sound = ondrel::models::JsonSound{std::nullopt, sample_rate, std::nullopt};
  for (const auto& [f, a, bw] : std::vector<std::array<double, 3>>{
           {220.0, 0.15, 1.5}, {587.3, 0.1, 2.5}, {1031.0, 0.075, 4.0}, {2500.0, 0.05, 6.0}, {4400.0, 0.025, 2.0}})
    m.resonances.push_back(ondrel::models::json_resonance(f, a, bw));
  const std::string path = dir.file("five.json");
  ondrel::test::write_file(path, ondrel::models::write_json_model(m));
  return path;
}

// The bundled bell's model, as the README's example makes it.
class EngineRoundTrip : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    models_ = new TempDir;
    const Process p = run_in(*models_, program_call(ondrel_program, {"-q", "-S", ONDREL_SOURCE_DIR "/examples/tubular_bells_c4.wav",
                                                                     "-P", ONDREL_SOURCE_DIR "/examples/bell.preset",
                                                                     "-O", "I", models_->file("bell")}));
    bell_ok_ = p.status == 0;
    bell_log_ = p.output;
    write_five_modes(*models_);
  }
  static void TearDownTestSuite() {
    delete models_;
    models_ = nullptr;
  }
  static TempDir* models_;
  static bool bell_ok_;
  static std::string bell_log_;
};

TempDir* EngineRoundTrip::models_ = nullptr;
bool EngineRoundTrip::bell_ok_ = false;
std::string EngineRoundTrip::bell_log_;

TEST_P(EngineRoundTrip, FiveKnownModes) {
  expect_engine_matches_render(GetParam(), models_->file("five.json"), 2.0);
}

TEST_P(EngineRoundTrip, TheBellsModel) {
  ASSERT_TRUE(bell_ok_) << bell_log_;
  expect_engine_matches_render(GetParam(), models_->file("bell.2.FIL.sdif"), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineRoundTrip,
                         testing::Values(Case{"Faust", Engine::faust, ".dsp"}, Case{"Csound", Engine::csound, ".csd"},
                                         Case{"SuperCollider", Engine::sc, ".scd"}, Case{"Pd", Engine::pd, ".pd"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Score.recordNRT passes the sound's name to scsynth through a shell inside
// double quotes it does not escape; the script refuses the names that would
// break out of them, and renders the others, spaces and single quotes too.
TEST(SuperColliderScript, RendersUnderNamesWithSpacesAndRefusesThoseTheShellWouldRun) {
  TempDir dir;
  ondrel::test::write_file(dir.file("m.max"), "0, 440.000000 0.100000 20.000000;\n");
  const Process e = run_in(dir, program_call(export_program, {"-q", "-d", "0.2", dir.file("m.max"), dir.file("m.scd")}));
  ASSERT_EQ(e.status, 0) << e.output;
  const std::string root_only = geteuid() == 0 ? "QTWEBENGINE_DISABLE_SANDBOX=1 " : "";
  const std::string sclang = "env " + root_only + "QT_QPA_PLATFORM=offscreen sclang m.scd ";
  const Process spaced = run_in(dir, sclang + shell_quoted("a b'c.wav"));
  EXPECT_EQ(spaced.status, 0) << spaced.output;
  EXPECT_TRUE(std::filesystem::exists(dir.file("a b'c.wav")));
  const Process injected = run_in(dir, sclang + shell_quoted("x\"; touch injected; \".wav"));
  EXPECT_EQ(injected.status, 1) << injected.output;
  EXPECT_NE(injected.output.find("scsynth cannot be given a name with"), std::string::npos) << injected.output;
  EXPECT_FALSE(std::filesystem::exists(dir.file("injected")));
}

}  // namespace
