// ondrel-render end to end: arguments in; status, standard output, standard
// error and the sound file out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "cli/status.hpp"
#include "models/model_json.hpp"
#include "synthesis/synthesis.hpp"
#include "tests/render/render_test_util.hpp"
#include "tests/sdif/sdif_test_util.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

// Runs ondrel-render with an argument list and compares its status, its two text streams and the
// sound it wrote with values worked out here from the formula of a decaying sinusoid. Model files
// are written into a temporary directory first, some through the library's writers and some byte
// by byte, so that damaged or extreme values can be put in them. Successful runs are judged sample
// by sample; failing ones come from a table of cases that also checks that the directory is left
// as it was. The last tests start the built program as a process of its own, where real exit
// statuses and death by a signal can be seen; environ is handed to that process.
extern char** environ;

namespace {

using ondrel::cli::Status;
using ondrel::test::CliResult;
using ondrel::test::read_sound;
using ondrel::test::resonance;
using ondrel::test::run_render;
using ondrel::test::Sound;
using ondrel::test::TempDir;


// 2 a exp(-pi bw t) sin(2 pi f t) in long double.
double expected_sample(double frequency, double amplitude, double bandwidth, double rate, std::size_t n) {
  // The arithmetic is done in long double and narrowed once at the end, so that the reference adds
  // as little rounding of its own as the platform allows. The sine has no phase term, so the value
  // suits only renderings made with --phase zero; frame 0 is then exactly 0.
  const long double pi = std::numbers::pi_v<long double>;
  // The time is taken afresh from the frame number, not summed up step by step, so that no error
  // builds up over a long rendering.
  const long double t = (long double)n / (long double)rate;
  // The factor 2 means that an amplitude of 0.25 swings to just under 0.5, and an amplitude of 1
  // to just under 2, which is above full scale. The tests on levels rest on this.
  return double(2.0L * amplitude * std::exp(-pi * bandwidth * t) * std::sin(2.0L * pi * frequency * t));
}

// Each sample is the formula rounded to float: within half a float ulp of
// the exact value, plus the double sum's own rounding (far smaller).
void expect_float_precision(const std::vector<float>& samples, double frequency, double amplitude, double bandwidth,
                            double rate, double gain = 1.0) {
  // The loop stops after five failures, since a wrong frequency or gain would otherwise report
  // nearly the whole sound. An empty vector passes without a comparison, so a caller to whom the
  // length matters has to check it apart.
  std::size_t failures = 0;
  for (std::size_t n = 0; n < samples.size() && failures < 5; ++n) {
    // The gain is applied to the exact value before the comparison, since the program scales
    // before it rounds to float. For a scaled rendering the caller has to pass the same gain as
    // the program used.
    const double want = gain * expected_sample(frequency, amplitude, bandwidth, rate, n);
    // Half a float step is at most 2^-24 of the value: at 0.5 the step is 2^-24 and half of it
    // 2^-25, which is what 0.5 times 2^-24 gives. Near a zero crossing this relative part shrinks
    // to nothing, and the added 1e-12 leaves room for the rounding of the double sum.
    const double tolerance = std::ldexp(std::abs(want), -24) + 1e-12;
    if (std::abs(double(samples[n]) - want) > tolerance) {
      ++failures;
      ADD_FAILURE() << "sample " << n << ": " << samples[n] << " instead of " << want;
    }
  }
}

// Gives 0 for an empty sound. A NaN sample is passed over, because the comparison inside std::max
// is false for it, so a good peak does not show that the samples are finite; a test that needs
// that has to look at the samples themselves.
double peak_of(const std::vector<float>& samples) {
  double peak = 0.0;
  for (const float s : samples) peak = std::max(peak, std::abs(double(s)));
  return peak;
}

// A FIL (1REB frame, 1RES matrix of 5 columns) or FOF (1FOB frame, 1FOF
// matrix of 7 columns) SDIF model of the given rows of [frequency,
// amplitude, bandwidth], written by hand as float64 or float32 elements.
enum class Sdif { fil, fof };
// Builds the whole file from the inside out: the elements row by row, the matrix header in front
// of them, then the frame and the file header. With float64 the values reach the file unrounded,
// which the tests near the limit of a double need; with float32 they are narrowed first, so the
// expected sound has to be computed from the narrowed values.
std::string sdif_model(Sdif kind, bool float64, const std::vector<std::array<double, 3>>& rows) {
  const bool fil = kind == Sdif::fil;
  const std::uint32_t columns = fil ? 5 : 7;
  std::string data;
  for (const auto& row : rows) {
    for (std::uint32_t c = 0; c < columns; ++c) {
      // A row carries just three values; the remaining columns, two for FIL and four for FOF, are
      // filled with zeros so that the column count in the header is true.
      const double v = c < 3 ? row[c] : 0.0;
      data += float64 ? ondrel::test::be_f64(v) : ondrel::test::be_f32(float(v));
    }
  }
  // Matrix data is padded to a multiple of 8 bytes. One float32 FIL row is 5 times 4 = 20 bytes
  // and gets 4 more; one float64 FOF row is 56 bytes and gets none. The outer remainder turns the
  // 8 that a full multiple would give into 0.
  data.append((8 - data.size() % 8) % 8, '\0');
  // The row and column counts describe the elements without the padding, so a reader has to work
  // out the padding from them.
  const std::string matrix = (fil ? "1RES" : "1FOF") + ondrel::test::be32(float64 ? 0x0008 : 0x0004) +
                             ondrel::test::be32(std::uint32_t(rows.size())) + ondrel::test::be32(columns) + data;
  return ondrel::test::file_header_bytes() + ondrel::test::frame_bytes(fil ? "1REB" : "1FOB", 0.0, 1, {matrix});
}

// GoogleTest makes a new fixture for each test, and with it a new directory, so the tests can use
// the same names, such as m.max and out.wav, without meeting one another's files.
class RenderCli : public ::testing::Test {
 protected:
  // One resonance at 440 Hz, a = 0.25, bw 3 Hz, as a max file (six exact
  // decimals) unless a test writes another.
  std::string model(const std::string& name = "m.max") {
    // The file is written anew at each call. A test that has put its own text into m.max must not
    // call this with the default name afterwards, or its model is replaced by the plain one.
    const std::string path = dir.file(name);
    ondrel::test::write_file(path, "0, 440.000000 0.250000 3.000000;\n");
    return path;
  }

