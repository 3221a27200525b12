#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/reports.hpp"
#include "driver/run.hpp"
#include "tests/driver/fake_run.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

using test::FakeRun;
using test::options;
using test::run_fake;

// The writer calls of a log, as "writer path".
std::vector<std::string> writes(const std::vector<std::string>& log) {
  std::vector<std::string> w;
  for (const std::string& entry : log) {
    // "lisp_" takes in both lisp_basic and lisp_merged; the blank after "max" limits that test to
    // the whole first word.
    const bool is_write = entry.rfind("sdif_", 0) == 0 || entry.rfind("lisp_", 0) == 0 ||
                          entry.rfind("max ", 0) == 0;
    if (!is_write) continue;
    // Keeps the first and last words, so "lisp_merged sound=in.wav out.2.ll" becomes "lisp_merged
    // out.2.ll". A path with a blank in it would be cut down to its last part.
    w.push_back(entry.substr(0, entry.find(' ')) + " " + entry.substr(entry.rfind(' ') + 1));
  }
  return w;
}

// Matches at the start of an entry, so callers can name a call without its arguments: "init_sdif"
// finds "init_sdif ''".
bool logged(const FakeRun& f, const std::string& prefix) {
  for (const std::string& entry : f.log)
    if (entry.rfind(prefix, 0) == 0) return true;
  return false;
}

// Pins the complete call sequence. An upper-case code writes in each iteration and a lower-case
// one in the last only, so "Il" gives three FIL files but a single lisp file. Merging starts with
// the second iteration, and the SDIF layer is opened after resolving and shut down at the very
// end.
TEST(Run, ThreeIterationsWithEveryFilAndFinalLisp) {
  FakeRun f;
  f.resonances_per_iteration = {2, 3, 4};
  const auto r = run_fake(options("Il", 0, Verbosity::quiet), f);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  const std::vector<std::string> expected = {
      "read_preset p.preset",
      "open in.wav",
      "resolve",
      "init_sdif ''",
      "build t1=0",
      "sdif_fil out.0.FIL.sdif",
      "build t1=0.01",
      "merge",
      "sdif_fil out.1.FIL.sdif",
      "build t1=0.02",
      "merge",
      "sdif_fil out.2.FIL.sdif",
      "lisp_merged sound=in.wav out.2.ll",
      "shutdown_sdif",
  };
  EXPECT_EQ(f.log, expected);
  EXPECT_TRUE(f.sound_closed);

  // Three AnalysisSettings in iteration order, two MergeSettings, three sizes:
  // peaks 10 + k and 20 + k, the basic model, the model after the merge (the
  // stand-in merge keeps all but one resonance of the basic model).
  ASSERT_EQ(f.merged_lisp_calls.size(), 1u);
  const test::MergedLispCall& call = f.merged_lisp_calls[0];
  EXPECT_EQ(call.analysis_entries, 3u);
  EXPECT_EQ(call.merge_entries, 2u);
  EXPECT_EQ(call.analysis_t1, (std::vector<float>{0.0f, 0.01f, 0.02f}));
  ASSERT_EQ(call.sizes.size(), 3u);
  // Columns are first peaks, second peaks, basic model and model after the merge. With one
  // resonance lost in each merge, the last column runs 2, then 2 + 3 - 1 = 4, then 4 + 4 - 1 = 7.
  const std::uint32_t want[3][4] = {{10, 20, 2, 2}, {11, 21, 3, 4}, {12, 22, 4, 7}};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(call.sizes[k].psize1, want[k][0]);
    EXPECT_EQ(call.sizes[k].psize2, want[k][1]);
    EXPECT_EQ(call.sizes[k].ele_model_size, want[k][2]);
    EXPECT_EQ(call.sizes[k].model_size, want[k][3]);
  }
  EXPECT_EQ(f.written_models.back().size(), 7u);
}

