// ondrel-refine end to end, in process: arguments in; status, messages and
// files out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/status.hpp"
#include "models/model_file.hpp"
#include "models/model_json.hpp"
#include "refine/run.hpp"
#include "refine/selection.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::cli::Status;
using ondrel::test::TempDir;

struct Result {
  int status;
  std::string out, err;
};

// Runs the program's entry point in this process, with its name put in front as argv[0]. The
// pointers in argv refer to the strings in args, so args must not change once they are taken. Both
// streams are captured separately, which lets tests tell reports from error messages.
Result refine(std::vector<std::string> args) {
  args.insert(args.begin(), "ondrel-refine");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status = ondrel::refine::run(int(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}


// Two modes, 1.5 s at 44.1 kHz, and a max model of them as the analysis
// would leave it: slightly off, with a noise peak.
struct Fixture {
  // Declared first because the paths below are made from it during construction; members are
  // initialised in declaration order.
  TempDir dir;
  std::string sound = dir.file("two.wav");
  std::string model = dir.file("two.max");
  Fixture() {
    const std::vector<float> x =
        ondrel::test::decaying_modes({{440.0, 0.4, 1.5, 0.3}, {1210.0, 0.2, 4.0, 1.0}}, 44100.0, 66150, 1e-4, 2);
    ondrel::test::write_sound(sound, x, 44100);
    // Each line holds an index, then frequency, amplitude and bandwidth. The first two miss the
    // true modes by 0.3 and 0.4 Hz and have bandwidths that are too wide; the third, at 3333.3 Hz,
    // matches no mode in the sound.
    ondrel::test::write_file(model, "0, 440.3 0.18 2.1;\n1, 1209.6 0.09 5.2;\n2, 3333.3 0.00001 1.0;\n");
  }
};

// Sorted, so that a directory's content can be compared with a fixed list.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file the codes ask for, in ondrel's layouts; the JSON file holds the
// refined values with their deviations, and the noise peak is gone.
TEST(RefineProgram, WritesEveryOutputOfTheRefinedModel) {
  Fixture f;
  const std::string base = f.dir.file("out");
  const Result r = refine({"-S", f.sound, "-M", f.model, "-O", "iomj", base});
  ASSERT_EQ(r.status, 0) << r.err;
  // The message counts the resonances read from the model, all three, while the files below hold
  // the two that remain.
  EXPECT_NE(r.out.find("refined 3 resonances"), std::string::npos) << r.out;
  for (const char* suffix : {".FIL.sdif", ".FOF.sdif", ".max"}) {
    SCOPED_TRACE(suffix);
    const ondrel::models::ModelFile m = ondrel::models::read_model_file(base + suffix);
    ASSERT_EQ(m.resonances.size(), 2u);
    // The model given was 0.3 Hz off here, thirty times this tolerance, so copying the input
    // through would fail.
    EXPECT_NEAR(m.resonances[0].frequency, 440.0, 0.01);
    EXPECT_NEAR(m.resonances[1].frequency, 1210.0, 0.01);
  }
  const ondrel::models::JsonModel j =
      ondrel::models::parse_json_model(ondrel::test::read_file(base + ".json"), base + ".json");
  ASSERT_EQ(j.resonances.size(), 2u);
  // The fields are optional, so their presence is asserted before they are dereferenced; a missing
  // one then ends the test with a message.
  ASSERT_TRUE(j.sound && j.sound->sample_rate);
  EXPECT_EQ(*j.sound->sample_rate, 44100.0);
  EXPECT_EQ(j.sound->frames, std::optional<std::int64_t>(66150));
  ASSERT_TRUE(j.noise_rms);
  // The sound was made with noise of standard deviation 1e-4, which the reported rms must match
  // within 20 %.
  EXPECT_NEAR(*j.noise_rms / 1e-4, 1.0, 0.2);
  // decaying_modes takes the peak amplitude 2 a.
  const double truth[2][3] = {{440.0, 0.2, 1.5}, {1210.0, 0.1, 4.0}};
  for (std::size_t k = 0; k < 2; ++k) {
    const ondrel::models::JsonResonance& x = j.resonances[k];
    ASSERT_TRUE(x.frequency_std_hz && x.bandwidth_std_hz && x.amplitude_std && x.phase_rad);
    // The tolerance is five of the file's own deviations, which checks value and deviation
    // together: a deviation reported far too small makes this fail. One reported too large would
    // pass here.
    EXPECT_NEAR(x.frequency_hz, truth[k][0], 5.0 * *x.frequency_std_hz);
    EXPECT_NEAR(x.amplitude, truth[k][1], 5.0 * *x.amplitude_std);
    EXPECT_NEAR(x.bandwidth_hz, truth[k][2], 5.0 * *x.bandwidth_std_hz);
    // Each mode was matched by one resonance of the model, so none may be marked as split from
    // another.
    EXPECT_FALSE(x.split_from.has_value());
  }
  EXPECT_NEAR(*j.resonances[0].phase_rad, 0.3, 0.01);
}

// -P runs ondrel's analysis first, with the preset's iterations or -i of
// them; --max-resonances cuts the result.
TEST(RefineProgram, AnalysesWithAPresetFirst) {
  Fixture f;
  const std::string preset = std::string(ONDREL_SOURCE_DIR) + "/examples/bell.preset";
  const std::string base = f.dir.file("p");
  // The cut to one must leave the 440 Hz mode, whose amplitude is twice that of the one at 1210
  // Hz. With -q a successful run prints nothing to standard output.
  Result r = refine({"-S", f.sound, "-P", preset, "-i", "1", "-O", "m", "--max-resonances", "1", "-q", base});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  const ondrel::models::ModelFile m = ondrel::models::read_model_file(base + ".max");
  ASSERT_EQ(m.resonances.size(), 1u);
  EXPECT_NEAR(m.resonances[0].frequency, 440.0, 0.01);
  // The arguments are well formed and only the preset's own iteration count makes 9 too many, so
  // the status is that of unusable input and not of usage.
  r = refine({"-S", f.sound, "-P", preset, "-i", "9", "-O", "m", base});
  EXPECT_EQ(r.status, ondrel::cli::code(Status::input_unusable));
  EXPECT_NE(r.err.find("-i 9 asks for more"), std::string::npos) << r.err;
}

// Usage errors name the problem and point at --help; nothing is written.
TEST(RefineProgram, UsageErrors) {
  Fixture f;
  const std::string out = f.dir.file("o");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each case departs from a valid command line in one respect, so the message can be tied to that
  // cause. A bad value is quoted whole: 'mx' is refused although m alone is a valid code. "-3"
  // must be taken as the value of --min-level and not as an option of its own.
  const Case cases[] = {
      {{"-M", f.model, "-O", "m", out}, "a sound is needed (-S)"},
      {{"-S", f.sound, "-O", "m", out}, "give either a model (-M) or a preset (-P)"},
      {{"-S", f.sound, "-M", f.model, "-P", f.model, "-O", "m", out}, "give either a model (-M) or a preset (-P)"},
      {{"-S", f.sound, "-M", f.model, out}, "no output asked for"},
      {{"-S", f.sound, "-M", f.model, "-O", "mx", out}, "invalid value 'mx' for option --outputs"},
      {{"-S", f.sound, "-M", f.model, "-i", "2", "-O", "m", out}, "-i counts a preset's iterations and needs -P"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", "--max-resonances", "0", out}, "invalid value '0'"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", "--min-level", "-3", out}, "invalid value '-3'"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", "-j", "many", out}, "invalid value 'many' for option --jobs"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", out, "second"}, "expected one output name"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", "--frobnicate", out}, "unknown option '--frobnicate'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = refine(c.args);
    EXPECT_EQ(r.status, ondrel::cli::code(Status::usage));
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the program's name.
    EXPECT_EQ(r.err.rfind("ondrel-refine: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'ondrel-refine --help'"), std::string::npos);
  }
  // Only the fixture's own two files may be there after all the cases, which share one directory
  // and one output name.
  EXPECT_EQ(entries(f.dir.path().string()), (std::vector<std::string>{"two.max", "two.wav"}));
  // Neither option needs a sound, a model or an output name.
  EXPECT_EQ(refine({"--help"}).status, 0);
  EXPECT_NE(refine({"--version"}).out.find("ondrel-refine (ondrel)"), std::string::npos);
}

// Bad input: a clear message naming the file, the status of the table, and
// no output file, partial or whole.
TEST(RefineProgram, BadInputLeavesNoFile) {
  Fixture f;
  const std::string out = f.dir.file("o");
  const std::string stereo = f.dir.file("stereo.wav");
  ondrel::test::write_sound(stereo, std::vector<float>(2000, 0.1f), 44100, 2);
  const std::string high = f.dir.file("high.max");
  // Both frequencies lie above 22050 Hz, half the sound's rate of 44100, so the sound can hold
  // neither resonance.
  ondrel::test::write_file(high, "0, 30000 0.1 1;\n1, 25000 0.1 1;\n");
  const std::string junk = f.dir.file("junk.max");
  ondrel::test::write_file(junk, "not a model\n");
  struct Case {
    std::vector<std::string> args;
    Status status;
    const char* message;
  };
  // The output name "two" with code m leads to two.max, the very file given as the model, and must
  // be refused so that the input is not overwritten. In the last case the directory does not
  // exist, and the message has to name the full output path with its suffix.
  const Case cases[] = {
      {{"-S", f.dir.file("none.wav"), "-M", f.model, "-O", "m", out}, Status::input_unreadable, "none.wav"},
      {{"-S", stereo, "-M", f.model, "-O", "m", out}, Status::input_unusable, "has 2 channels"},
      {{"-S", f.sound, "-M", f.dir.file("none.max"), "-O", "m", out}, Status::input_unreadable, "none.max"},
      {{"-S", f.sound, "-M", junk, "-O", "m", out}, Status::input_unusable, "junk.max"},
      {{"-S", f.sound, "-M", high, "-O", "m", out}, Status::input_unusable, "Nyquist frequency (22050 Hz)"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", f.dir.file("two")}, Status::output_not_written, "it is the model"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", f.dir.file("nodir/o")}, Status::output_not_written, "nodir/o.max"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = refine(c.args);
    EXPECT_EQ(r.status, ondrel::cli::code(c.status)) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("ondrel-refine: ", 0), 0u) << r.err;
  }
  // The list holds just the inputs made above; an o.max or a leftover temporary file would show up
  // as an extra name.
  EXPECT_EQ(entries(f.dir.path().string()),
            (std::vector<std::string>{"high.max", "junk.max", "stereo.wav", "two.max", "two.wav"}));
}

