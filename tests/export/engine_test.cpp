// Every engine format played by its engine, with the command its program's
// comment gives, and compared with the model's own rendering:
// - sample by sample: the synthesis library renders the exported modes,
//   phases included, at the same rate and length, in double; the engine's
//   rendering must have that rate and frame count and differ from it by at
//   most -40 dB of its energy (Faust, Csound: double precision) or -30 dB
//   (Pd, SuperCollider: single precision), and each mode alone by no more
//   than the bound its writer states;
// - heard again: a model exported by ondrel-export and played by the engine
//   must, analysed by ondrel, give back the modes that ondrel-render's
//   rendering of the same model gives back, within 0.1 FFT bin, 5 % of the
//   bandwidth and 1 dB;
// - the sound lands where the program's comment says.
// A missing engine fails its test.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "export/formats.hpp"
#include "models/model_file.hpp"
#include "models/model_json.hpp"
#include "synthesis/synthesis.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::exporting::ExportModel;
using ondrel::exporting::Format;
using ondrel::exporting::Mode;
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

// Runs command (shell text) in folder, its output kept in a file of log_dir.
// An engine that hangs is stopped after five minutes.
Process run_in(const std::filesystem::path& folder, const std::string& command, const TempDir& log_dir) {
  const std::string log = log_dir.file("command.log");
  const std::string line = "cd " + shell_quoted(folder.string()) + " && timeout 300 sh -c " + shell_quoted(command) +
                           " >" + shell_quoted(log) + " 2>&1 </dev/null";
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ondrel::test::read_file(log)};
}

Process run_in(const TempDir& dir, const std::string& command) { return run_in(dir.path(), command, dir); }

std::string program_call(const std::string& program, const std::vector<std::string>& args) {
  std::string text = shell_quoted(program);
  for (const std::string& a : args) text += " " + shell_quoted(a);
  return text;
}

struct Engine {
  const char* name;
  Format format;
  const char* extension;
  bool single_precision;  // Pd and SuperCollider
};

void PrintTo(const Engine& e, std::ostream* os) { *os << e.name; }

const Engine faust{"Faust", Format::faust, ".dsp", false};
const Engine csound{"Csound", Format::csound, ".csd", false};
const Engine sc{"SuperCollider", Format::sc, ".scd", true};
const Engine pd{"Pd", Format::pd, ".pd", true};

// The command a program's comment gives after "Render it with: ", up to
// the line's end (Pd's comment goes on with " which writes").
std::string documented_command(const std::string& program_text) {
  const std::string marker = "Render it with: ";
  const std::size_t at = program_text.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t start = at + marker.size();
  const std::size_t end = std::min(program_text.find('\n', start), program_text.find(" which writes", start));
  return program_text.substr(start, end - start);
}

// Runs the program file at path with the command its comment gives, in
// folder. Run as root (as in CI), the Qt WebEngine that sclang starts
// refuses to run without QTWEBENGINE_DISABLE_SANDBOX; a user's own account
// needs nothing.
Process play_documented(const std::string& path, const std::filesystem::path& folder, const TempDir& log_dir,
                        const std::string& extra_arguments = "") {
  const std::string command = documented_command(ondrel::test::read_file(path));
  if (command.empty()) return {-1, "no 'Render it with: ' command in " + path};
  const std::string root_only = geteuid() == 0 ? "QTWEBENGINE_DISABLE_SANDBOX=1 " : "";
  return run_in(folder, root_only + command + extra_arguments, log_dir);
}

struct Sound {
  int rate = 0;
  std::vector<double> samples;  // mono
};

Sound read_sound(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  Sound sound{info.samplerate, std::vector<double>(std::size_t(info.frames) * std::size_t(info.channels))};
  sf_readf_double(file, sound.samples.data(), info.frames);
  sf_close(file);
  if (info.channels != 1) return {};
  return sound;
}