// The first file comes from lisp_basic because nothing has been merged yet. Each later call gets
// the settings used so far, with one merge entry fewer than analysis entries: 2 and 1 for
// iteration 1, then 3 and 2.
TEST(Run, LispEveryIterationSeesTheUsedListsGrow) {
  FakeRun f;
  const auto r = run_fake(options("L", 0, Verbosity::quiet), f);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(logged(f, "lisp_basic sound=in.wav t1=0 peaks=10,20 out.0.ll"));
  ASSERT_EQ(f.merged_lisp_calls.size(), 2u);
  EXPECT_EQ(f.merged_lisp_calls[0].path, "out.1.ll");
  EXPECT_EQ(f.merged_lisp_calls[0].analysis_entries, 2u);
  EXPECT_EQ(f.merged_lisp_calls[0].merge_entries, 1u);
  EXPECT_EQ(f.merged_lisp_calls[0].sizes.size(), 2u);
  EXPECT_EQ(f.merged_lisp_calls[1].path, "out.2.ll");
  EXPECT_EQ(f.merged_lisp_calls[1].analysis_entries, 3u);
  EXPECT_EQ(f.merged_lisp_calls[1].merge_entries, 2u);
  EXPECT_EQ(f.merged_lisp_calls[1].sizes.size(), 3u);
  // No SDIF file, so the SDIF layer is never touched.
  EXPECT_FALSE(logged(f, "init_sdif"));
  EXPECT_FALSE(logged(f, "shutdown_sdif"));
}

struct ScheduleCase {
  const char* name;
  const char* codes;
  std::uint32_t iterations;  // -i; 0 = all steps
  std::size_t steps;
  std::vector<std::string> writes;
  bool sdif;
};

class Schedule : public testing::TestWithParam<ScheduleCase> {};

// The order of the files within an iteration is FIL, FOF, lisp, max, whatever the order of the
// letters: "MLOI" still starts with the FIL file. The SDIF layer may be touched only when the
// codes ask for an SDIF format.
TEST_P(Schedule, WritesTheSelectedFilesInFormatOrder) {
  const ScheduleCase& c = GetParam();
  FakeRun f;
  f.steps = c.steps;
  const auto r = run_fake(options(c.codes, c.iterations, Verbosity::quiet), f);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(writes(f.log), c.writes);
  EXPECT_EQ(logged(f, "init_sdif"), c.sdif);
  EXPECT_EQ(logged(f, "shutdown_sdif"), c.sdif);
  if (c.sdif) {
    EXPECT_EQ(f.log.back(), "shutdown_sdif");
    // Entries 0 to 2 are reading the preset, opening the sound and resolving.
    EXPECT_EQ(f.log[3], "init_sdif ''");  // after resolving, before the first build
  }
}