  // Declared after model(), which may still use it, since member functions see the whole class.
  // Tests also list this directory to find files that a run should not have left.
  TempDir dir;
};

// The plain case, with the report checked word for word. The first crest lies near t = 1/1760 s,
// where 0.5 exp(-3 pi t) has fallen to about 0.4973; 20 log10 of that is the -6.07 dBFS of the
// report. That is below full scale, so the samples must match the formula with a gain of 1.
TEST_F(RenderCli, RendersOneResonanceToFloatPrecision) {
  const CliResult r = run_render({"-p", "zero", "-d", "1", "-r", "44100", model(), dir.file("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "rendered 1 resonance of the max model '" + dir.file("m.max") + "' to '" + dir.file("out.wav") +
                "': 1.000 s (44100 frames) at 44100 Hz, WAV 32-bit float\n"
                "peak -6.07 dBFS, not scaled\n");
  const Sound s = read_sound(dir.file("out.wav"));
  EXPECT_EQ(s.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.sample_rate, 44100);
  ASSERT_EQ(s.samples.size(), 44100u);
  expect_float_precision(s.samples, 440.0, 0.25, 3.0, 44100.0);
  // The listing also shows that no temporary file stays beside the finished sound.
  EXPECT_EQ(ondrel::test::directory_entries(dir.path().string()), (std::vector<std::string>{"m.max", "out.wav"}));
}

// A JSON model that carries phases starts each resonance at its own by
// default: sample n is 2 a r^n sin(w n + phase), as the fit described the
// sound. A resonance whose phase is null takes the seeded random phase
// --phase random would give it, with a note.
TEST_F(RenderCli, FittedPhasesAreTheDefaultForAModelThatCarriesThem) {
  ondrel::models::JsonModel m;
  // The recording's name is left out, but rate and length are given: 800 frames at 8000 Hz. The
  // run below has neither -r nor -d, so both must come from here, and no note about assumed values
  // may appear.
  m.sound = ondrel::models::JsonSound{std::nullopt, 8000.0, 800};
  m.resonances = {ondrel::models::json_resonance(440.0, 0.25, 3.0), ondrel::models::json_resonance(1250.0, 0.125, 8.0)};
  m.resonances[0].phase_rad = 1.0;
  m.resonances[1].phase_rad = -2.5;
  ondrel::test::write_file(dir.file("m.json"), ondrel::models::write_json_model(m));
  const CliResult r = run_render({dir.file("m.json"), dir.file("default.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Sound s = read_sound(dir.file("default.wav"));
  EXPECT_EQ(s.sample_rate, 8000);
  ASSERT_EQ(s.samples.size(), 800u);  // the model's own rate and length
  const long double pi = std::numbers::pi_v<long double>;
  // The first two frames show the starting phases most directly, the last one shows errors that
  // grow with time. The amplitudes add up to at most 0.5 + 0.25 = 0.75, so the sound stays under
  // full scale and is not scaled, and half a float step there is about 3e-8, inside the tolerance
  // of 1e-7.
  for (const std::size_t n : {0u, 1u, 17u, 799u}) {
    const long double t = (long double)n / 8000.0L;
    const long double want = 0.5L * std::exp(-pi * 3.0L * t) * std::sin(2.0L * pi * 440.0L * t + 1.0L) +
                             0.25L * std::exp(-pi * 8.0L * t) * std::sin(2.0L * pi * 1250.0L * t - 2.5L);
    EXPECT_NEAR(s.samples[n], double(want), 1e-7) << "frame " << n;
  }
  // Asking for the model's phases by name must give the very same floats as the default.
  ASSERT_EQ(run_render({"--phase", "model", dir.file("m.json"), dir.file("model.wav")}).status, 0);
  EXPECT_EQ(read_sound(dir.file("model.wav")).samples, s.samples);

  // The second phase missing: it is the one --phase random (seed 1) gives
  // the second resonance.
  m.resonances[1].phase_rad.reset();
  ondrel::test::write_file(dir.file("partial.json"), ondrel::models::write_json_model(m));
  const CliResult partial = run_render({"-q", dir.file("partial.json"), dir.file("partial.wav")});
  ASSERT_EQ(partial.status, 0) << partial.err;
  EXPECT_EQ(partial.err, "ondrel-render: note: 1 of the 2 resonances of '" + dir.file("partial.json") +
                             "' carry no phase; they start at seeded random phases (seed 1)\n");
  // With neither resonance carrying a phase the same command falls back to random phases
  // altogether, which gives the sound to subtract below. Resonance 1 then has the same phase in
  // both renderings and drops out of the difference.
  m.resonances[0].phase_rad.reset();
  ondrel::test::write_file(dir.file("none.json"), ondrel::models::write_json_model(m));
  ASSERT_EQ(run_render({"-q", dir.file("none.json"), dir.file("random.wav")}).status, 0);
  const std::vector<float> random = read_sound(dir.file("random.wav")).samples;
  const std::vector<float> mixed = read_sound(dir.file("partial.wav")).samples;
  // partial = resonance 0 at phase 1 + resonance 1 at its random phase;
  // random = both at their random phases: the difference is resonance 0's
  // change of phase alone.
  const std::vector<double> phases = ondrel::synthesis::starting_phases(ondrel::synthesis::PhaseMode::random, 1, 2);
  // The subtraction works because neither sound is scaled, the peak being at most 0.75. Both
  // operands have been rounded to float, hence twice the tolerance used above. The phase comes
  // from starting_phases with seed 1, the seed named in the program's note.
  for (const std::size_t n : {0u, 5u, 400u}) {
    const long double t = (long double)n / 8000.0L;
    const long double env = 0.5L * std::exp(-pi * 3.0L * t);
    const long double want = env * (std::sin(2.0L * pi * 440.0L * t + 1.0L) -
                                    std::sin(2.0L * pi * 440.0L * t + (long double)phases[0]));
    EXPECT_NEAR(double(mixed[n]) - double(random[n]), double(want), 2e-7) << "frame " << n;
  }
}

// --normalize never keeps the model's level, above full scale too (the
// float file holds it); clip, the default, scales it to -1 dBFS.
TEST_F(RenderCli, NormalizeNeverKeepsALoudModelsLevel) {
  // An amplitude of 2 swings to about 4, and the first crest is still near 3.98 after its small
  // decay, so a peak above 3.9 shows that the level was neither scaled nor clipped.
  ondrel::test::write_file(dir.file("m.max"), "0, 440 2 3;\n");
  const CliResult r = run_render({"-p", "zero", "-d", "0.1", "-r", "44100", "--normalize", "never", dir.file("m.max"),
                                  dir.file("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with(" dBFS, not scaled\n")) << r.out;
  const std::vector<float> samples = read_sound(dir.file("out.wav")).samples;
  EXPECT_GT(peak_of(samples), 3.9);
  expect_float_precision(samples, 440.0, 2.0, 3.0, 44100.0);
}

// A max model records neither rate nor length: -S takes them from the
// recording; without it a note says what was assumed.
TEST_F(RenderCli, TheRecordingGivesAMaxModelItsRateAndLength) {
  // 48000 / 4 * 2 floats in two channels are 12000 frames, a quarter of a second. The recording is
  // stereo so that a length counted in floats instead of frames would show up as 24000.
  ondrel::test::write_sound(dir.file("rec.wav"), std::vector<float>(48000 / 4 * 2, 0.0f), 48000, 2);
  const CliResult r = run_render({"-q", "-p", "zero", "-S", dir.file("rec.wav"), model(), dir.file("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Sound s = read_sound(dir.file("out.wav"));
  EXPECT_EQ(s.sample_rate, 48000);
  EXPECT_EQ(s.samples.size(), 12000u);
  expect_float_precision(s.samples, 440.0, 0.25, 3.0, 48000.0);

  // The same run without -S. The note appears although -q is given: -q silences the report on
  // standard output, not the notes on standard error.
  const CliResult assumed = run_render({"-q", "-p", "zero", model(), dir.file("assumed.wav")});
  ASSERT_EQ(assumed.status, 0) << assumed.err;
  EXPECT_EQ(assumed.err, "ondrel-render: note: '" + dir.file("m.max") +
                             "' records no sample rate or length; rendering at 44100 Hz, for 0.733 s (until the "
                             "slowest resonance has fallen 60 dB, at most 30 s); -S names the recording to take "
                             "them from\n");
  // The recording is an input: the rendering never replaces it.
  const std::string before = ondrel::test::read_file(dir.file("rec.wav"));
  // The output names the same file as -S. The contents are read before and compared after, since a
  // status alone would not show that the recording was left whole.
  const CliResult over = run_render({"-q", "-S", dir.file("rec.wav"), model(), dir.file("rec.wav")});
  EXPECT_EQ(over.status, int(Status::output_not_written));
  EXPECT_EQ(over.err, "ondrel-render: cannot write '" + dir.file("rec.wav") + "': it is the recording\n");
  EXPECT_EQ(ondrel::test::read_file(dir.file("rec.wav")), before);

  // A recording whose header claims a rate no companion reads times nothing.
  ondrel::test::write_sound(dir.file("odd.wav"), std::vector<float>(100, 0.0f), 800);
  // A recording that opens but has an unsuitable rate counts as unusable input, while the missing
  // one below counts as unreadable; the two have different statuses. Neither run may create x.wav,
  // which is checked once after both.
  const CliResult odd = run_render({"-S", dir.file("odd.wav"), model(), dir.file("x.wav")});
  EXPECT_EQ(odd.status, int(Status::input_unusable));
  EXPECT_EQ(odd.err, "ondrel-render: sound '" + dir.file("odd.wav") +
                         "' has a sample rate of 800 Hz; the companions read sounds of 1000 to 768000 Hz\n");
  const CliResult missing = run_render({"-S", dir.file("none.wav"), model(), dir.file("x.wav")});
  EXPECT_EQ(missing.status, int(Status::input_unreadable));
  EXPECT_EQ(missing.err, "ondrel-render: cannot open sound '" + dir.file("none.wav") + "': No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.wav")));
}

// The same two resonances go through three writers and must come back as the same sound, whatever
// the file kind. The report names the kind, which shows that the program recognised the contents.
TEST_F(RenderCli, EachInputKindRendersItsResonances) {
  const ondrel::ResonanceModel resonances{resonance(440.0f, 0.25, 3.0f), resonance(1250.0f, 0.125, 8.0f)};
  ondrel::test::write_fil(dir.file("m.FIL.sdif"), resonances);
  ondrel::test::write_fof(dir.file("m.FOF.sdif"), resonances);
  ondrel::test::write_max(dir.file("m.max"), resonances);
  const char* kinds[][2] = {{"m.FIL.sdif", "FIL SDIF"}, {"m.FOF.sdif", "FOF SDIF"}, {"m.max", "max"}};
  for (const auto& [name, kind] : kinds) {
    SCOPED_TRACE(name);
    // Here the long option takes its value after an equals sign, where most other tests give the
    // short form with a separate argument.
    const CliResult r = run_render({"-p", "zero", "--duration=0.5", dir.file(name), dir.file("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(std::string("rendered 2 resonances of the ") + kind + " model")) << r.out;
    const Sound s = read_sound(dir.file("out.wav"));
    ASSERT_EQ(s.samples.size(), 22050u);
    // The writers round the linear amplitude (to float, or to 6 decimals).
    for (std::size_t n = 0; n < s.samples.size(); n += 11) {
      // A rounding to 6 decimals can move an amplitude by 5e-7, which the factor 2 makes 1e-6 in
      // the sound; two resonances together give the 2e-6 allowed here.
      const double want = expected_sample(440.0, 0.25, 3.0, 44100.0, n) + expected_sample(1250.0, 0.125, 8.0, 44100.0, n);
      ASSERT_NEAR(s.samples[n], want, 2e-6) << n;
    }
  }
}

// The format follows the name's extension, in capitals too. The options stand after the two file
// names here, so the program must accept them in that place as well.
TEST_F(RenderCli, EachOutputFormatHoldsTheRendering) {
  struct Case {
    const char* name;
    int format;
    // 0 marks the float formats, which are held to the stricter relative check below.
    double tolerance;  // of the format's samples, besides the float rounding
  };
  // FLAC is written as 24-bit integers, whose step is 2^-23 of full scale; the sample may be off
  // by one such step however small it is, so an absolute tolerance takes the place of the relative
  // one.
  const Case cases[] = {{"out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
                        {"out.WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
                        {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0},
                        {"out.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0},
                        {"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, std::ldexp(1.0, -23)}};
  const std::string m = model();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = run_render({"-p", "zero", m, dir.file(c.name), "-d", "0.25", "-r", "48000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Sound s = read_sound(dir.file(c.name));
    EXPECT_EQ(s.format, c.format);
    EXPECT_EQ(s.sample_rate, 48000);
    ASSERT_EQ(s.samples.size(), 12000u);
    if (c.tolerance == 0.0) {
      expect_float_precision(s.samples, 440.0, 0.25, 3.0, 48000.0);
    } else {
      for (std::size_t n = 0; n < s.samples.size(); ++n)
        ASSERT_NEAR(s.samples[n], expected_sample(440.0, 0.25, 3.0, 48000.0, n), c.tolerance) << n;
    }
  }
}

// An SDIF model records the analysed sound's rate and length: by default
// the rendering has both, so that it lines up with the original; -r and -d
// still decide, and a max file, which records neither, keeps the defaults.
TEST_F(RenderCli, TheAnalysedSoundsRateAndLengthAreTheDefaults) {
  const std::string sdif = dir.file("m.FIL.sdif");
  // The last two arguments give the sound's length, 1.5 s, and its rate, 96000 Hz: 1.5 times 96000
  // is the 144000 frames of the first case.
  ondrel::test::write_fil(sdif, {resonance(440.0f, 0.25, 3.0f)}, 1.5f, 96000.0f);
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::size_t frames;
    std::string says;
  } cases[] = {
      {"FromTheModel", {}, 144000, ": 1.500 s (144000 frames) at 96000 Hz"},
      {"RateGiven", {"-r", "48000"}, 72000, ": 1.500 s (72000 frames) at 48000 Hz"},
      {"LengthGiven", {"-d", "0.5"}, 48000, ": 0.500 s (48000 frames) at 96000 Hz"},
  };
  // Giving one value must leave the other as the model records it. A rate of 48000 keeps the 1.5 s
  // and so halves the frames to 72000; a length of 0.5 s keeps 96000 Hz and gives 48000 frames.
  // Each case writes over the out.wav of the one before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.options;
    args.push_back(sdif);
    args.push_back(dir.file("out.wav"));
    const CliResult r = run_render(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    const auto sound = read_sound(dir.file("out.wav"));
    EXPECT_EQ(sound.samples.size(), c.frames);
  }
}

TEST_F(RenderCli, QuietWritesTheSoundAndSaysNothing) {
  // A max model records no rate or length, but with both -r and -d given nothing has to be
  // assumed, so even the note on standard error must be absent.
  const CliResult r = run_render({"-q", "-d", "0.1", "-r", "44100", model(), dir.file("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_sound(dir.file("out.wav")).samples.size(), 4410u);
}

TEST_F(RenderCli, TheDefaultDurationIsTheSixtyDecibelTime) {
  // Falling 60 dB means that exp(-3 pi t) reaches 1/1000, which gives t = 6.9078 / 9.4248 = 0.7329
  // s, the 0.733 s of the report. At 44100 Hz that holds 32322 whole frames.
  const CliResult r = run_render({model(), dir.file("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  // ln(1000) / (3 pi) s = 32321.6 frames at 44.1 kHz.
  EXPECT_EQ(read_sound(dir.file("out.wav")).samples.size(), 32322u);
  EXPECT_NE(r.out.find(": 0.733 s (32322 frames) at 44100 Hz"), std::string::npos) << r.out;
}

TEST_F(RenderCli, APeakThatWouldClipIsScaledToMinusOneDbfs) {
  // a = 1: the sinusoid starts with a peak of 2 (+6 dBFS).
  ondrel::test::write_file(dir.file("loud.max"), "0, 100.000000 1.000000 1.000000;\n");
  const CliResult r = run_render({"-p", "zero", "-d", "0.2", dir.file("loud.max"), dir.file("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first maximum of 2 exp(-pi t) sin(2 pi 100 t) lies near t = 2.5 ms.
  double unscaled_peak = 0.0;
  // The peak is searched over the 8820 frames of the rendering, not taken from the continuous
  // curve, because the program can measure only the samples. The crest at 2.5 ms is frame 110.25,
  // so it falls between two frames.
  for (std::size_t n = 0; n < 8820; ++n)
    unscaled_peak = std::max(unscaled_peak, std::abs(expected_sample(100.0, 1.0, 1.0, 44100.0, n)));
  // The constant is 10^(-1/20), which is -1 dBFS. With an unscaled peak of about 1.984 the gain is
  // about 0.449, or -6.95 dB.
  const double gain = 0.8912509381337456 / unscaled_peak;
  const Sound s = read_sound(dir.file("out.wav"));
  EXPECT_NEAR(peak_of(s.samples), 0.8912509381337456, 1e-7);
  expect_float_precision(s.samples, 100.0, 1.0, 1.0, 44100.0, gain);
  char expected[200];
  // The line is built from the peak and gain computed here, so the test also ties the reported
  // figures to the scaling found in the samples.
  std::snprintf(expected, sizeof expected, "peak +%.2f dBFS, scaled by %.6f (%.2f dB) to -1.00 dBFS\n",
                20.0 * std::log10(unscaled_peak), gain, 20.0 * std::log10(gain));
  EXPECT_TRUE(r.out.ends_with(expected)) << r.out;
}

TEST_F(RenderCli, NormalizeAlwaysRaisesAQuietRenderingToMinusOneDbfs) {
  // The model peaks near 0.497, below full scale. The default rule leaves it as it is, so clip.wav
  // can serve as the reference for the raised sound.
  const std::string m = model();
  const CliResult quiet = run_render({"-p", "zero", "-d", "0.2", m, dir.file("clip.wav")});
  ASSERT_EQ(quiet.status, 0);
  EXPECT_TRUE(quiet.out.ends_with("not scaled\n")) << quiet.out;
  const CliResult loud = run_render({"-p", "zero", "-d", "0.2", "--normalize", "always", m, dir.file("always.wav")});
  ASSERT_EQ(loud.status, 0) << loud.err;
  const std::vector<float> a = read_sound(dir.file("clip.wav")).samples;
  const std::vector<float> b = read_sound(dir.file("always.wav")).samples;
  EXPECT_NEAR(peak_of(b), 0.8912509381337456, 1e-7);
  // The gain is about 0.891 / 0.497 = 1.79. It is taken from samples already rounded to float, and
  // both files carry that rounding, hence an absolute tolerance of 2e-7 instead of the half step
  // used elsewhere.
  const double gain = 0.8912509381337456 / peak_of(a);
  for (std::size_t n = 0; n < a.size(); ++n) ASSERT_NEAR(b[n], gain * a[n], 2e-7) << n;
  EXPECT_NE(loud.out.find("dB) to -1.00 dBFS\n"), std::string::npos) << loud.out;
}

// Large but renderable values: an amplitude of 1e30, a bandwidth of 1 MHz
// (the resonance falls by e^-71 per frame at 44.1 kHz), a frequency just
// below Nyquist; as max text, float32 FIL and float64 FOF. The sound is the
// formula scaled to -1 dBFS.
TEST_F(RenderCli, LegitimateExtremeValuesRenderFinite) {
  // The same rows are written out again as max text below, so a change to a value here has to be
  // made in both places.
  const std::vector<std::array<double, 3>> rows{{440.0, 1e30, 3.0}, {22049.99, 1e28, 1.0}, {1000.0, 1e30, 1e6}};
  ondrel::test::write_file(dir.file("m.max"), "0, 440 1e30 3;\n1, 22049.99 1e28 1;\n2, 1000 1e30 1000000;\n");
  ondrel::test::write_file(dir.file("m.FIL.sdif"), sdif_model(Sdif::fil, false, rows));
  ondrel::test::write_file(dir.file("m.FOF.sdif"), sdif_model(Sdif::fof, true, rows));
  for (const char* name : {"m.max", "m.FIL.sdif", "m.FOF.sdif"}) {
    SCOPED_TRACE(name);
    // The FIL file holds float32, and the expected sound must start from what was stored: 22049.99
    // becomes 22049.990234375 there. The max text and the float64 FOF keep the double.
    const bool float32 = std::string(name) == "m.FIL.sdif";
    const CliResult r = run_render({"-p", "zero", "-d", "0.2", "-r", "44100", dir.file(name), dir.file("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<float> samples = read_sound(dir.file("out.wav")).samples;
    ASSERT_EQ(samples.size(), 8820u);
    std::vector<double> want(samples.size(), 0.0);
    for (const auto& row : rows) {
      const auto stored = [&](double v) { return float32 ? double(float(v)) : v; };
      for (std::size_t n = 0; n < want.size(); ++n)
        want[n] += expected_sample(stored(row[0]), stored(row[1]), stored(row[2]), 44100.0, n);
    }
    double unscaled_peak = 0.0;
    for (const double w : want) unscaled_peak = std::max(unscaled_peak, std::abs(w));
    // The gain is computed from the expected sum, near 1e30, and must bring it down to -1 dBFS.
    // The program has to find the peak in double, as a sum this large is scaled before it can be
    // written as an ordinary sound.
    const double gain = 0.8912509381337456 / unscaled_peak;
    for (std::size_t n = 0; n < samples.size(); ++n) {
      ASSERT_TRUE(std::isfinite(samples[n])) << n;
      ASSERT_NEAR(samples[n], gain * want[n], std::ldexp(std::abs(gain * want[n]), -24) + 1e-9) << n;
    }
    EXPECT_NEAR(peak_of(samples), 0.8912509381337456, 1e-7);
  }
}

// Two float64 amplitudes whose sum, 8.9e307, lies just inside the bound:
// the unscaled peak is about 1.78e308, the gain to -1 dBFS about 5e-309 (a
// subnormal, still exact to 50 bits), and the sound is a clean sinusoid.
TEST_F(RenderCli, AmplitudesSummingJustInsideTheBoundRenderToMinusOneDbfs) {
  // Both resonances have the same frequency, no bandwidth and phase zero, so they add up in step
  // to one sinusoid of amplitude 8.9e307 that does not decay. Twice that is 1.78e308, just below
  // the largest double of about 1.797e308.
  ondrel::test::write_file(dir.file("m.sdif"), sdif_model(Sdif::fil, true, {{1000.0, 4e307, 0.0}, {1000.0, 4.9e307, 0.0}}));
  const CliResult r = run_render({"-p", "zero", "-d", "0.1", dir.file("m.sdif"), dir.file("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<float> samples = read_sound(dir.file("out.wav")).samples;
  ASSERT_EQ(samples.size(), 4410u);
  double unscaled_peak = 0.0;
  for (std::size_t n = 0; n < samples.size(); ++n)
    unscaled_peak = std::max(unscaled_peak, std::abs(expected_sample(1000.0, 4e307 + 4.9e307, 0.0, 44100.0, n)));
  // The product of a gain near 5e-309 and samples near 1.78e308 is of ordinary size, so the usual
  // half-step tolerance still applies.
  expect_float_precision(samples, 1000.0, 4e307 + 4.9e307, 0.0, 44100.0, 0.8912509381337456 / unscaled_peak);
  EXPECT_NEAR(peak_of(samples), 0.8912509381337456, 1e-7);
}

// A bandwidth of 1.0343e7 Hz falls by e^-736.8 (1e-320) in one frame: the
// whole rendering peaks at a subnormal 3e-321, which no finite gain lifts
// to -1 dBFS. Asked to normalise always, it is left unscaled (all zeros in
// float) instead of being multiplied by infinity.
TEST_F(RenderCli, NormalizeAlwaysLeavesAPeakNoFiniteGainCanLiftUnscaled) {
  ondrel::test::write_file(dir.file("m.max"), "0, 1000 1 10343000;\n");
  const CliResult r = run_render({"-p", "zero", "-d", "0.1", "--normalize", "always", dir.file("m.max"), dir.file("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with(" dBFS, not scaled\n")) << r.out;
  // Only the leading digits are compared; the full figure is near -6410 dBFS.
  EXPECT_NE(r.out.find("peak -641"), std::string::npos) << r.out;  // 20 log10(3e-321)
  for (const float x : read_sound(dir.file("out.wav")).samples) ASSERT_EQ(x, 0.0f);
}

TEST_F(RenderCli, RandomPhasesAreReproducibleBySeed) {
  const ondrel::ResonanceModel resonances{resonance(300.0f, 0.2, 2.0f), resonance(700.0f, 0.2, 2.0f),
                                          resonance(1100.0f, 0.2, 2.0f)};
  ondrel::test::write_max(dir.file("m.max"), resonances);
  // Returns the bytes of the whole file, so equal strings mean equal sounds and equal headers. It
  // uses EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
  // function that returns a string.
  const auto render = [&](const std::vector<std::string>& extra, const std::string& out) {
    std::vector<std::string> args{"-d", "0.1", dir.file("m.max"), dir.file(out)};
    args.insert(args.end(), extra.begin(), extra.end());
    const CliResult r = run_render(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return ondrel::test::read_file(dir.file(out));
  };
  const std::string zero = render({"--phase", "zero"}, "zero.wav");
  // Seed 7 is rendered twice, through the long and the short options, and must give the same
  // bytes; seed 8 and phase zero must give others.
  const std::string seven = render({"--phase", "random", "--seed", "7"}, "seven.wav");
  EXPECT_EQ(seven, render({"-p", "random", "-s", "7"}, "seven-again.wav"));
  EXPECT_NE(seven, render({"--phase", "random", "--seed", "8"}, "eight.wav"));
  EXPECT_NE(seven, zero);
  // Random is the default, and without a seed the seed is 1.
  EXPECT_EQ(render({}, "default.wav"), render({"--phase=random", "--seed=1"}, "one.wav"));
  // Random phases start the rendering away from zero.
  EXPECT_EQ(read_sound(dir.file("zero.wav")).samples[0], 0.0f);
  EXPECT_NE(read_sound(dir.file("seven.wav")).samples[0], 0.0f);
}

TEST_F(RenderCli, ResonancesAtOrAboveNyquistAreSkippedWithANote) {
  // The second resonance lies exactly on the Nyquist frequency of 44100 Hz and is skipped with the
  // third. The remaining one must sound as if it had been alone in the model, so its samples are
  // held to the plain formula.
  ondrel::test::write_file(dir.file("m.max"),
                           "0, 440.000000 0.250000 3.000000;\n1, 22050.000000 0.5 1.0;\n2, 30000.000000 0.5 1.0;\n");
  const CliResult r = run_render({"-p", "zero", "-d", "0.5", "-r", "44100", dir.file("m.max"), dir.file("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "ondrel-render: note: skipped 2 resonances at or above the Nyquist frequency (22050 Hz)\n");
  EXPECT_TRUE(r.out.starts_with("rendered 1 resonance of the max model")) << r.out;
  expect_float_precision(read_sound(dir.file("out.wav")).samples, 440.0, 0.25, 3.0, 44100.0);

  // One hertz more moves the Nyquist frequency to 22050.5 Hz. The resonance at 22050 Hz now lies
  // below it and is kept, so just one is skipped, and the note has to use the singular.
  const CliResult odd = run_render({"-p", "zero", "-r", "44101", "-d", "0.1", dir.file("m.max"), dir.file("out.wav")});
  EXPECT_EQ(odd.err, "ondrel-render: note: skipped 1 resonance at or above the Nyquist frequency (22050.5 Hz)\n");
}

TEST_F(RenderCli, AnExistingOutputIsReplacedOnlyOnSuccess) {
  ondrel::test::write_file(dir.file("out.wav"), "old");
  ondrel::test::write_file(dir.file("bad.max"), "0, 1.0\n");
  // The model is refused while a file of the output's name already exists; its old contents must
  // still be there. The next run, with a good model, must replace the same file.
  EXPECT_EQ(run_render({dir.file("bad.max"), dir.file("out.wav")}).status, ondrel::cli::code(Status::input_unusable));
  EXPECT_EQ(ondrel::test::read_file(dir.file("out.wav")), "old");
  EXPECT_EQ(run_render({"-d", "0.1", model(), dir.file("out.wav")}).status, 0);
  EXPECT_EQ(read_sound(dir.file("out.wav")).samples.size(), 4410u);
  // After one failed and one successful run the directory holds just the two models and the sound,
  // without a temporary file.
  EXPECT_EQ(ondrel::test::directory_entries(dir.path().string()),
            (std::vector<std::string>{"bad.max", "m.max", "out.wav"}));
}

// Bad input and output: one line on standard error, its status, and no file
// left behind (neither the output nor the temporary).
struct BadRun {
  const char* name;
  // A plain function pointer, so the preparing functions below are free functions without state.
  // It runs before the directory is listed, and what it writes therefore counts as already there.
  void (*prepare)(const TempDir& dir);  // writes in.* as the case needs
  std::vector<std::string> args;          // "@" stands for the test directory
  int status;
  // Holds neither the program's name in front nor the line end; the test adds both.
  std::string message;  // "@" as above
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of BadRun.
// Without it a case would be printed as its raw bytes.
void PrintTo(const BadRun& c, std::ostream* os) { *os << c.name; }

// Goes through the text once, character by character, so an '@' in the directory's own path is not
// replaced again. A case cannot contain an '@' that is meant literally.
std::string expand(const std::string& text, const TempDir& dir) {
  std::string result;
  for (const char c : text) result += c == '@' ? dir.path().string() : std::string(1, c);
  return result;
}

void no_file(const TempDir&) {}
void sound_file(const TempDir& dir) {
  ondrel::test::write_sound(dir.file("in.wav"), ondrel::test::decaying_modes({{440.0, 0.5, 3.0}}, 44100.0, 441), 44100);
}
// Writes a good file and keeps its first half. The result breaks off inside the file, so the
// message depends on the exact place; a test of its own uses it and compares just the beginning of
// the message.
void truncated_fil(const TempDir& dir) {
  ondrel::test::write_fil(dir.file("in.sdif"), {resonance(440.0f, 0.25, 3.0f), resonance(880.0f, 0.1, 3.0f)});
  const std::string bytes = ondrel::test::read_file(dir.file("in.sdif"));
  ondrel::test::write_file(dir.file("in.sdif"), bytes.substr(0, bytes.size() / 2));
}
void noise_only_sdif(const TempDir& dir) {
  // A file header, then one 1NOI frame of one 1DIS matrix [0, 10]: written
  // byte by byte, big-endian, 8-byte aligned.
  std::string b = std::string("SDIF", 4) + std::string("\0\0\0\x08\0\0\0\x03\0\0\0\x01", 12);
  // The lengths are given explicitly because the literals contain zero bytes, at the first of
  // which a plain conversion to std::string would stop. The size of 40 counts what follows it: 8
  // for the time, 8 for stream and matrix count, 16 for the matrix header and 8 for the two
  // floats.
  b += std::string("1NOI", 4) + std::string("\0\0\0\x28", 4) + std::string(8, '\0') +  // size 40, time 0
       std::string("\0\0\0\x02\0\0\0\x01", 8);                                         // stream 2, 1 matrix
  b += std::string("1DIS", 4) + std::string("\0\0\x00\x04\0\0\0\x01\0\0\0\x02", 12) +  // float32, 1 x 2
       std::string("\0\0\0\0\x41\x20\0\0", 8);                                         // 0.0f, 10.0f
  ondrel::test::write_file(dir.file("in.sdif"), b);
}
// The message expected for this file places the data at byte 56: 16 bytes of file header, 24 of
// frame header and 16 of matrix header stand before it. A reader that multiplied in 64 bits would
// find the claimed size in agreement with the file.
void lying_fil(const TempDir& dir) {
  // A 1REB frame of one float64 1RES matrix that claims 1263665316 x
  // 1824726041 elements: times 8 bytes that is 2^64 + 32, which a 64-bit
  // product wraps to the 32 bytes that follow.
  const std::string matrix = "1RES" + ondrel::test::be32(0x0008) + ondrel::test::be32(1263665316u) +
                             ondrel::test::be32(1824726041u) + std::string(32, '\0');
  ondrel::test::write_file(dir.file("in.sdif"), ondrel::test::file_header_bytes() +
                                                    ondrel::test::frame_bytes("1REB", 0.0, 1, {matrix}));
}
// Values that are finite but whose synthesis is not: 1e308 doubled, a sum
// of 6e307 and 6e307, pi times 6e307 Hz.
void huge_amplitude_max(const TempDir& dir) { ondrel::test::write_file(dir.file("in.max"), "0, 440 1e308 3;\n"); }
// The limit is on the magnitude, so a large negative amplitude is refused too. The first resonance
// is good, which makes the message name index 1.
void huge_negative_amplitude_max(const TempDir& dir) {
  ondrel::test::write_file(dir.file("in.max"), "0, 440 0.25 3;\n1, 660 -1e308 3;\n");
}
// Either amplitude alone is under the limit of about 8.99e307; their sum of 1.2e308 is not. The
// refusal names the resonance at which the running sum passes the limit.
void huge_amplitude_sum_max(const TempDir& dir) {
  ondrel::test::write_file(dir.file("in.max"), "0, 440 6e307 3;\n1, 880 6e307 3;\n");
}
// The decay needs pi times the bandwidth, and pi times 6e307 is about 1.88e308, beyond the largest
// double. The limit in the message, about 5.72e307, is that largest double divided by pi.
void huge_bandwidth_max(const TempDir& dir) { ondrel::test::write_file(dir.file("in.max"), "0, 440 0.5 6e307;\n"); }
void huge_amplitude_fil64(const TempDir& dir) {
  ondrel::test::write_file(dir.file("in.sdif"), sdif_model(Sdif::fil, true, {{440.0, 0.25, 3.0}, {880.0, 1e308, 3.0}}));
}
void huge_amplitude_sum_fil64(const TempDir& dir) {
  ondrel::test::write_file(dir.file("in.sdif"),
                           sdif_model(Sdif::fil, true, {{440.0, 6e307, 3.0}, {880.0, 6e307, 3.0}}));
}
void huge_bandwidth_fof64(const TempDir& dir) {
  // The first resonance lies above Nyquist and is left out, so the second
  // one is refused, under its own index.
  ondrel::test::write_file(dir.file("in.sdif"),
                           sdif_model(Sdif::fof, true, {{30000.0, 1e308, 1e308}, {440.0, 0.5, 6e307}}));
}
void huge_amplitude_fof64(const TempDir& dir) {
  ondrel::test::write_file(dir.file("in.sdif"), sdif_model(Sdif::fof, true, {{440.0, -1e308, 3.0}}));
}
// float32 holds at most 3.4e38, which no sum of a model file's resonances
// can lift beyond a double; what it can hold beyond that is infinity.
void infinite_amplitude_fil32(const TempDir& dir) {
  ondrel::test::write_file(dir.file("in.sdif"), sdif_model(Sdif::fil, false, {{440.0, INFINITY, 3.0}}));
}
void infinite_bandwidth_fof32(const TempDir& dir) {
  ondrel::test::write_file(dir.file("in.sdif"),
                           sdif_model(Sdif::fof, false, {{440.0, 0.5, 3.0}, {880.0, 0.5, INFINITY}}));
}
void empty_fil(const TempDir& dir) { ondrel::test::write_fil(dir.file("in.sdif"), {}); }
void empty_max(const TempDir& dir) { ondrel::test::write_max(dir.file("in.max"), {}); }
// The second line lacks its bandwidth. The good first line shows that the message counts lines and
// does not just name the first.
void malformed_max(const TempDir& dir) {
  ondrel::test::write_file(dir.file("in.max"), "0, 440.000000 0.250000 3.000000;\n1, 880.000000 0.250000;\n");
}
void high_max(const TempDir& dir) { ondrel::test::write_file(dir.file("in.max"), "0, 30000.000000 0.25 3.0;\n"); }
void good_max(const TempDir& dir) { ondrel::test::write_file(dir.file("in.max"), "0, 440.000000 0.25 3.0;\n"); }
// The format is told from the output's name, so a model that is also to be the output must have a
// sound's extension. With a name such as in.max the command line would be refused first.
void max_named_as_sound(const TempDir& dir) { ondrel::test::write_file(dir.file("in.wav"), "0, 440.000000 0.25 3.0;\n"); }
void good_max_and_directory(const TempDir& dir) {
  good_max(dir);
  std::filesystem::create_directory(dir.path() / "out.wav");
}

class RenderCliFails : public ::testing::TestWithParam<BadRun> {};

TEST_P(RenderCliFails, WithItsStatusAndMessageAndNoFile) {
  const BadRun& c = GetParam();
  TempDir dir;
  c.prepare(dir);
  // Listed after the preparation and compared after the run, so a case fails both when a file has
  // been added and when an input has gone.
  const std::vector<std::string> before = ondrel::test::directory_entries(dir.path().string());
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(expand(a, dir));
  const CliResult r = run_render(args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, "");
  // The whole of standard error is compared, which also shows that no note or second line comes
  // with the message.
  EXPECT_EQ(r.err, "ondrel-render: " + expand(c.message, dir) + "\n");
  EXPECT_EQ(ondrel::test::directory_entries(dir.path().string()), before);
}

// The table stores statuses as int, so the enum's values are converted once here. RenderBinary
// below checks the numbers a shell sees for the same outcomes: 2, 3 and 4.
const int unreadable = int(Status::input_unreadable);
const int invalid = int(Status::input_unusable);
const int output = int(Status::output_not_written);

// The last argument makes each case's name part of the test's name, so the names must differ from
// one another and hold nothing but letters, digits and underscores. A new case needs a preparing
// function above, its arguments in the program's order and the full message.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderCliFails,
    ::testing::Values(
        BadRun{"MissingModel", no_file, {"@/in.max", "@/out.wav"}, unreadable,
               "cannot read '@/in.max': No such file or directory"},
        BadRun{"ModelIsADirectory", no_file, {"@", "@/out.wav"}, unreadable, "cannot read '@': it is a directory"},
        BadRun{"NotAModel", sound_file, {"@/in.wav", "@/out.wav"}, invalid,
               "'@/in.wav' is not a model (neither SDIF nor max text)"},
        BadRun{"NoModelFrame", noise_only_sdif, {"@/in.sdif", "@/out.wav"}, invalid,
               "'@/in.sdif' holds no model (no 1REB frame with a 1RES matrix, no 1FOB frame with a 1FOF matrix)"},
        BadRun{"LyingSdifMatrixHeader", lying_fil, {"@/in.sdif", "@/out.wav"}, invalid,
               "'@/in.sdif' is not a valid SDIF file: matrix '1RES' of 1263665316 x 1824726041 float64 elements "
               "runs past the end of its frame, which has 32 bytes left at byte 56"},
        BadRun{"EmptySdifModel", empty_fil, {"@/in.sdif", "@/out.wav"}, invalid,
               "'@/in.sdif' holds an empty model (no resonance)"},
        BadRun{"EmptyMaxModel", empty_max, {"@/in.max", "@/out.wav"}, invalid,
               "'@/in.max' holds an empty model (no resonance)"},
        BadRun{"MalformedMaxLine", malformed_max, {"@/in.max", "@/out.flac"}, invalid,
               "'@/in.max' line 2: not a max model line (expected 'index, frequency amplitude bandwidth;')"},
        BadRun{"NothingBelowNyquist", high_max, {"@/in.max", "@/out.wav"}, invalid,
               "'@/in.max': every resonance lies at or above the Nyquist frequency (22050 Hz); nothing to render"},
        BadRun{"AmplitudeBeyondADouble", huge_amplitude_max, {"@/in.max", "@/out.wav"}, invalid,
               "'@/in.max': resonance 0 has an amplitude of 1e+308, too large to render (at most 8.988457102242721e+307 in "
               "magnitude)"},
        BadRun{"NegativeAmplitudeBeyondADouble", huge_negative_amplitude_max, {"@/in.max", "@/out.wav"}, invalid,
               "'@/in.max': resonance 1 has an amplitude of -1e+308, too large to render (at most 8.988457102242721e+307 in "
               "magnitude)"},
        BadRun{"AmplitudeSumBeyondADouble", huge_amplitude_sum_max, {"@/in.max", "@/out.wav"}, invalid,
               "'@/in.max': resonance 1 has an amplitude of 6e+307 that brings the sum of the amplitudes to 1.2e+308, "
               "too large to render (at most 8.988457102242721e+307)"},
        BadRun{"BandwidthBeyondADouble", huge_bandwidth_max, {"@/in.max", "@/out.wav"}, invalid,
               "'@/in.max': resonance 0 has a bandwidth of 6e+307 Hz, too large to render (at most 5.722234971514056e+307 Hz)"},
        BadRun{"Float64FilAmplitude", huge_amplitude_fil64, {"@/in.sdif", "@/out.wav"}, invalid,
               "'@/in.sdif': resonance 1 has an amplitude of 1e+308, too large to render (at most 8.988457102242721e+307 in "
               "magnitude)"},
        BadRun{"Float64FilAmplitudeSum", huge_amplitude_sum_fil64, {"@/in.sdif", "@/out.aiff"}, invalid,
               "'@/in.sdif': resonance 1 has an amplitude of 6e+307 that brings the sum of the amplitudes to "
               "1.2e+308, too large to render (at most 8.988457102242721e+307)"},
        BadRun{"Float64FofBandwidth", huge_bandwidth_fof64, {"@/in.sdif", "@/out.flac"}, invalid,
               "'@/in.sdif': resonance 1 has a bandwidth of 6e+307 Hz, too large to render (at most 5.722234971514056e+307 Hz)"},
        BadRun{"Float64FofAmplitude", huge_amplitude_fof64, {"@/in.sdif", "@/out.wav"}, invalid,
               "'@/in.sdif': resonance 0 has an amplitude of -1e+308, too large to render (at most 8.988457102242721e+307 in "
               "magnitude)"},
        BadRun{"Float32FilInfiniteAmplitude", infinite_amplitude_fil32, {"@/in.sdif", "@/out.wav"}, invalid,
               "'@/in.sdif': resonance 0 has a value that is not finite"},
        BadRun{"Float32FofInfiniteBandwidth", infinite_bandwidth_fof32, {"@/in.sdif", "@/out.wav"}, invalid,
               "'@/in.sdif': resonance 1 has a value that is not finite"},
        BadRun{"OutputInMissingDirectory", good_max, {"@/in.max", "@/no/out.wav"}, output,
               "cannot write '@/no/out.wav': No such file or directory"},
        BadRun{"OutputIsADirectory", good_max_and_directory, {"@/in.max", "@/out.wav"}, output,
               "cannot write '@/out.wav': it is a directory"},
        BadRun{"OutputIsTheModel", max_named_as_sound, {"@/in.wav", "@/in.wav"}, output,
               "cannot write '@/in.wav': it is the model file"}),
    [](const auto& info) { return std::string(info.param.name); });

// The place where the file breaks off shapes the end of the message, so just its beginning is
// compared; the count of line ends then makes sure that it is still a single line.
TEST(RenderCliTruncated, ATruncatedSdifFileIsRefusedAndLeavesNoFile) {
  TempDir dir;
  truncated_fil(dir);
  const CliResult r = run_render({dir.file("in.sdif"), dir.file("out.aiff")});
  EXPECT_EQ(r.status, invalid);
  EXPECT_TRUE(r.err.starts_with("ondrel-render: '" + dir.file("in.sdif") + "' is not a valid SDIF file: ")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  EXPECT_EQ(ondrel::test::directory_entries(dir.path().string()), std::vector<std::string>{"in.sdif"});
}

TEST(RenderCliUsage, HelpGoesToStandardOutputWithStatusZero) {
  for (const char* option : {"-h", "--help", "--he"}) {
    // A model name alone would be refused for want of an output, so help must win over that check.
    // "--he" shows that a long option may be shortened.
    const CliResult r = run_render({"m.max", option});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("Usage: ondrel-render [options] <model> <output>\n")) << r.out;
    EXPECT_NE(r.out.find("--normalize MODE"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
}

TEST(RenderCliUsage, BadCommandLinesAreRefusedBeforeAnyFileIsTouched) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // None of the tests creates m.max for these runs, yet the status is 1 and not that of an
  // unreadable file, so the command line is judged before the model is opened. The ranges are
  // tried just outside their ends, such as 999 and 768001 Hz or 4294967296, one more than a 32-bit
  // seed can hold. A value like -1 after -d is taken as its value, not as an option, and a short
  // option is reported under its long name.
  const Case cases[] = {
      {{}, "expected a model file and an output file"},
      {{"m.max"}, "expected a model file and an output file"},
      {{"a", "b.wav", "c.wav"}, "expected a model file and an output file"},
      {{"m.max", "out.mp3"}, "cannot tell the output format of 'out.mp3' (use .wav, .aiff, .aif or .flac)"},
      {{"m.max", "out"}, "cannot tell the output format of 'out' (use .wav, .aiff, .aif or .flac)"},
      {{"-x", "m.max", "o.wav"}, "unknown option '-x'"},
      {{"--rates=8000", "m.max", "o.wav"}, "unknown option '--rates'"},
      {{"--help=1", "m.max", "o.wav"}, "option '--help' takes no value"},
      {{"m.max", "o.wav", "-d"}, "option '-d' needs a value"},
      {{"-d", "0", "m.max", "o.wav"}, "invalid value '0' for option --duration (seconds, more than 0 and at most 3600)"},
      {{"-d", "-1", "m.max", "o.wav"}, "invalid value '-1' for option --duration (seconds, more than 0 and at most 3600)"},
      {{"-d", "3600.5", "m.max", "o.wav"},
       "invalid value '3600.5' for option --duration (seconds, more than 0 and at most 3600)"},
      {{"-d", "nan", "m.max", "o.wav"}, "invalid value 'nan' for option --duration (seconds, more than 0 and at most 3600)"},
      {{"--duration=2s", "m.max", "o.wav"},
       "invalid value '2s' for option --duration (seconds, more than 0 and at most 3600)"},
      {{"-r", "999", "m.max", "o.wav"}, "invalid value '999' for option --rate (an integer from 1000 to 768000 Hz)"},
      {{"-r", "44100.0", "m.max", "o.wav"},
       "invalid value '44100.0' for option --rate (an integer from 1000 to 768000 Hz)"},
      {{"-r", "768001", "m.max", "o.wav"}, "invalid value '768001' for option --rate (an integer from 1000 to 768000 Hz)"},
      {{"-p", "Random", "m.max", "o.wav"}, "invalid value 'Random' for option --phase (model, random or zero)"},
      {{"-p", "zero", "-s", "3", "m.max", "o.wav"}, "--seed needs --phase random or model"},
      {{"-p", "random", "-s", "-1", "m.max", "o.wav"},
       "invalid value '-1' for option --seed (an integer from 0 to 4294967295)"},
      {{"-p", "random", "-s", "4294967296", "m.max", "o.wav"},
       "invalid value '4294967296' for option --seed (an integer from 0 to 4294967295)"},
      {{"--normalize", "sometimes", "m.max", "o.wav"}, "invalid value 'sometimes' for option --normalize (clip, always or never)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const CliResult r = run_render(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ondrel-render: " + c.message + "\nTry 'ondrel-render --help' for more information.\n");
  }
}

TEST(RenderCliUsage, DoubleDashEndsTheOptions) {
  TempDir dir;
  ondrel::test::write_file(dir.file("-m.max"), "0, 440.000000 0.25 3.0;\n");
  // The names must begin with a dash to test this, and a full path begins with a slash; hence the
  // move into the directory. The working directory belongs to the whole process, so it is put back
  // right after the run, before a check can end the test and before the directory is removed.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const CliResult r = run_render({"-d", "0.1", "--", "-m.max", "-o.wav"});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "-o.wav"));
}

// The program itself: statuses as the shell sees them.
int run_binary(const std::string& arguments) {
  // The arguments pass through the shell, so a caller has to quote paths itself. Both streams are
  // discarded, as just the status is of interest here.
  const std::string command = std::string(ONDREL_BINARY_DIR "/render/ondrel-render ") + arguments + " >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  // The raw value of std::system packs the way of ending together with the status, so it is
  // unpacked first. -1 stands for a command that did not exit normally and equals none of the
  // expected statuses.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(RenderBinary, EndsWithTheStatusOfEachOutcome) {
  TempDir dir;
  ondrel::test::write_file(dir.file("m.max"), "0, 440.000000 0.25 3.0;\n");
  ondrel::test::write_file(dir.file("bad.max"), "junk\n");
  // The quotes protect a directory name with spaces; the shell joins the quoted part with the
  // /m.max that follows. A single quote inside the path itself would end the quoting early.
  const std::string d = "'" + dir.path().string() + "'";
  EXPECT_EQ(run_binary("-d 0.1 " + d + "/m.max " + d + "/out.flac"), 0);
  EXPECT_EQ(read_sound(dir.file("out.flac")).samples.size(), 4410u);
  // One run for each status: 0 for help, 1 for a bad command line, 2 for a model that cannot be
  // read, 3 for one that cannot be used and 4 for an output that cannot be written.
  EXPECT_EQ(run_binary("-h"), 0);
  EXPECT_EQ(run_binary("-x"), 1);
  EXPECT_EQ(run_binary(d + "/missing.max " + d + "/x.wav"), 2);
  EXPECT_EQ(run_binary(d + "/bad.max " + d + "/x.wav"), 3);
  EXPECT_EQ(run_binary(d + "/m.max " + d + "/none/x.wav"), 4);
}


// An interrupted rendering: the signal ends the program as it would, and
// the hidden temporary file it was writing goes with it.
TEST(RenderBinary, InterruptedRenderingLeavesNoTemporaryFile) {
  TempDir dir;
  // A bandwidth of 0 means that the resonance does not decay, so it sounds through the whole hour
  // asked for.
  ondrel::test::write_file(dir.file("m.max"), "0, 440.000000 0.25 0.0;\n");
  const std::string program = ONDREL_BINARY_DIR "/render/ondrel-render";
  const std::string model = dir.file("m.max");
  const std::string output = dir.file("long.wav");
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    // An hour at 768 kHz: far longer than the test waits.
    std::vector<std::string> args{program, "-d", "3600", "-r", "768000", model, output};
    // The pointers lead into the strings of args, which must therefore stay alive and unchanged
    // until the process has been started. posix_spawn finds the end of the list by the null
    // pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child gets /dev/null as its standard output and error, so that its report does not mix
    // with the test's own output. The actions are carried out in the child and can be destroyed
    // once it has been started.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Wait for the temporary file to exist (the rendering has begun).
    bool started = false;
    // Waits at most 2000 times 5 ms, about 10 s. A signal sent before the temporary file exists
    // could end the program with nothing to clean up, and the test would pass without having
    // tested anything.
    for (int tries = 0; tries < 2000 && !started; ++tries) {
      for (const std::string& name : ondrel::test::directory_entries(dir.path().string())) {
        // rfind with position 0 tests for a prefix. The name starts with a dot and goes on after
        // the output's name, so the hidden file is told apart from long.wav itself.
        started = started || name.rfind(".long.wav.", 0) == 0;
      }
      if (!started) usleep(5000);
    }
    // EXPECT and not ASSERT: even when the file has not appeared, the test must go on to stop the
    // child and wait for it, or an hour's rendering would run on.
    EXPECT_TRUE(started);
    kill(pid, signal_number);
    int wstatus = 0;
    // The directory may be listed only after this: once the child has been waited for, it can
    // neither write nor remove files any more.
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    // The program must end by the signal itself, not by an exit with some status, so that a
    // calling shell can tell that it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == signal_number);
    EXPECT_EQ(ondrel::test::directory_entries(dir.path().string()), std::vector<std::string>{"m.max"});
  }
}

TEST(RenderBinary, AModelWhoseSynthesisWouldOverflowEndsWithStatusThree) {
  TempDir dir;
  // The values are finite and the first resonance is good, but twice 1e308 is more than a double
  // holds. One such resonance makes the program refuse the whole model, and no sound or temporary
  // file may remain.
  ondrel::test::write_file(dir.file("huge.max"), "0, 440.000000 0.25 3.0;\n1, 880 1e308 3;\n");
  const std::string d = "'" + dir.path().string() + "'";
  EXPECT_EQ(run_binary(d + "/huge.max " + d + "/x.wav"), 3);
  EXPECT_EQ(ondrel::test::directory_entries(dir.path().string()), std::vector<std::string>{"huge.max"});
}

}  // namespace