// The model's own rendering of the exported modes: the synthesis library,
// in double.
std::vector<double> reference(const ExportModel& model) {
  std::vector<ModelResonance> resonances;
  std::vector<double> phases;
  for (const Mode& m : model.modes) {
    resonances.push_back({m.frequency, m.amplitude, m.bandwidth});
    phases.push_back(m.phase);
  }
  ondrel::synthesis::RenderPlan plan = ondrel::synthesis::plan_rendering(resonances, model.sample_rate, phases);
  plan.onset_frame = ondrel::exporting::onset_frame(model);
  std::vector<double> out(std::size_t(ondrel::exporting::rendering_frames(model)));
  ondrel::synthesis::render_frames(plan, 0, out);
  return out;
}

// The energy of the difference over the reference's, dB.
double error_db(const std::vector<double>& got, const std::vector<double>& want) {
  double difference = 0.0, energy = 0.0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const double d = (i < got.size() ? got[i] : 0.0) - want[i];
    difference += d * d;
    energy += want[i] * want[i];
  }
  return 10.0 * std::log10(difference / energy);
}

double peak_of(const std::vector<double>& samples) {
  double peak = 0.0;
  for (const double x : samples) peak = std::max(peak, std::abs(x));
  return peak;
}

// Writes model for engine as dir/model.EXT, plays it with its comment's
// command and reads the sound its comment names.
Sound play_model(const Engine& engine, ExportModel model, const TempDir& dir) {
  model.output_stem = "model";
  model.sound_output = std::string("model") + engine.extension + ".wav";
  const std::string program = dir.file(std::string("model") + engine.extension);
  ondrel::test::write_file(program, ondrel::exporting::write_format(engine.format, model));
  const Process p = play_documented(program, dir.path(), dir);
  EXPECT_EQ(p.status, 0) << p.output;
  return read_sound(dir.file(model.sound_output));
}

// The test model: a low, narrow mode, three close ones of distinct phases
// (one of negative amplitude), high narrow ones and an undamped one; the
// sum peaks below full scale.
ExportModel test_model(double rate, double seconds) {
  ExportModel m;
  m.sample_rate = rate;
  m.duration = seconds;
  m.source_path = "test model";
  m.modes = {Mode{0, 50.0, 0.08, 0.2, 0.7},          Mode{1, 220.0, 0.05, 1.0, -2.0},
             Mode{2, 1000.0, 0.03, 0.8, 0.3},        Mode{3, 1001.5, 0.03, 1.2, 2.1},
             Mode{4, 1003.0, -0.025, 0.5, -2.5},     Mode{5, 3520.7, 0.02, 4.0, 1.0},
             Mode{6, 5000.25, 0.01, 0.0, 2.5},       Mode{7, 10000.3, 0.02, 0.5, -0.4},
             Mode{8, 15000.0, 0.01, 10.0, 3.0},      Mode{9, 19999.9, 0.005, 6.0, 1.3}};
  return m;
}

// The per-mode bound that the single-precision writers state. Pd: its
// frequency error df = 3 2^-24 f gives the error energy
// (2 pi df)^2 min(T^2 / 3, 1 / (2 (pi bw)^2)) of the mode's, over the floor
// of its 512-point table (-100 dB). SuperCollider: the frequency error is
// put back, and -120 dB remain.
double stated_bound_db(const Engine& engine, const Mode& m, double seconds) {
  if (engine.format == Format::sc) return -120.0;
  const double df = 3.0 * std::exp2(-24.0) * m.frequency;
  const double spread = m.bandwidth == 0.0
                            ? seconds * seconds / 3.0
                            : std::min(seconds * seconds / 3.0, 1.0 / (2.0 * std::pow(std::numbers::pi * m.bandwidth, 2)));
  return 10.0 * std::log10(std::pow(2.0 * std::numbers::pi * df, 2) * spread + 1e-10);
}

// ---- Sample by sample --------------------------------------------------

struct Rendering {
  const char* name;
  double rate;     // Hz
  double seconds;  // the model's duration
  double onset_s = 0.0;  // where its modes start
};

struct SampleCase {
  Engine engine;
  Rendering rendering;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.engine.name << "_" << c.rendering.name; }

class EngineSamples : public testing::TestWithParam<SampleCase> {};

