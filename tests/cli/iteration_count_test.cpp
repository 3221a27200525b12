// How many iterations a preset runs, through every built program that runs
// a preset's analysis: a Step_End beyond the iterations the preset defines
// is refused by ondrel and by each companion alike, with each one's own
// status and message, and -i (--iteration for the plot) within them runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/driver/process.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

std::string binary(const std::string& program) {
  if (program == "ondrel") return test::ondrel_binary();
  const std::string folder = program == "ondrel-refine" ? "refine" : program == "ondrel-plot" ? "plot" : "presets";
  return std::string(ONDREL_BINARY_DIR) + "/" + folder + "/" + program;
}

// The bundled bell preset (three iterations) with a Step_End that asks for six.
struct Files {
  test::TempDir dir;
  test::TempDir scratch;
  std::string sound = dir.file("bell.wav");
  std::string preset = dir.file("step_end_5.preset");
  Files() {
    // Two s of two modes: long enough for every window of the bell preset.
    test::write_sound(sound, test::decaying_modes({{440.0, 0.4, 1.5, 0.3}, {1210.0, 0.2, 4.0, 1.0}}, 44100.0, 88200),
                      44100);
    test::write_file(preset, test::read_file(std::string(ONDREL_SOURCE_DIR) + "/examples/bell.preset") +
                                 "\nAnalysis\nStep_End 5\n");
  }
};

struct CountCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;  // before the preset and the output; $S is the sound
  int status;
  std::string err;     // the whole of standard error, $P for the preset's path
  std::string output;  // the file it writes when it runs, "" when it writes none
};

std::string filled(std::string text, const Files& f) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"$P", f.preset}, {"$S", f.sound}}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

class IterationCountAcrossPrograms : public testing::TestWithParam<CountCase> {};

TEST_P(IterationCountAcrossPrograms, CountsAsOndrelDoes) {
  const CountCase& c = GetParam();
  Files f;
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(filled(a, f));
  const std::string program = c.program;
  const std::string out = f.dir.file("out");
  if (program == "ondrel-preset") {
    args.push_back(f.preset);
  } else {
    args.insert(args.end(), {"-P", f.preset});
    args.push_back(program == "ondrel-plot" ? out + ".svg" : out);
  }
  const test::ProcessResult r = test::run_process(binary(program), args, f.scratch.path().string());
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, filled(c.err, f));
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator(f.dir.path())) {
    const std::string name = e.path().filename().string();
    if (name != "bell.wav" && name != "step_end_5.preset") written.push_back(name);
  }
  EXPECT_EQ(written, c.output.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.output});
}

INSTANTIATE_TEST_SUITE_P(
    Programs, IterationCountAcrossPrograms,
    testing::Values(
        // ondrel's own refusals, unchanged: status 255 and its line.
        CountCase{"ondrel", "ondrel", {"-q", "-S", "$S", "-O", "m"}, 255,
                  "Preset only defines 3 iterations (6 requested)\n", ""},
        CountCase{"ondrel_i_beyond", "ondrel", {"-q", "-S", "$S", "-O", "m", "-i", "4"}, 255,
                  "Preset only defines 3 iterations (4 requested)\n", ""},
        CountCase{"ondrel_i_within", "ondrel", {"-q", "-S", "$S", "-O", "m", "-i", "3"}, 0, "", "out.2.max"},
        // The companions: input_unusable (3), their own words, the same numbers.
        CountCase{"refine", "ondrel-refine", {"-q", "-S", "$S", "-O", "j"}, 3,
                  "ondrel-refine: preset '$P' defines 3 iterations; its Step_End 5 asks for 6 (-i 3 or fewer runs "
                  "it)\n",
                  ""},
        CountCase{"refine_i_beyond", "ondrel-refine", {"-q", "-S", "$S", "-O", "j", "-i", "4"}, 3,
                  "ondrel-refine: preset '$P' defines 3 iterations; -i 4 asks for more\n", ""},
        CountCase{"refine_i_within", "ondrel-refine", {"-q", "-S", "$S", "-O", "j", "-i", "3"}, 0, "", "out.json"},
        CountCase{"plot", "ondrel-plot", {"-q", "-S", "$S"}, 3,
                  "ondrel-plot: preset '$P' only defines 3 iterations (its Step_End 5 asks for 6; --iteration 0 to "
                  "2 draws one of them)\n",
                  ""},
        CountCase{"plot_iteration_beyond", "ondrel-plot", {"-q", "-S", "$S", "--iteration", "3"}, 3,
                  "ondrel-plot: preset '$P' only defines 3 iterations (iteration 3 asked for; they count from 0)\n",
                  ""},
        CountCase{"plot_iteration_within", "ondrel-plot", {"-q", "-S", "$S", "--iteration", "2"}, 0, "", "out.svg"},
        CountCase{"preset_show", "ondrel-preset", {"show", "-S", "$S"}, 3,
                  "ondrel-preset: preset '$P' only defines 3 iterations (6 requested by its Step_End)\n", ""},
        CountCase{"preset_show_i_beyond", "ondrel-preset", {"show", "-i", "4"}, 3,
                  "ondrel-preset: preset '$P' only defines 3 iterations (4 requested)\n", ""}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// check is a lint: it reports the Step_End as an error at its place and
// ends with its own status for problems (1). suggest writes a preset of
// its own, whose Step_End always matches its iterations, so it has no row.
TEST(IterationCountAcrossPrograms, PresetCheckReportsTheStepEndAsAnError) {
  Files f;
  const test::ProcessResult r =
      test::run_process(binary("ondrel-preset"), {"check", f.preset}, f.scratch.path().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(": error: Step_End asks for 6 iterations but the preset defines 3"), std::string::npos) << r.out;
  // show with -i within the defined iterations runs them, as ondrel -i 3 does.
  const test::ProcessResult shown =
      test::run_process(binary("ondrel-preset"), {"show", "-i", "3", f.preset}, f.scratch.path().string());
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find(": 3 iterations of 3 defined"), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace ondrel