// File numbers count from 0, so the last of two iterations is out.1 even when the preset has five
// steps, and 13 steps end at out.12. In "Io" over three steps the FIL file appears three times and
// the FOF file once, after the last FIL. With a single iteration the final lisp file is the basic
// one.
INSTANTIATE_TEST_SUITE_P(
    Table, Schedule,
    testing::Values(
        ScheduleCase{"OneIterationFinalFilAndMax", "im", 1, 3,
                     {"sdif_fil out.0.FIL.sdif", "max out.0.max"}, true},
        ScheduleCase{"OneIterationLispIsBasic", "l", 1, 3, {"lisp_basic out.0.ll"}, false},
        ScheduleCase{"EveryFormatEveryIteration", "MLOI", 2, 2,
                     {"sdif_fil out.0.FIL.sdif", "sdif_fof out.0.FOF.sdif", "lisp_basic out.0.ll",
                      "max out.0.max", "sdif_fil out.1.FIL.sdif", "sdif_fof out.1.FOF.sdif",
                      "lisp_merged out.1.ll", "max out.1.max"},
                     true},
        ScheduleCase{"EachAndFinalMixed", "Io", 0, 3,
                     {"sdif_fil out.0.FIL.sdif", "sdif_fil out.1.FIL.sdif",
                      "sdif_fil out.2.FIL.sdif", "sdif_fof out.2.FOF.sdif"},
                     true},
        ScheduleCase{"FofOnlyAtTheEnd", "o", 2, 5, {"sdif_fof out.1.FOF.sdif"}, true},
        ScheduleCase{"TextFormatsOnly", "lM", 2, 2,
                     {"max out.0.max", "lisp_merged out.1.ll", "max out.1.max"}, false},
        ScheduleCase{"UnpaddedIterationNumber", "m", 0, 13, {"max out.12.max"}, false}),
    [](const testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

struct CountCase {
  const char* name;
  std::size_t steps;
  // 0 means that the option was not given and default_iterations decides.
  std::uint32_t iterations;
  // Count named by the preset; zero or less stands for all steps.
  std::int32_t default_iterations;
  int status;
  std::string err;
  int builds;
};

class IterationCount : public testing::TestWithParam<CountCase> {};

// A count that cannot be met must end the run before the sound is created, so sound_created has to
// agree with a status of 0.
TEST_P(IterationCount, IsFixedBeforeTheSoundIsOpened) {
  const CountCase& c = GetParam();
  FakeRun f;
  f.steps = c.steps;
  f.default_iterations = c.default_iterations;
  const auto r = run_fake(options("M", c.iterations, Verbosity::quiet), f);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(f.build_calls, c.builds);
  EXPECT_EQ(f.sound_created, c.status == 0);
  if (c.status == 0) {
    const std::size_t n = static_cast<std::size_t>(c.builds);
    // The third size is one below the iteration count: five steps cut to two give 2, 2 and 1.
    EXPECT_EQ(f.resolved_sizes[0], n);
    EXPECT_EQ(f.resolved_sizes[1], n);
    EXPECT_EQ(f.resolved_sizes[2], n - 1);
  } else {
    EXPECT_TRUE(writes(f.log).empty());
  }
}

// The option wins over the preset's count, so 2 against a preset count of 7 runs two iterations
// although only five steps exist. Whichever count applies may equal the number of steps but not
// exceed it. A preset with no steps gives -3 even when three iterations are requested, so that
// check comes ahead of the count check.
INSTANTIATE_TEST_SUITE_P(
    Table, IterationCount,
    testing::Values(
        CountCase{"OptionShortensTheLists", 5, 2, 0, 0, "", 2},
        CountCase{"OptionAboveTheSteps", 5, 6, 0, -1,
                  "Preset only defines 5 iterations (6 requested)\n", 0},
        CountCase{"OptionEqualToTheSteps", 5, 5, 0, 0, "", 5},
        CountCase{"OptionOverridesThePresetCount", 5, 2, 7, 0, "", 2},
        CountCase{"PresetCount", 5, 0, 3, 0, "", 3},
        CountCase{"PresetWithoutCountRunsEveryStep", 5, 0, 0, 0, "", 5},
        CountCase{"PresetCountBelowZeroRunsEveryStep", 4, 0, -7, 0, "", 4},
        CountCase{"PresetCountAboveTheSteps", 5, 0, 7, -1,
                  "Preset only defines 5 iterations (7 requested)\n", 0},
        CountCase{"PresetWithoutOutput", 0, 3, 0, -3, "Preset 'p.preset' defines no output\n", 0},
        CountCase{"PresetWithoutOutputOrCount", 0, 0, 2, -3,
                  "Preset 'p.preset' defines no output\n", 0}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// An exception from the preset reader turns into status -5, with its text appended to a message
// naming the preset. Nothing reaches the output stream, even at normal verbosity.
TEST(Run, UnreadablePreset) {
  FakeRun f;
  f.preset_throws = [] { throw std::runtime_error("Error opening 'p.preset' for reading"); };
  const auto r = run_fake(options("I", 0, Verbosity::normal), f);
  EXPECT_EQ(r.status, -5);
  EXPECT_EQ(r.err, "Error reading preset 'p.preset': Error opening 'p.preset' for reading\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(f.sound_created);
}

struct SoundCase {
  const char* name;
  bool opens;
  std::int64_t frames;
  int channels;
  int sample_rate;
  std::string err;
};

class UnusableSound : public testing::TestWithParam<SoundCase> {};

// A sound that cannot be used must stop the run before anything is resolved or built, and without
// a line of progress.
TEST_P(UnusableSound, EndsBeforeResolvingWithStatusMinus5) {
  const SoundCase& c = GetParam();
  FakeRun f;
  f.sound_opens = c.opens;
  f.frames = c.frames;
  f.channels = c.channels;
  f.sample_rate = c.sample_rate;
  const auto r = run_fake(options("IL", 0, Verbosity::normal), f);
  EXPECT_EQ(r.status, -5);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.out, "");
  // Holds for the sound that failed to open as well as for those rejected afterwards.
  EXPECT_TRUE(f.sound_closed);
  EXPECT_FALSE(logged(f, "resolve"));
  EXPECT_FALSE(logged(f, "init_sdif"));
  EXPECT_EQ(f.build_calls, 0);
}

// A channel count of zero or a sample rate of zero or less gives the same message as a file that
// did not open; a sound without frames has a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, UnusableSound,
    testing::Values(
        SoundCase{"NotOpened", false, 44100, 1, 44100, "Error opening input file 'in.wav'\n"},
        SoundCase{"NoChannels", true, 44100, 0, 44100, "Error opening input file 'in.wav'\n"},
        SoundCase{"ZeroSampleRate", true, 44100, 1, 0, "Error opening input file 'in.wav'\n"},
        SoundCase{"NegativeSampleRate", true, 44100, 1, -8000,
                  "Error opening input file 'in.wav'\n"},
        SoundCase{"NoFrames", true, 0, 1, 44100, "Input file 'in.wav' holds no sound frames\n"}),
    [](const testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

TEST(Run, DurationUsesTheWhole64BitFrameCount) {
  FakeRun f;
  // 3000000000 / 48000 is exactly 62500 seconds. Squeezed into a signed 32-bit integer the count
  // would wrap to -1294967296 and the duration would turn negative.
  f.frames = 3'000'000'000;  // beyond 2^31
  f.sample_rate = 48000;
  const auto r = run_fake(options("i", 1, Verbosity::quiet), f);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(f.resolved_sample_rate, 48000.0f);
  EXPECT_EQ(f.resolved_duration, 62500.0f);
}

// Compared without a tolerance: both numbers are exact as floats, so the quotient must be the
// correctly rounded single-precision value.
TEST(Run, DurationIsTheSinglePrecisionQuotient) {
  FakeRun f;
  f.frames = 44101;
  f.sample_rate = 44100;
  ASSERT_EQ(run_fake(options("m", 1, Verbosity::quiet), f).status, 0);
  EXPECT_EQ(f.resolved_duration, 44101.0f / 44100.0f);
}

TEST(Run, WriteFailureKeepsEarlierFilesAndStops) {
  FakeRun f;
  f.failing_path = "out.1.FIL.sdif";
  const auto r = run_fake(options("I", 0, Verbosity::normal), f);
  EXPECT_EQ(r.status, -6);
  EXPECT_EQ(r.err, "Error: disk full\n");
  EXPECT_EQ(writes(f.log),
            (std::vector<std::string>{"sdif_fil out.0.FIL.sdif", "sdif_fil out.1.FIL.sdif"}));
  EXPECT_EQ(f.build_calls, 2);  // iteration 2 does not run
  // The SDIF layer is shut down on the error path as well.
  EXPECT_EQ(f.log.back(), "shutdown_sdif");
  EXPECT_TRUE(f.sound_closed);
}

// The very first build fails. Quiet silences progress on the output stream, but the message still
// goes to the error stream and the status is -6.
TEST(Run, AnalysisFailureUnderQuietStillReportsTheError) {
  FakeRun f;
  f.failing_build = 0;
  const auto r = run_fake(options("lm", 0, Verbosity::quiet), f);
  EXPECT_EQ(r.status, -6);
  EXPECT_EQ(r.err, "Error: only mono sound files are supported\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(writes(f.log).empty());
  EXPECT_TRUE(f.sound_closed);
}

// With one iteration there is nothing to merge with: the three resonances of the basic model must
// reach the writer unchanged, with no merge call in the log.
TEST(Run, FirstBasicModelIsTheMergedModel) {
  FakeRun f;
  f.resonances_per_iteration = {3};
  const auto r = run_fake(options("m", 1, Verbosity::normal), f);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(f.written_models.size(), 1u);
  const std::vector<Resonance>& model = f.written_models[0];
  ASSERT_EQ(model.size(), 3u);
  EXPECT_EQ(model[0].frequency, 100.0f);
  EXPECT_EQ(model[2].frequency, 102.0f);
  EXPECT_NE(r.out.find(" matched into 3 resonances\n"), std::string::npos) << r.out;
  EXPECT_FALSE(logged(f, "merge"));
}

// Two steps lead to exactly one merge, so the recorded arguments can come only from iteration 1.
TEST(Run, MergeGetsTheResolvedValuesOfItsIteration) {
  FakeRun f;
  f.steps = 2;
  ASSERT_EQ(run_fake(options("m", 0, Verbosity::quiet), f).status, 0);
  // Step 1 resolved by the stand-in: right_dB_floor -70, t2 1; wsize default 0.1.
  EXPECT_EQ(f.merge_arguments, "-70 1 0.1");
  // Every build starts from an empty model.
  for (const std::string& entry : f.log) EXPECT_EQ(entry.find("NONEMPTY"), std::string::npos);
}

// The same run at the three levels of verbosity.
TEST(Run, ProgressAtEachLevel) {
  // Normal verbosity shows counts but neither the settings blocks nor the lines about writing. The
  // merged line is missing from iteration 0 and reads 2 + 3 - 1 = 4 in iteration 1.
  FakeRun f;
  f.steps = 2;
  f.resonances_per_iteration = {2, 3};
  const auto normal = run_fake(options("Lm", 0, Verbosity::normal), f);
  ASSERT_EQ(normal.status, 0) << normal.err;
  EXPECT_EQ(normal.out,
            "Input: 'in.wav'\n"
            "Iteration 0\n"
            " 10 peaks in first window\n"
            " 20 peaks in second window\n"
            " matched into 2 resonances\n"
            "\n"
            "Iteration 1\n"
            " 11 peaks in first window\n"
            " 21 peaks in second window\n"
            " matched into 3 resonances\n"
            "\n"
            " merged model with 4 resonances\n"
            "\n");

  FakeRun g;
  g.steps = 2;
  g.resonances_per_iteration = {2, 3};
  const auto verbose = run_fake(options("Lm", 0, Verbosity::verbose), g);
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  // The resolved steps as the stand-in resolver left them.
  AnalysisSettings s0, s1;
  // t1 of s0 keeps its default, because step 0 starts at 0.
  s0.t2 = 0.5f;
  s0.right_dB_floor = -70.0f;
  s1.t1 = 0.01f;
  s1.t2 = 1.0f;
  s1.right_dB_floor = -70.0f;
  // The expected text is built with the report functions themselves, so this checks which reports
  // appear, in what order and with which values, not their wording. The settings come right after
  // the iteration line, the merge settings between the two models, and the writing lines last.
  std::ostringstream want;
  report_input(want, "in.wav");
  report_iteration(want, 0);
  report_analysis_settings(want, s0);
  report_basic_model(want, 2, 10, 20);
  report_writing(want, FileKind::lisp, "out.0.ll");
  report_iteration(want, 1);
  report_analysis_settings(want, s1);
  report_basic_model(want, 3, 11, 21);
  report_merge_settings(want, MergeSettings{});
  report_merged_model(want, 4);
  report_writing(want, FileKind::lisp, "out.1.ll");
  report_writing(want, FileKind::max, "out.1.max");
  EXPECT_EQ(verbose.out, want.str());

  FakeRun h;
  h.steps = 2;
  const auto quiet = run_fake(options("Lm", 0, Verbosity::quiet), h);
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
}

// Output files that would replace the input sound.
class OutputOverInput : public testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.file(name); }
  // The content is only a marker that a test can read back to see that the input was left alone.
  void make(const std::string& name) const { test::write_file(file(name), "RIFF"); }
  test::TempDir dir_;
};

// An output name that leads to the input must be refused before the first build, even when the
// clash would come only in a later iteration. Otherwise the run would overwrite the sound it was
// given.
TEST_F(OutputOverInput, SameFileByNameLinkOrText) {
  make("x.0.max");
  make("in.wav");
  std::filesystem::create_symlink(file("in.wav"), file("link.1.FIL.sdif"));
  // A hard link is a second name for the same file, with nothing in the path to show it; comparing
  // path text, even with symlinks resolved, would miss it.
  std::filesystem::create_hard_link(file("in.wav"), file("hard.0.ll"));
  const struct {
    const char* name;
    std::string input;
    const char* codes;
    std::string base;
    std::string clash;
  } cases[] = {
      {"EachIterationMaxIsTheInput", file("x.0.max"), "M", file("x"), file("x.0.max")},
      {"SymlinkAtALaterIteration", file("in.wav"), "i", file("link"), file("link.1.FIL.sdif")},
      {"HardLink", file("in.wav"), "L", file("hard"), file("hard.0.ll")},
      {"SamePathTextOfAFileNotThere", file("ghost.0.ll"), "l", file("ghost"), file("ghost.0.ll")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRun f;
    // Picks the step count that makes the clashing name come up: "i" needs two steps for its final
    // file to be link.1, "l" needs one for ghost.0, and the upper-case codes meet the clash at
    // iteration 0 anyway.
    f.steps = std::string(c.codes) == "i" ? 2 : (std::string(c.codes) == "l" ? 1 : 3);
    const auto r = run_fake(options(c.codes, 0, Verbosity::quiet, c.input, c.base), f);
    EXPECT_EQ(r.status, -6);
    EXPECT_EQ(r.err, "Error: output file '" + c.clash + "' is the input file\n");
    EXPECT_TRUE(writes(f.log).empty());
    EXPECT_EQ(f.build_calls, 0);
    EXPECT_FALSE(logged(f, "init_sdif"));
    EXPECT_TRUE(f.sound_closed);
  }
  EXPECT_EQ(test::read_file(file("in.wav")), "RIFF");
}

// "/./" makes the path texts differ although both lead to the same existing file. The message
// shows the output path, not the spelling of the input.
TEST_F(OutputOverInput, OtherSpellingOfTheInputPathIsCaught) {
  make("x.0.max");
  FakeRun f;
  f.steps = 1;
  const auto r =
      run_fake(options("m", 0, Verbosity::quiet, dir_.path().string() + "/./x.0.max", file("x")), f);
  EXPECT_EQ(r.status, -6);
  EXPECT_EQ(r.err, "Error: output file '" + file("x.0.max") + "' is the input file\n");
}

// The counterpart of the clash tests: an output that already exists is no reason to refuse as long
// as it is a different file from the input.
TEST_F(OutputOverInput, ExistingOutputsThatAreOtherFilesAreReplaced) {
  make("in.wav");
  make("out.0.max");
  FakeRun f;
  f.steps = 1;
  const auto r = run_fake(options("m", 0, Verbosity::quiet, file("in.wav"), file("out")), f);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(writes(f.log), (std::vector<std::string>{"max " + file("out.0.max")}));
}

}  // namespace
}  // namespace ondrel

namespace ondrel {
namespace {

// Runs the program's entry point in-process with args behind a fixed program name and hands back
// both streams. The pointers refer to the strings in args, which outlive the call.
int run_argv(const std::vector<std::string>& args, const Operations& ops, std::string& out,
             std::string& err) {
  std::vector<const char*> argv{"ondrel"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream o, e;
  const int status = run(static_cast<int>(argv.size()), argv.data(), o, e, ops);
  out = o.str();
  err = e.str();
  return status;
}

TEST(RunProgram, BannerThenProgress) {
  test::FakeRun f;
  f.steps = 1;
  std::string out, err;
  const int status = run_argv({"-S", "in.wav", "-P", "p.preset", "-O", "m", "out"},
                              test::FakeOperations(f), out, err);
  ASSERT_EQ(status, 0) << err;
  std::ostringstream banner;
  print_banner(banner);
  ASSERT_EQ(out.rfind(banner.str(), 0), 0u) << out;
  // Seventeen characters: the 15 of the input line, its newline and the first letter of "Iteration
  // 0", which shows that progress follows the banner directly.
  EXPECT_EQ(out.substr(banner.str().size(), 17), "Input: 'in.wav'\nI");
}

// Leaving out -P fails in the command line already; the empty log proves that no operation was
// called.
TEST(RunProgram, CommandLineStatusEndsTheRunBeforeThePreset) {
  test::FakeRun f;
  std::string out, err;
  EXPECT_EQ(run_argv({"-S", "in.wav", "-O", "m", "out"}, test::FakeOperations(f), out, err), -4);
  EXPECT_EQ(err, "No preset specified (use -P)\n");
  EXPECT_TRUE(f.log.empty());
}

// An exception from opening the sound escapes the run's own handlers; it
// still ends with a message and a status instead of an abort.
TEST(RunProgram, ExceptionOutsideTheHandlersIsReported) {
  test::FakeRun f;
  f.open_sound = [](const std::string&) -> std::unique_ptr<InputSound> {
    throw std::runtime_error("out of file handles");
  };
  const test::FakeOperations ops(f);
  std::string out, err;
  EXPECT_EQ(run_argv({"-q", "-S", "in.wav", "-P", "p.preset", "-O", "m", "out"}, ops, out, err),
            -6);
  EXPECT_EQ(err, "Error: out of file handles\n");
  // Under -q the banner is left out too, so the output stream stays empty.
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace ondrel

namespace ondrel {
namespace {

// The real sound reader behind the stand-in preset and analysis.
class RealSound : public testing::Test {
 protected:
  // Goes straight to run_analysis with one iteration and a final max file. f is passed by
  // reference so that the caller can read what was resolved after the run.
  test::RunResult run_on(const std::string& input, test::FakeRun& f) {
    f.open_sound = open_input_sound;
    const test::FakeOperations ops(f);
    std::ostringstream out, err;
    const int status = run_analysis(test::options("m", 1, Verbosity::quiet, input, dir_.file("out")),
                                    out, err, ops);
    return test::RunResult{status, out.str(), err.str()};
  }
  test::TempDir dir_;
};

// 33075 frames at 22050 Hz are exactly 1.5 seconds, so both values can be compared without a
// tolerance.
TEST_F(RealSound, FormatReachesTheResolver) {
  const std::string path = dir_.file("tone.wav");
  test::write_sound(path, test::decaying_modes({{440.0, 0.5, 8.0}}, 22050.0, 33075), 22050);
  test::FakeRun f;
  f.steps = 1;
  const auto r = run_on(path, f);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(f.resolved_sample_rate, 22050.0f);
  EXPECT_EQ(f.resolved_duration, 1.5f);
}

// Covers the ways a real file can fail: it is absent, it is not a sound, or it is a valid sound
// file with zero frames. The last one opens, so it gets the message about frames.
TEST_F(RealSound, UnusableFiles) {
  const std::string missing = dir_.file("missing.wav");
  const std::string text = dir_.file("text.wav");
  test::write_file(text, "not a sound\n");
  const std::string empty = dir_.file("empty.wav");
  test::write_sound(empty, {}, 44100);
  const struct {
    std::string path;
    std::string err;
  } cases[] = {{missing, "Error opening input file '" + missing + "'\n"},
               {text, "Error opening input file '" + text + "'\n"},
               {empty, "Input file '" + empty + "' holds no sound frames\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    test::FakeRun f;
    const auto r = run_on(c.path, f);
    EXPECT_EQ(r.status, -5);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(logged(f, "resolve"));
  }
}

}  // namespace
}  // namespace ondrel