// The rendering has the model's rate and frame count, and its samples are
// the model's within the engine's bound.
TEST_P(EngineSamples, MatchTheModelsRendering) {
  const SampleCase& c = GetParam();
  TempDir dir;
  ExportModel model = test_model(c.rendering.rate, c.rendering.seconds);
  model.onset_s = c.rendering.onset_s;
  std::erase_if(model.modes, [&](const Mode& m) { return m.frequency >= c.rendering.rate / 2.0; });
  const Sound sound = play_model(c.engine, model, dir);
  const std::vector<double> want = reference(model);
  EXPECT_EQ(sound.rate, int(c.rendering.rate));
  ASSERT_EQ(sound.samples.size(), want.size());
  // Silent before the onset, and sounding from its very frame.
  const std::size_t onset = std::size_t(ondrel::exporting::onset_frame(model));
  for (std::size_t n = 0; n < onset; ++n) ASSERT_EQ(sound.samples[n], 0.0) << "frame " << n;
  if (onset > 0) {
    EXPECT_NEAR(sound.samples[onset], want[onset], 1e-4);
  }
  const double error = error_db(sound.samples, want);
  std::cout << c.engine.name << " at " << c.rendering.rate << " Hz, " << want.size() << " frames: error " << error
            << " dB\n";
  EXPECT_LE(error, c.engine.single_precision ? -30.0 : -40.0);
  // The model peaks below full scale, and so must the engine's rendering.
  EXPECT_LT(peak_of(sound.samples), 1.0);
}

const Rendering renderings[] = {
    {"FourSeconds", 44100.0, 4.0},
    // A prime frame count: no block size divides it.
    {"PrimeFrameCount", 48000.0, 35393.0 / 48000.0},
    // Above 192 kHz, where Faust's own ma.SR stops.
    {"At384kHz", 384000.0, 0.25},
    // Modes that start at an onset: a frame of no block boundary, and an
    // odd frame of a prime count.
    {"FromAnOnset", 44100.0, 2.5, 0.3},
    {"PrimeFrameCountFromAnOnset", 48000.0, 35393.0 / 48000.0, 1001.0 / 48000.0},
};

std::vector<SampleCase> sample_cases() {
  std::vector<SampleCase> cases;
  for (const Engine& e : {faust, csound, sc, pd})
    for (const Rendering& r : renderings) cases.push_back({e, r});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineSamples, testing::ValuesIn(sample_cases()), [](const auto& info) {
  return std::string(info.param.engine.name) + "_" + info.param.rendering.name;
});

// ---- Each mode alone, in single precision --------------------------------

struct ModeCase {
  Engine engine;
  std::size_t mode;  // in test_model
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.engine.name << "_" << c.mode; }

class SinglePrecisionModes : public testing::TestWithParam<ModeCase> {};

// Each mode of the test model, rendered alone over 4 s at 44.1 kHz, is
// within -30 dB of the model's, and within the bound its writer states.
TEST_P(SinglePrecisionModes, EachModeIsWithinItsBound) {
  const ModeCase& c = GetParam();
  TempDir dir;
  ExportModel model = test_model(sample_rate, 4.0);
  model.modes = {model.modes[c.mode]};
  const Mode& m = model.modes[0];
  const Sound sound = play_model(c.engine, model, dir);
  const std::vector<double> want = reference(model);
  ASSERT_EQ(sound.samples.size(), want.size());
  const double error = error_db(sound.samples, want);
  const double bound = stated_bound_db(c.engine, m, model.duration);
  std::cout << c.engine.name << ": " << m.frequency << " Hz, bw " << m.bandwidth << " Hz: error " << error
            << " dB (bound " << bound << " dB)\n";
  EXPECT_LE(error, -30.0);
  EXPECT_LE(error, bound);
}

std::vector<ModeCase> mode_cases() {
  std::vector<ModeCase> cases;
  for (const Engine& e : {sc, pd})
    for (std::size_t i = 0; i < test_model(sample_rate, 4.0).modes.size(); ++i) cases.push_back({e, i});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Engines, SinglePrecisionModes, testing::ValuesIn(mode_cases()), [](const auto& info) {
  const Mode m = test_model(sample_rate, 4.0).modes[info.param.mode];
  return std::string(info.param.engine.name) + "_" + std::to_string(std::lround(m.frequency * 10.0)) + "dHz";
});

// ---- Where the sound lands --------------------------------------------------

