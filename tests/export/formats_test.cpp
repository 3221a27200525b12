// What each format says of a mode, the selection of the modes, and the
// names that generated code must never be broken by.
#include "export/formats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/selection.hpp"

namespace {

using ondrel::exporting::ExportModel;
using ondrel::exporting::Mode;
using ondrel::models::ModelResonance;

ExportModel two_modes() {
  ExportModel m;
  m.modes = {Mode{0, 440.0, 0.1, 2.0}, Mode{1, 1000.5, 0.25, 0.0}};
  m.source_path = "bell.max";
  m.output_stem = "model";
  m.sound_output = "model.wav";
  return m;
}

TEST(ExportFormats, TheTableDerivesDecayRingTimeQualityAndLevel) {
  const std::string csv = ondrel::exporting::write_csv(two_modes());
  // The decay rate is pi times the bandwidth, so 2 Hz gives 6.283 per second, and the ring time is
  // ln(1000) over that rate, about 1.099 s. Quality is 440 / 2 = 220 and the level is 20
  // log10(0.1) = -20 dB. A bandwidth of zero gives rate 0, with ring time and quality written as
  // inf.
  const std::string decay = ondrel::exporting::number(2.0 * std::numbers::pi);
  const std::string ring = ondrel::exporting::number(std::log(1000.0) / (2.0 * std::numbers::pi));
  EXPECT_EQ(csv,
            "frequency_hz,amplitude,bandwidth_hz,decay_rate,t60_s,q,level_db\n"
            "440,0.1,2," + decay + "," + ring + ",220,-20\n"
            "1000.5,0.25,0,0,inf,inf," + ondrel::exporting::number(20.0 * std::log10(0.25)) + "\n");
}

TEST(ExportFormats, TheResonatorListIsOneLineOfTriples) {
  // The third number of a triple is the decay rate, not the bandwidth, so 2 Hz is written as 2 pi.
  EXPECT_EQ(ondrel::exporting::write_resonators(two_modes()),
            "440 0.1 " + ondrel::exporting::number(2.0 * std::numbers::pi) + " 1000.5 0.25 0\n");
}

TEST(ExportFormats, RealLiteralsAlwaysReadAsReals) {
  // A whole number gets ".0" added, while text that already has a point or an exponent stays as it
  // is.
  EXPECT_EQ(ondrel::exporting::real_literal(440.0), "440.0");
  EXPECT_EQ(ondrel::exporting::real_literal(0.25), "0.25");
  EXPECT_EQ(ondrel::exporting::real_literal(1e-5), "1e-05");
  EXPECT_EQ(ondrel::exporting::real_literal(-3.0), "-3.0");
}

// A model named with line ends must not end a comment of the generated code
// and put the rest of its name there as code.
TEST(ExportFormats, ANameCannotLeaveItsComment) {
  ExportModel m = two_modes();
  m.source_path = "a\nprocess = 0;\r\n//b";
  for (const auto format : {ondrel::exporting::Format::faust, ondrel::exporting::Format::csound,
                            ondrel::exporting::Format::sc}) {
    SCOPED_TRACE(ondrel::exporting::format_name(format));
    const std::string text = ondrel::exporting::write_format(format, m);
    EXPECT_NE(text.find("a?process = 0;?" "?//b"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nprocess = 0;"), std::string::npos);
  }
  // Pd's comment escapes its ';' as Pd does.
  const std::string patch = ondrel::exporting::write_pd(m);
  EXPECT_NE(patch.find("a?process = 0 \\;?" "?//b"), std::string::npos) << patch;
  EXPECT_EQ(patch.find("\nprocess = 0;"), std::string::npos);
}

// The patch and the Csound options name the sound file; a name that their
// syntax cannot hold is refused rather than mangled. The others hold any
// name (SuperCollider in an escaped string, Faust in a comment).
struct SoundNameCase {
  const char* name;
  ondrel::exporting::Format format;
  const char* sound;
  bool refused;
};

void PrintTo(const SoundNameCase& c, std::ostream* os) { *os << c.name; }

class EngineSoundNames : public testing::TestWithParam<SoundNameCase> {};

TEST_P(EngineSoundNames, AreWrittenOrRefused) {
  const SoundNameCase& c = GetParam();
  ExportModel m = two_modes();
  m.sound_output = c.sound;
  if (c.refused) {
    EXPECT_THROW(ondrel::exporting::write_format(c.format, m), std::invalid_argument);
    return;
  }
  const std::string text = ondrel::exporting::write_format(c.format, m);
  if (c.format == ondrel::exporting::Format::pd)
    EXPECT_NE(text.find("write -bytes 4 " + std::string(c.sound) + " ondrel-out \\; pd quit;"), std::string::npos)
        << text;
  else
    EXPECT_NE(text.find("-o \"" + std::string(c.sound) + "\"\n"), std::string::npos) << text;
}

using ondrel::exporting::Format;
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineSoundNames,
    testing::Values(SoundNameCase{"PdSpace", Format::pd, "my model.wav", true},
                    SoundNameCase{"PdSemicolon", Format::pd, "a;b.wav", true},
                    SoundNameCase{"PdComma", Format::pd, "a,b.wav", true},
                    SoundNameCase{"PdDollar", Format::pd, "cost$1.wav", true},
                    SoundNameCase{"PdBackslash", Format::pd, "back\\slash.wav", true},
                    SoundNameCase{"PdBraces", Format::pd, "{x}.wav", true},
                    SoundNameCase{"PdLeadingDash", Format::pd, "-bytes.wav", true},
                    SoundNameCase{"PdTab", Format::pd, "tab\tname.wav", true},
                    SoundNameCase{"PdPlain", Format::pd, "model.pd.wav", false},
                    SoundNameCase{"PdDotted", Format::pd, "bell.2.pd.wav", false},
                    SoundNameCase{"PdQuotes", Format::pd, "quote'd\".wav", false},
                    SoundNameCase{"PdUtf8", Format::pd, "cl\xc3\xa9.wav", false},
                    SoundNameCase{"PdFolder", Format::pd, "/tmp/sounds/bell.wav", false},
                    // csound drops every double quote of its options and reads
                    // a backslash as a folder separator.
                    SoundNameCase{"CsoundDoubleQuote", Format::csound, "a\"b.wav", true},
                    SoundNameCase{"CsoundBackslash", Format::csound, "a\\b.wav", true},
                    SoundNameCase{"CsoundLineEnd", Format::csound, "a\nb.wav", true},
                    SoundNameCase{"CsoundEmpty", Format::csound, "", true},
                    SoundNameCase{"CsoundSpaceAndQuote", Format::csound, "my bell's.csd.wav", false},
                    SoundNameCase{"CsoundFolder", Format::csound, "../out/bell.wav", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The engines get the model's values as their own conventions want them,
// the command that renders each with its rate and length, and the sound's
// name.
TEST(ExportFormats, EachEngineGetsTheModelInItsOwnScale) {
  ExportModel m = two_modes();
  m.modes.resize(1);
  m.modes[0].phase = 0.5;
  m.duration = 2.5;
  m.sample_rate = 48000.0;
  const std::string faust = ondrel::exporting::write_faust(m);
  EXPECT_NE(faust.find("mode(440.0, 2.0, 0.1, 0.5)"), std::string::npos) << faust;
  EXPECT_NE(faust.find("process = 1 - 1' <: modes :> max(-1.0) : min(0.99999994);"), std::string::npos);
  EXPECT_NE(faust.find("// Render it with: CXXFLAGS=-fno-fast-math faust2sndfile -double model.dsp && ./model "
                       "-sr 48000 -s 120000 -bd 32 model.wav\n"),
            std::string::npos);
  const std::string csound = ondrel::exporting::write_csound(m);
  EXPECT_NE(csound.find("sr = 48000\n"), std::string::npos);
  EXPECT_NE(csound.find("\nksmps = 64\n"), std::string::npos);  // 120000 frames
  EXPECT_NE(csound.find("\ni 1 0 2.5 440 0.1 2 0.5\n"), std::string::npos) << csound;
  EXPECT_NE(csound.find("<CsOptions>\n-d -W -f -o \"model.wav\"\n</CsOptions>"), std::string::npos);
  EXPECT_NE(csound.find("; Render it with: csound model.csd\n"), std::string::npos);
  const std::string sc = ondrel::exporting::write_sc(m);
  EXPECT_NE(sc.find("var freqs = #[440];"), std::string::npos) << sc;
  EXPECT_NE(sc.find("var phases = #[0.5];"), std::string::npos);
  EXPECT_NE(sc.find("var decays = #[" + ondrel::exporting::number(-2.0 * std::numbers::pi) + "];"),
            std::string::npos);
  EXPECT_NE(sc.find("var levels = #[" + ondrel::exporting::number(std::log(0.2)) + "];"), std::string::npos);
  EXPECT_NE(sc.find("var rate = 48000, frames = 120000;"), std::string::npos);
  EXPECT_NE(sc.find("var sound = \"model.wav\";"), std::string::npos);
  const std::string pd = ondrel::exporting::write_pd(m);
  EXPECT_NE(pd.find("osc~ 440;"), std::string::npos) << pd;
  EXPECT_NE(pd.find("expr~ \\$v1*(0.2)*exp((" + ondrel::exporting::number(-2.0 * std::numbers::pi) + ")*\\$v2);"),
            std::string::npos);
  // [osc~] is a cosine whose phase is set in cycles.
  const double cycles = (0.5 - std::numbers::pi / 2.0) / (2.0 * std::numbers::pi) + 1.0;
  EXPECT_NE(pd.find("#X msg 20 360 " + ondrel::exporting::number(cycles) + ";"), std::string::npos);
  // The model's frame count at its rate, duration x rate at another; the
  // file is written just past it.
  EXPECT_NE(pd.find("expr if(\\$f1 == 48000 \\, 120000 \\, int(\\$f1*(2.5) + 0.5))"), std::string::npos);
  EXPECT_NE(pd.find("delay 2700;"), std::string::npos);
  EXPECT_NE(pd.find("Render it with: pd -r 48000 -noaudio -nogui -batch -open model.pd which writes model.wav"),
            std::string::npos);
  // A negative amplitude is the same sine, half a turn on.
  m.modes[0].amplitude = -0.1;
  EXPECT_NE(ondrel::exporting::write_sc(m).find("var phases = #[" + ondrel::exporting::number(0.5 - std::numbers::pi) +
                                                "];"),
            std::string::npos);
}

// The compiled Faust program reads its frame count as an int.
TEST(ExportFormats, FaustRefusesMoreFramesThanItsProgramCounts) {
  ExportModel m = two_modes();
  m.sample_rate = 768000.0;
  m.duration = 3000.0;
  EXPECT_THROW(ondrel::exporting::write_faust(m), std::invalid_argument);
  m.duration = 2700.0;
  EXPECT_NO_THROW(ondrel::exporting::write_faust(m));
}

struct LevelCase {
  const char* name;
  ExportModel::GainRule rule;
  double gain;
  double peak;
  const char* comment;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class LevelComments : public testing::TestWithParam<LevelCase> {};

// Every engine's program says at which level it plays the model, and why.
TEST_P(LevelComments, SayWhatGainWasApplied) {
  const LevelCase& c = GetParam();
  ExportModel m = two_modes();
  m.gain_rule = c.rule;
  m.gain = c.gain;
  m.model_peak = c.peak;
  EXPECT_EQ(ondrel::exporting::level_comment(m), c.comment);
  for (const auto format : {Format::faust, Format::csound, Format::sc, Format::pd}) {
    SCOPED_TRACE(ondrel::exporting::format_name(format));
    std::string expected = std::string("Level: ") + c.comment + ".";
    if (format == Format::pd) {  // Pd escapes its commas and semicolons.
      std::string escaped;
      for (const char ch : expected) escaped += ch == ',' || ch == ';' ? std::string(" \\") + ch : std::string(1, ch);
      expected = escaped;
    }
    EXPECT_NE(ondrel::exporting::write_format(format, m).find(expected), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelComments,
    testing::Values(LevelCase{"ModelLevel", ExportModel::GainRule::model_level, 1.0, std::pow(10.0, -3.1 / 20.0),
                              "no gain: the model's own levels, peak -3.10 dBFS"},
                    LevelCase{"ModelLevelUnmeasured", ExportModel::GainRule::model_level, 1.0, 0.0,
                              "no gain: the model's own levels"},
                    LevelCase{"Automatic", ExportModel::GainRule::automatic, std::pow(10.0, -6.0 / 20.0),
                              std::pow(10.0, 5.0 / 20.0),
                              "gain 0.5012 (-6.00 dB), applied because the model's rendering would peak at +5.00 dBFS"},
                    LevelCase{"Fixed", ExportModel::GainRule::fixed, std::pow(10.0, -6.0 / 20.0), 0.0,
                              "gain 0.5012 (-6.00 dB), from --gain"},
                    LevelCase{"FixedMeasured", ExportModel::GainRule::fixed, 2.0, 0.5,
                              "gain 2 (6.02 dB), from --gain; the model's own rendering peaks at -6.02 dBFS"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SelectionCase {
  const char* name;
  ondrel::exporting::Selection selection;
  // Without a value no mode is dropped for being too high. A mode exactly at the limit is dropped
  // too: 300 removes 300 and 400 Hz and counts 2.
  std::optional<double> nyquist;
  std::vector<double> frequencies;  // kept, in the order written
  std::size_t above_nyquist = 0;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

// Amplitudes 1, 0.5, 0.1, 0.01, 0.5 at 100, 200, 300, 400 and 50 Hz.
const std::vector<ModelResonance> five{{100, 1.0, 1}, {200, 0.5, 1}, {300, 0.1, 1}, {400, 0.01, 1}, {50, -0.5, 1}};

// An empty optional leaves its limit off, and the gain keeps its default.
ondrel::exporting::Selection selection(std::optional<std::size_t> n, std::optional<double> level,
                                       std::optional<double> fmin, std::optional<double> fmax) {
  ondrel::exporting::Selection s;
  s.max_resonances = n;
  s.min_level_db = level;
  s.fmin = fmin;
  s.fmax = fmax;
  return s;
}

class ModeSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(ModeSelection, KeepsWhatItShould) {
  const SelectionCase& c = GetParam();
  // The modes come back by rising frequency, not in model order, so 50 Hz is first although the
  // model lists it last.
  const auto got = ondrel::exporting::select_modes(five, c.selection, c.nyquist);
  std::vector<double> frequencies;
  for (const Mode& m : got.modes) frequencies.push_back(m.frequency);
  EXPECT_EQ(frequencies, c.frequencies);
  EXPECT_EQ(got.above_nyquist, c.above_nyquist);
}

// Limits are inclusive: the band from 100 to 300 keeps both ends, and -20 dB keeps 300 Hz, whose
// 0.1 is exactly 20 dB below 1.0, but not 400 Hz at -40 dB.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeSelection,
    testing::Values(SelectionCase{"Everything", {}, std::nullopt, {50, 100, 200, 300, 400}},
                    // |a| counts: the negative amplitude ties with 0.5 and
                    // loses the tie by coming later in the model.
                    SelectionCase{"StrongestTwo", selection(2, {}, {}, {}), std::nullopt, {100, 200}},
                    SelectionCase{"StrongestThree", selection(3, {}, {}, {}), std::nullopt, {50, 100, 200}},
                    SelectionCase{"TwentyDbBelowTheStrongest", selection({}, -20.0, {}, {}), std::nullopt,
                                  {50, 100, 200, 300}},
                    SelectionCase{"Band", selection({}, {}, 100.0, 300.0), std::nullopt, {100, 200, 300}},
                    // The level is relative to the model's strongest, in the band or not.
                    SelectionCase{"BandAndLevel", selection({}, -10.0, 150.0, {}), std::nullopt, {200}},
                    SelectionCase{"Nyquist", {}, 300.0, {50, 100, 200}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModeSelection, TheGainScalesEveryAmplitude) {
  ondrel::exporting::Selection s;
  s.gain_db = -20.0;
  const auto got = ondrel::exporting::select_modes(five, s, std::nullopt);
  // Index 1 is the 100 Hz mode after sorting. A gain of -20 dB multiplies by 0.1, and the negative
  // amplitude keeps its sign.
  EXPECT_DOUBLE_EQ(got.modes[1].amplitude, 0.1);
  EXPECT_DOUBLE_EQ(got.modes[0].amplitude, -0.05);
}

// A JSON model keeps its phases and uncertainties through the export; the
// amplitude's uncertainty follows the gain.
TEST(ExportFormats, JsonKeepsWhatAJsonModelKnows) {
  ondrel::models::JsonModel in;
  in.noise_rms = 1e-4;
  in.resonances = {ondrel::models::json_resonance(200.0, 0.5, 1.0), ondrel::models::json_resonance(100.0, 0.2, 3.0)};
  in.resonances[1].phase_rad = 0.5;
  in.resonances[1].amplitude_std = 0.01;
  in.resonances[1].split_from = 4;
  in.resonances[1].refined = false;
  ExportModel m;
  m.json = in;
  m.gain = 0.5;
  m.modes = {Mode{1, 100.0, 0.1, 3.0}};
  const ondrel::models::JsonModel out =
      ondrel::models::parse_json_model(ondrel::exporting::write_json(m), "out.json");
  EXPECT_EQ(out.noise_rms, 1e-4);
  ASSERT_EQ(out.resonances.size(), 1u);
  EXPECT_EQ(out.resonances[0].amplitude, 0.1);
  EXPECT_EQ(out.resonances[0].level_db, -20.0);
  EXPECT_EQ(out.resonances[0].phase_rad, 0.5);
  EXPECT_EQ(out.resonances[0].amplitude_std, 0.005);
  EXPECT_EQ(out.resonances[0].split_from, 4u);
  EXPECT_EQ(out.resonances[0].refined, false);
}

// The phases are the onset's, so the onset goes with them; the fit holds of
// the model's own levels only.
TEST(ExportFormats, JsonKeepsTheOnsetAndTheFitOfTheModelsLevels) {
  ondrel::models::JsonModel in;
  in.onset_s = 0.37;
  in.fit = ondrel::models::JsonFit{1.1, {ondrel::models::JsonFitBand{0.0, 500.0, 1.3}}};
  in.resonances = {ondrel::models::json_resonance(100.0, 0.2, 3.0)};
  ExportModel m;
  m.json = in;
  m.modes = {Mode{0, 100.0, 0.2, 3.0}};
  ondrel::models::JsonModel out = ondrel::models::parse_json_model(ondrel::exporting::write_json(m), "out.json");
  EXPECT_EQ(out.onset_s, 0.37);
  ASSERT_TRUE(out.fit);
  EXPECT_EQ(out.fit->residual_over_noise, 1.1);
  ASSERT_EQ(out.fit->bands.size(), 1u);
  EXPECT_EQ(out.fit->bands[0].high_hz, 500.0);
  m.gain = 0.5;
  m.modes[0].amplitude = 0.1;
  out = ondrel::models::parse_json_model(ondrel::exporting::write_json(m), "out.json");
  EXPECT_EQ(out.onset_s, 0.37);
  EXPECT_FALSE(out.fit);
}

// Each engine starts the modes at the onset's frame, the cheapest exact way
// its language has; with no onset the programs are what they were.
TEST(ExportFormats, EachEngineStartsTheModesAtTheOnset) {
  ExportModel m = two_modes();
  m.duration = 2.0;
  m.sample_rate = 48000.0;
  EXPECT_EQ(ondrel::exporting::onset_frame(m), 0);
  EXPECT_EQ(ondrel::exporting::write_faust(m).find("ba.time"), std::string::npos);
  EXPECT_NE(ondrel::exporting::write_csound(m).find("  aexc mpulse 1, 0\n"), std::string::npos);
  EXPECT_EQ(ondrel::exporting::write_sc(m).find("gate"), std::string::npos);
  EXPECT_EQ(ondrel::exporting::write_pd(m).find("max("), std::string::npos);

  m.onset_s = 0.25;
  EXPECT_EQ(ondrel::exporting::onset_frame(m), 12000);
  const std::string faust = ondrel::exporting::write_faust(m);
  EXPECT_NE(faust.find("process = (ba.time == 12000) <: modes :> max(-1.0) : min(0.99999994);"), std::string::npos)
      << faust;
  const std::string csound = ondrel::exporting::write_csound(m);
  EXPECT_NE(csound.find("  aexc mpulse 1, 0, 0.25\n"), std::string::npos) << csound;
  // The instruments still last the whole rendering, from 0.
  EXPECT_NE(csound.find("\ni 1 0 2 440 0.1 2 0\n"), std::string::npos) << csound;
  const std::string sc = ondrel::exporting::write_sc(m);
  EXPECT_NE(sc.find("var gate = Sweep.ar(0, SampleRate.ir) > 12000.5;"), std::string::npos) << sc;
  EXPECT_NE(sc.find("Out.ar(out, sum * gate);"), std::string::npos);
  const std::string pd = ondrel::exporting::write_pd(m);
  EXPECT_NE(pd.find("*max(\\$v2-(0.25) \\, 0))*(\\$v2>(" + ondrel::exporting::number(11999.5 / 48000.0) + "))"),
            std::string::npos)
      << pd;
  // An onset at or beyond the end leaves the rendering silent.
  m.onset_s = 5.0;
  EXPECT_EQ(ondrel::exporting::onset_frame(m), 96000);
}

// The single-precision engines tell the onset's frame in floats: one they
// cannot tell exactly is refused, not played a frame off.
TEST(ExportFormats, TheSinglePrecisionEnginesRefuseAnOnsetTheyCannotTell) {
  ExportModel m = two_modes();
  m.sample_rate = 44100.0;
  m.duration = 300.0;
  m.onset_s = 4194305.0 / 44100.0;  // 2^22 + 1 frames
  EXPECT_THROW(ondrel::exporting::write_pd(m), std::invalid_argument);
  EXPECT_NO_THROW(ondrel::exporting::write_sc(m));
  m.onset_s = 4194304.0 / 44100.0;
  EXPECT_NO_THROW(ondrel::exporting::write_pd(m));
  m.sample_rate = 768000.0;
  m.duration = 30.0;
  m.onset_s = 16777217.0 / 768000.0;  // 2^24 + 1 frames
  EXPECT_THROW(ondrel::exporting::write_sc(m), std::invalid_argument);
  m.onset_s = 16777216.0 / 768000.0;
  EXPECT_NO_THROW(ondrel::exporting::write_sc(m));
}

}  // namespace
