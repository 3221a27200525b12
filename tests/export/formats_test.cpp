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

// One mode has a bandwidth and the other has none, so tests that use both reach the finite and the
// infinite ring time and quality.
ExportModel two_modes() {
  ExportModel m;
  // The first value is the mode's index in the source model, then come frequency in Hz, linear
  // amplitude and bandwidth in Hz.
  m.modes = {Mode{0, 440.0, 0.1, 2.0}, Mode{1, 1000.5, 0.25, 0.0}};
  m.source_path = "bell.max";
  m.output_stem = "model";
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
    // Each line-end character becomes one question mark, so the carriage return and line feed pair
    // gives two. The expected text is split because two question marks and a slash form a
    // trigraph, which older language modes turn into a backslash.
    EXPECT_NE(text.find("a?process = 0;?" "?//b"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nprocess = 0;"), std::string::npos);
  }
}

TEST(ExportFormats, PdRefusesSoundNamesItCannotHold) {
  ExportModel m = two_modes();
  // In Pd, blanks separate atoms, semicolons and commas end messages, a dollar sign starts an
  // argument and a leading dash reads as a flag, so such a stem would change the write message.
  for (const char* stem : {"my model", "a;b", "a,b", "cost$1", "back\\slash", "{x}", "-bytes", "tab\tname"}) {
    SCOPED_TRACE(stem);
    m.output_stem = stem;
    EXPECT_THROW(ondrel::exporting::write_pd(m), std::invalid_argument);
  }
  for (const char* stem : {"model", "bell.2", "quote'd\"", "cl\xc3\xa9"}) {
    SCOPED_TRACE(stem);
    m.output_stem = stem;
    const std::string patch = ondrel::exporting::write_pd(m);
    EXPECT_NE(patch.find("write -bytes 4 " + std::string(stem) + ".wav ondrel-out \\; pd quit;"), std::string::npos);
  }
}

// The engines get the model's values as their own conventions want them.
TEST(ExportFormats, EachEngineGetsTheModelInItsOwnScale) {
  ExportModel m = two_modes();
  // With one mode left, each generated list has a single entry and can be matched as whole text.
  m.modes.resize(1);
  m.duration = 2.5;
  m.sample_rate = 48000.0;
  const std::string faust = ondrel::exporting::write_faust(m);
  EXPECT_NE(faust.find("mode(440.0, 2.0, 0.1)"), std::string::npos) << faust;
  EXPECT_NE(faust.find("process = _ <: modes :> _;"), std::string::npos);
  const std::string csound = ondrel::exporting::write_csound(m);
  EXPECT_NE(csound.find("sr = 48000\n"), std::string::npos);
  // The score line starts instrument 1 at time 0 for 2.5 s, then passes frequency, amplitude and
  // bandwidth. The Faust call above takes the bandwidth before the amplitude.
  EXPECT_NE(csound.find("\ni 1 0 2.5 440 0.1 2\n"), std::string::npos) << csound;
  const std::string sc = ondrel::exporting::write_sc(m);
  EXPECT_NE(sc.find("var amps = [0.4];"), std::string::npos) << sc;  // Klank: 4 a
  EXPECT_NE(sc.find("var rings = [" + ondrel::exporting::number(std::log(1000.0) / (2.0 * std::numbers::pi)) + "];"),
            std::string::npos);
  const std::string pd = ondrel::exporting::write_pd(m);
  // The recording's array holds the duration at the running rate; the
  // file is written just past it.
  EXPECT_NE(pd.find("expr ceil(\\$f1*(2.5))"), std::string::npos) << pd;
  // 2.5 s is 2500 ms, and the 10 ms on top let the recording end before the write.
  EXPECT_NE(pd.find("#X obj 620 60 delay 2510;"), std::string::npos) << pd;
}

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
  ExportModel m;
  m.json = in;
  m.gain = 0.5;
  // Index 1 ties this mode to the second resonance, which supplies the phase, the uncertainty and
  // the split origin. The amplitude is already scaled, 0.2 * 0.5 = 0.1, while the uncertainty is
  // scaled on writing, 0.01 * 0.5 = 0.005.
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
}

}  // namespace