// A model of one short mode for engine, written as folder/model.EXT.
std::string write_short_program(const Engine& engine, const std::filesystem::path& folder) {
  ExportModel model = test_model(sample_rate, 0.2);
  model.modes = {model.modes[1]};
  model.output_stem = "model";
  model.sound_output = std::string("model") + engine.extension + ".wav";
  const std::string path = (folder / (std::string("model") + engine.extension)).string();
  ondrel::test::write_file(path, ondrel::exporting::write_format(engine.format, model));
  return path;
}

bool has_model_length(const std::string& path) {
  const Sound sound = read_sound(path);
  return sound.rate == int(sample_rate) && sound.samples.size() == std::size_t(0.2 * sample_rate);
}

class ProgramFolder : public testing::TestWithParam<Engine> {};

// Pd and sclang, run from elsewhere, write the program's sound beside it:
// the name is relative to the program's folder.
TEST_P(ProgramFolder, HoldsTheSoundOfAProgramRunFromElsewhere) {
  const Engine& engine = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "programs");
  std::filesystem::create_directory(dir.path() / "elsewhere");
  write_short_program(engine, dir.path() / "programs");
  const std::string root_only = geteuid() == 0 ? "QTWEBENGINE_DISABLE_SANDBOX=1 " : "";
  const std::string command = engine.format == Format::pd
                                  ? "pd -r 44100 -noaudio -nogui -batch -open ../programs/model.pd"
                                  : root_only + "QT_QPA_PLATFORM=offscreen sclang ../programs/model.scd";
  const Process p = run_in(dir.path() / "elsewhere", command, dir);
  EXPECT_EQ(p.status, 0) << p.output;
  EXPECT_TRUE(has_model_length(dir.file(std::string("programs/model") + engine.extension + ".wav")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "elsewhere"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ProgramFolder, testing::Values(sc, pd),
                         [](const auto& info) { return std::string(info.param.name); });

// csound writes the name its options give in the current folder, and the
// one -o gives instead.
TEST(CsoundOptions, NameTheSoundUnlessTheCommandLineDoes) {
  TempDir dir;
  write_short_program(csound, dir.path());
  const Process own = run_in(dir, "csound model.csd");
  EXPECT_EQ(own.status, 0) << own.output;
  EXPECT_TRUE(has_model_length(dir.file("model.csd.wav")));
  const Process named = run_in(dir, "csound -o other.wav model.csd");
  EXPECT_EQ(named.status, 0) << named.output;
  EXPECT_TRUE(has_model_length(dir.file("other.wav")));
}

// Score.recordNRT passes file names to scsynth through a shell inside double
// quotes it does not escape; the script refuses the names that would break
// out of them, and renders the others, spaces and single quotes too.
TEST(SuperColliderScript, RendersUnderNamesWithSpacesAndRefusesThoseTheShellWouldRun) {
  TempDir dir;
  write_short_program(sc, dir.path());
  const std::string root_only = geteuid() == 0 ? "QTWEBENGINE_DISABLE_SANDBOX=1 " : "";
  const std::string sclang = root_only + "QT_QPA_PLATFORM=offscreen sclang model.scd ";
  const Process spaced = run_in(dir, sclang + shell_quoted("a b'c.wav"));
  EXPECT_EQ(spaced.status, 0) << spaced.output;
  EXPECT_TRUE(has_model_length(dir.file("a b'c.wav")));
  const Process injected = run_in(dir, sclang + shell_quoted("x\"; touch injected; \".wav"));
  EXPECT_EQ(injected.status, 1) << injected.output;
  EXPECT_NE(injected.output.find("scsynth cannot be given a name with"), std::string::npos) << injected.output;
  EXPECT_FALSE(std::filesystem::exists(dir.file("injected")));
}

// The script's temporary folders under folder (Qt keeps one of its own
// there too).
std::size_t script_folders(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("ondrel-sc.")) ++count;
  return count;
}