// The user's cut: levels relative to the strongest, then the strongest N,
// order kept.
TEST(Selection, CutsByLevelThenCount) {
  using ondrel::refine::RefinedResonance;
  // The frequencies 100 to 400 Hz serve as labels for the amplitudes, which are deliberately out
  // of order so that a result sorted by strength would be noticed.
  std::vector<RefinedResonance> r(4);
  const double amplitudes[] = {0.1, 1.0, 0.01, 0.5};
  for (std::size_t k = 0; k < 4; ++k) {
    r[k].frequency = 100.0 * double(k + 1);
    r[k].amplitude = amplitudes[k];
  }
  const auto frequencies = [](const std::vector<RefinedResonance>& v) {
    std::vector<double> f;
    for (const RefinedResonance& x : v) f.push_back(x.frequency);
    return f;
  };
  using ondrel::refine::select_resonances;
  // The limit of 20 dB lies at a tenth of the strongest amplitude, 1.0. The resonance at exactly
  // 0.1 stays, so the limit is inclusive, and the one at 0.01, 40 dB down, goes. The 100 Hz one
  // still comes first although it is the weakest kept.
  EXPECT_EQ(frequencies(select_resonances(r, std::nullopt, 20.0)), (std::vector<double>{100, 200, 400}));
  EXPECT_EQ(frequencies(select_resonances(r, 2, std::nullopt)), (std::vector<double>{200, 400}));
  // 7 dB down is about 0.447, so 0.5 passes and 0.1 does not. The level leaves two resonances; a
  // count of 1 then cuts further, while a count of 3 in the next line has nothing left to cut.
  EXPECT_EQ(frequencies(select_resonances(r, 1, 7.0)), (std::vector<double>{200}));
  EXPECT_EQ(frequencies(select_resonances(r, 3, 7.0)), (std::vector<double>{200, 400}));
  // At 0 dB only the strongest itself reaches the limit, and a count above the number of
  // resonances is accepted.
  EXPECT_EQ(frequencies(select_resonances(r, 10, 0.0)), (std::vector<double>{200}));
}

}  // namespace