// The score, the SynthDef and the raw rendering go to a folder of the
// script's own under TMPDIR, which it removes whether it renders or fails;
// no file beside the sound is touched.
TEST(SuperColliderScript, KeepsItsWorkInAFolderOfItsOwnAndRemovesIt) {
  TempDir dir;
  write_short_program(sc, dir.path());
  std::filesystem::create_directory(dir.path() / "tmp");
  ondrel::test::write_file(dir.file("out.wav.osc"), "mine");
  const std::string root_only = geteuid() == 0 ? "QTWEBENGINE_DISABLE_SANDBOX=1 " : "";
  const std::string sclang =
      root_only + "TMPDIR=" + shell_quoted(dir.file("tmp")) + " QT_QPA_PLATFORM=offscreen sclang model.scd ";
  const Process rendered = run_in(dir, sclang + "out.wav");
  EXPECT_EQ(rendered.status, 0) << rendered.output;
  EXPECT_TRUE(has_model_length(dir.file("out.wav")));
  EXPECT_EQ(ondrel::test::read_file(dir.file("out.wav.osc")), "mine");
  EXPECT_EQ(script_folders(dir.path() / "tmp"), 0u);
  // A folder that does not exist: the rendering fails, and says so.
  const Process failed = run_in(dir, sclang + "missing/out.wav");
  EXPECT_EQ(failed.status, 1) << failed.output;
  EXPECT_NE(failed.output.find("ondrel model: cannot render to missing/out.wav"), std::string::npos)
      << failed.output;
  EXPECT_EQ(script_folders(dir.path() / "tmp"), 0u);
}

// ---- Through ondrel-export -----------------------------------------------

class ExportedModels : public testing::TestWithParam<Engine> {};

// Exports path for engine into dir as model.EXT with args, and plays it with
// its comment's command; the sound its default name gives is returned.
Sound export_and_play(const Engine& engine, const TempDir& dir, const std::string& path,
                      const std::vector<std::string>& args) {
  const std::string program = dir.file(std::string("model") + engine.extension);
  std::vector<std::string> all{"-q"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(path);
  all.push_back(program);
  const Process e = run_in(dir, program_call(export_program, all));
  EXPECT_EQ(e.status, 0) << e.output;
  if (e.status != 0) return {};
  const Process p = play_documented(program, dir.path(), dir);
  EXPECT_EQ(p.status, 0) << p.output;
  return read_sound(program + ".wav");
}

// A JSON model's phases reach the engine: the rendering is the model's,
// phases and all, sample by sample.
TEST_P(ExportedModels, PlayAJsonModelsPhases) {
  const Engine& engine = GetParam();
  TempDir dir;
  ExportModel model = test_model(sample_rate, 2.0);
  ondrel::models::JsonModel json;
  for (const Mode& m : model.modes) {
    json.resonances.push_back(ondrel::models::json_resonance(m.frequency, m.amplitude, m.bandwidth));
    json.resonances.back().phase_rad = m.phase;
  }
  ondrel::test::write_file(dir.file("phases.json"), ondrel::models::write_json_model(json));
  const Sound sound = export_and_play(engine, dir, dir.file("phases.json"), {"--duration", "2", "--rate", "44100"});
  const std::vector<double> want = reference(model);
  ASSERT_EQ(sound.samples.size(), want.size());
  EXPECT_LE(error_db(sound.samples, want), engine.single_precision ? -30.0 : -40.0);
}

// A version 2 JSON model's onset reaches the engine: silence before it, the
// model's modes from it, as ondrel-render plays them.
TEST_P(ExportedModels, StartAJsonModelsModesAtItsOnset) {
  const Engine& engine = GetParam();
  TempDir dir;
  ExportModel model = test_model(sample_rate, 1.5);
  model.onset_s = 0.4;
  ondrel::models::JsonModel json;
  json.sound = ondrel::models::JsonSound{std::string("recording.wav"), 44100.0, 66150};
  json.onset_s = 0.4;
  for (const Mode& m : model.modes) {
    json.resonances.push_back(ondrel::models::json_resonance(m.frequency, m.amplitude, m.bandwidth));
    json.resonances.back().phase_rad = m.phase;
  }
  ondrel::test::write_file(dir.file("onset.json"), ondrel::models::write_json_model(json));
  const Sound sound = export_and_play(engine, dir, dir.file("onset.json"), {});
  const std::vector<double> want = reference(model);
  ASSERT_EQ(want.size(), 66150u);
  ASSERT_EQ(sound.samples.size(), want.size());
  for (std::size_t n = 0; n < 17640; ++n) ASSERT_EQ(sound.samples[n], 0.0) << "frame " << n;
  EXPECT_LE(error_db(sound.samples, want), engine.single_precision ? -30.0 : -40.0);
}

// A model whose rendering would exceed full scale is played below it by
// default: the automatic gain makes its peak -1 dBFS (Faust's program
// would clip it at full scale).
TEST_P(ExportedModels, ALoudModelPeaksAtMinusOneDbfs) {
  const Engine& engine = GetParam();
  TempDir dir;
  ondrel::test::write_file(dir.file("loud.max"), "0, 220.0 0.6 2.0;\n1, 330.0 0.5 3.0;\n2, 440.0 0.4 1.0;\n");
  const Sound sound = export_and_play(engine, dir, dir.file("loud.max"), {"--duration", "1"});
  ASSERT_FALSE(sound.samples.empty());
  EXPECT_LE(peak_of(sound.samples), 1.0);
  EXPECT_NEAR(20.0 * std::log10(peak_of(sound.samples)), -1.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportedModels, testing::Values(faust, csound, sc, pd),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Heard again by the analysis ------------------------------------------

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

// Exports model_path 12 dB down (Faust's integer samples clip at full
// scale, and the bell's model peaks at +5 dBFS), plays it in the engine and
// compares both analyses.
void expect_engine_matches_render(const Engine& engine, const std::string& model_path, double seconds) {
  constexpr double gain_db = -12.0;
  TempDir dir;
  ondrel::test::write_file(dir.file("check.preset"), preset_text());
  const std::string duration = std::to_string(seconds);
  const Process r =
      run_in(dir, program_call(render_program, {"--phase", "zero", "-d", duration, model_path, dir.file("ref.wav")}));
  ASSERT_EQ(r.status, 0) << r.output;
  // ondrel-render scales a rendering that would clip (its report says by
  // how much); the engines' files are scaled by the export's gain.
  double reference_scale = 1.0;
  if (const std::size_t at = r.output.find("scaled by "); at != std::string::npos)
    reference_scale = std::stod(r.output.substr(at + 10));

  const Sound played =
      export_and_play(engine, dir, model_path, {"--duration", duration, "--gain", std::to_string(gain_db)});
  ASSERT_FALSE(played.samples.empty());
  const std::string engine_sound = dir.file(std::string("model") + engine.extension + ".wav");
  const std::vector<ModelResonance> reference = analyse(dir, dir.file("ref.wav"), "ref");
  const std::vector<ModelResonance> heard = analyse(dir, engine_sound, "engine");
  const std::vector<ModelResonance> checked = checked_modes(reference);
  ASSERT_GE(checked.size(), 5u);
  const double bin = bin_width();
  double worst_frequency = 0.0, worst_bandwidth = 0.0, worst_level = 0.0;  // bins, fraction, dB
  for (const ModelResonance& want : checked) {
    SCOPED_TRACE(testing::Message() << want.frequency << " Hz, bw " << want.bandwidth << " Hz");
    const ModelResonance* got = nearest(heard, want.frequency);
    ASSERT_NE(got, nullptr);
    const double level = 20.0 * std::log10(got->amplitude * reference_scale / want.amplitude) - gain_db;
    EXPECT_NEAR(got->frequency, want.frequency, 0.1 * bin);
    EXPECT_NEAR(got->bandwidth, want.bandwidth, 0.05 * want.bandwidth);
    EXPECT_NEAR(level, 0.0, 1.0);
    worst_frequency = std::max(worst_frequency, std::abs(got->frequency - want.frequency) / bin);
    worst_bandwidth = std::max(worst_bandwidth, std::abs(got->bandwidth - want.bandwidth) / want.bandwidth);
    worst_level = std::max(worst_level, std::abs(level));
  }
  std::cout << engine.name << ": " << checked.size() << " modes, largest differences " << worst_frequency
            << " bin, " << 100.0 * worst_bandwidth << " % of the bandwidth, " << worst_level << " dB\n";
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
class EngineRoundTrip : public testing::TestWithParam<Engine> {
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

INSTANTIATE_TEST_SUITE_P(Engines, EngineRoundTrip, testing::Values(faust, csound, sc, pd),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
