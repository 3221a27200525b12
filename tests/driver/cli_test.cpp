// The built program, run as a user runs it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/process.hpp"
#include "tests/driver/version_line.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

using test::ProcessResult;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Standard output: the six banner lines, then what follows them.
void expect_banner_then(const std::string& out, const std::vector<std::string>& rest) {
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  const std::vector<std::string> lines = lines_of(out);
  ASSERT_EQ(lines.size(), 6 + rest.size()) << out;
  EXPECT_NE(lines[0].find("ondrel"), std::string::npos);
  EXPECT_TRUE(test::is_version_line(lines[1])) << lines[1];
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3].rfind(std::string("sound file IO using ") + sf_version_string(), 0), 0u);
  EXPECT_EQ(lines[5], "");
  for (std::size_t k = 0; k < rest.size(); ++k) EXPECT_EQ(lines[6 + k], rest[k]) << k;
}

const std::string usage_line =
    " -S <input> -P <preset> -O <codes> [-i<iter>] [-q] [-v] <output>";

TEST(Cli, NoArgumentsShowsBannerAndShortUsage) {
  test::TempDir dir;
  const ProcessResult r = test::run_process(test::ondrel_binary(), {}, dir.path().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  expect_banner_then(r.out, {"Usage: " + test::ondrel_binary() + usage_line, "or -h for help", ""});
}

TEST(Cli, UsageNamesTheProgramAsInvoked) {
  test::TempDir dir;
  const ProcessResult r =
      test::run_process(test::ondrel_binary(), {"-h", "-q"}, dir.path().string(), "my-ondrel");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 6u + 1u + 17u + 1u) << r.out;
  EXPECT_EQ(lines[6], "Usage: my-ondrel" + usage_line);
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[23], "-v: verbose messages");
  EXPECT_EQ(lines[24], "");
}

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  int status;  // as the system reports it
  bool banner;
  std::string err;
};

class CommandLineThroughTheProgram : public testing::TestWithParam<CliCase> {};

TEST_P(CommandLineThroughTheProgram, StatusAndStreams) {
  const CliCase& c = GetParam();
  test::TempDir dir;
  const ProcessResult r = test::run_process(test::ondrel_binary(), c.args, dir.path().string());
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
  if (c.banner) {
    expect_banner_then(r.out, {});
  } else {
    EXPECT_EQ(r.out, "");
  }
  // Nothing is created by a command line that stops.
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    entries += e.path().filename().string().front() == '.' ? 0 : 1;
  EXPECT_EQ(entries, 0u);
}

const std::string use_help = "use -h for help \n";

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineThroughTheProgram,
    testing::Values(
        CliCase{"NonOptionNotLast", {"a", "b"}, 255, false, "invalid argument a\n" + use_help},
        CliCase{"UnknownOptionBeforeHelp", {"-x", "-h"}, 255, false,
                "unknown option -x\n" + use_help},
        CliCase{"LoneDash", {"-"}, 255, false, "unknown option -\n" + use_help},
        CliCase{"ValueWouldBeTheOutput", {"-S", "in", "-P", "p", "-O", "I"}, 255, false,
                "Missing value for option -O\n"},
        CliCase{"OptionIsLast", {"-S", "in", "-P", "p", "-O"}, 255, false, ""},
        CliCase{"BadCode", {"-S", "in", "-P", "p", "-O", "Iq", "out"}, 255, false,
                "Unexpected code 'q' for -O option (valid codes: IiLlMmOo)\n"},
        CliCase{"BadIterations", {"-i", "3x", "out"}, 255, false,
                "Invalid value '3x' for option -i\n"},
        CliCase{"ZeroIterations", {"-i0", "out"}, 255, false, "Invalid value '0' for option -i\n"},
        CliCase{"JoinedFlags", {"-qv", "out"}, 255, false, "Unexpected value for option -q\n"},
        CliCase{"NoInput", {"-P", "p", "-O", "I", "out"}, 254, true,
                "No input file specified (use -S)\n"},
        CliCase{"NoPreset", {"-S", "in", "-O", "I", "out"}, 252, true,
                "No preset specified (use -P)\n"},
        CliCase{"NoPresetQuiet", {"-q", "-S", "in", "out"}, 252, false,
                "No preset specified (use -P)\n"},
        CliCase{"NoFormat", {"-S", "in", "-P", "p", "out"}, 253, true,
                "No output specified (use -O)\n"},
        CliCase{"EmptyFormat", {"-S", "in", "-P", "p", "-O", "", "out"}, 253, true,
                "No output specified (use -O)\n"},
        CliCase{"NoOutputPath", {"-S", "in", "-P", "p", "-O", "I", "-q"}, 253, false,
                "No output file path specified\n"}),
    [](const testing::TestParamInfo<CliCase>& info) { return std::string(info.param.name); });

// Runs that need the preset reader, the sound reader and (for complete runs)
// the analysis and writers. Until those are built, their placeholders say so
// on standard error and the test is skipped.
#define SKIP_IF_UNBUILT(result)                                                  \
  do {                                                                           \
    if ((result).err.find("is not built yet") != std::string::npos)              \
      GTEST_SKIP() << "needs modules not built yet: " << (result).err;           \
  } while (0)

class RunThroughTheProgram : public testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.file(name); }

  // A preset of n steps (n = 1 .. 8), optionally with its own iteration count.
  std::string preset(std::size_t steps, int step_end = -1) const {
    std::string text = "Analysis_Settings\nOut_Typing\nFormat_Sdif No";
    for (std::size_t k = 0; k < steps; ++k) text += " Yes";
    text += "\nAnalysis\n";
    if (step_end >= 0) text += "Step_End " + std::to_string(step_end) + "\n";
    const std::string path = file("p" + std::to_string(steps) + "_" +
                                  std::to_string(step_end) + ".preset");
    test::write_file(path, text);
    return path;
  }

  std::string sound(const std::string& name, std::int64_t frames = 44100) const {
    const std::string path = file(name);
    test::write_sound(path,
                      test::decaying_modes({{440.0, 0.5, 8.0}, {1250.0, 0.25, 20.0}}, 44100.0,
                                           frames),
                      44100);
    return path;
  }

  ProcessResult run(const std::vector<std::string>& args) const {
    return test::run_process(test::ondrel_binary(), args, dir_.path().string());
  }

  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

  test::TempDir dir_;
};

TEST_F(RunThroughTheProgram, UnreadablePreset) {
  const std::string p = file("absent.preset");
  const ProcessResult r = run({"-q", "-S", file("in.wav"), "-P", p, "-O", "I", file("out")});
  SKIP_IF_UNBUILT(r);
  EXPECT_EQ(r.status, 251);
  EXPECT_EQ(r.err, "Error reading preset '" + p + "': Error opening '" + p + "' for reading\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(RunThroughTheProgram, PresetWithoutOutput) {
  const std::string p = file("none.preset");
  test::write_file(p, "Analysis_Settings\nOut_Typing\nFormat_Sdif No\nFormat_Max No\nAnalysis\n");
  const ProcessResult r = run({"-q", "-S", file("in.wav"), "-P", p, "-O", "I", "-i", "2",
                               file("out")});
  SKIP_IF_UNBUILT(r);
  EXPECT_EQ(r.status, 253);
  EXPECT_EQ(r.err, "Preset '" + p + "' defines no output\n");
}

// Too many iterations are refused before the sound is opened: the input
// named here does not exist.
TEST_F(RunThroughTheProgram, TooManyIterations) {
  const struct {
    const char* name;
    std::string preset;
    std::vector<std::string> extra;
    std::string err;
  } cases[] = {
      {"Option", preset(5), {"-i", "6"}, "Preset only defines 5 iterations (6 requested)\n"},
      {"PresetCount", preset(2, 4), {}, "Preset only defines 2 iterations (5 requested)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"-q", "-S", file("missing.wav"), "-P", c.preset, "-O", "I"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(file("out"));
    const ProcessResult r = run(args);
    SKIP_IF_UNBUILT(r);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(exists("out.0.FIL.sdif"));
  }
}

TEST_F(RunThroughTheProgram, UnusableInput) {
  const std::string p = preset(2);
  const std::string empty = sound("empty.wav", 0);
  const std::string text = file("not-a-sound.wav");
  test::write_file(text, "this is not a sound file\n");
  const struct {
    const char* name;
    std::string input;
    std::string err;
  } cases[] = {
      {"Missing", file("missing.wav"), "Error opening input file '" + file("missing.wav") + "'\n"},
      {"NotASound", text, "Error opening input file '" + text + "'\n"},
      {"NoFrames", empty, "Input file '" + empty + "' holds no sound frames\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = run({"-q", "-S", c.input, "-P", p, "-O", "ILMO", file("out")});
    SKIP_IF_UNBUILT(r);
    EXPECT_EQ(r.status, 251);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists("out.0.FIL.sdif"));
    EXPECT_FALSE(exists("out.0.ll"));
  }
}

TEST_F(RunThroughTheProgram, OutputThatIsTheInputIsRefused) {
  const std::string input = sound("x.0.max");
  const std::string before = test::read_file(input);
  std::filesystem::create_symlink(input, file("link.1.ll"));
  const struct {
    const char* name;
    const char* codes;
    std::string base;
    std::string clash;
  } cases[] = {
      {"SameName", "M", file("x"), input},
      {"ThroughALink", "L", file("link"), file("link.1.ll")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = run({"-q", "-S", input, "-P", preset(2), "-O", c.codes, c.base});
    SKIP_IF_UNBUILT(r);
    EXPECT_EQ(r.status, 250);
    EXPECT_EQ(r.err, "Error: output file '" + c.clash + "' is the input file\n");
    EXPECT_EQ(test::read_file(input), before);
    EXPECT_FALSE(exists("x.1.max"));
    EXPECT_FALSE(exists("link.0.ll"));
  }
}

TEST_F(RunThroughTheProgram, OneIterationFinalFilAndMax) {
  const std::string input = sound("bell.wav");
  const ProcessResult r = run({"-S", input, "-P", preset(3), "-O", "im", "-i", "1", file("out")});
  SKIP_IF_UNBUILT(r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(exists("out.0.FIL.sdif"));
  EXPECT_TRUE(exists("out.0.max"));
  EXPECT_FALSE(exists("out.1.FIL.sdif"));
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 12u) << r.out;
  EXPECT_EQ(lines[6], "Input: '" + input + "'");
  EXPECT_EQ(lines[7], "Iteration 0");
  // The single basic model is what the max file holds, one line per resonance.
  const std::vector<std::string> max_lines = lines_of(test::read_file(file("out.0.max")));
  EXPECT_EQ(lines[10], " matched into " + std::to_string(max_lines.size()) + " resonances");
}

TEST_F(RunThroughTheProgram, ThreeIterationsEveryFilFinalLispQuiet) {
  const std::string input = sound("bell.wav");
  const ProcessResult r = run({"-q", "-S", input, "-P", preset(3), "-O", "Il", file("out")});
  SKIP_IF_UNBUILT(r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  for (const char* name : {"out.0.FIL.sdif", "out.1.FIL.sdif", "out.2.FIL.sdif", "out.2.ll"})
    EXPECT_TRUE(exists(name)) << name;
  EXPECT_FALSE(exists("out.0.ll"));
  EXPECT_FALSE(exists("out.1.ll"));
}

TEST_F(RunThroughTheProgram, VerboseNamesEveryFile) {
  const std::string input = sound("bell.wav");
  const ProcessResult r = run({"-v", "-S", input, "-P", preset(2), "-O", "oM", file("out")});
  SKIP_IF_UNBUILT(r);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string& out = r.out;
  const auto at = [&](const std::string& s) { return out.find(s); };
  EXPECT_NE(at("Creating basic model with options:\n"), std::string::npos);
  EXPECT_NE(at("Merging models with options:\n"), std::string::npos);
  EXPECT_LT(at("Writing max file '" + file("out.0.max") + "'\n"), at("Iteration 1\n"));
  EXPECT_LT(at("Iteration 1\n"), at("Writing SDIF file '" + file("out.1.FOF.sdif") + "'\n"));
  EXPECT_LT(at("Writing SDIF file '" + file("out.1.FOF.sdif") + "'\n"),
            at("Writing max file '" + file("out.1.max") + "'\n"));
  EXPECT_EQ(at("Writing SDIF file '" + file("out.0.FOF.sdif")), std::string::npos);
}

// A file that cannot be created at iteration 1 of 3 (a directory stands in
// its place): the run stops there and the file of iteration 0 remains.
TEST_F(RunThroughTheProgram, WriteFailureStopsTheRun) {
  const std::string input = sound("bell.wav");
  std::filesystem::create_directory(file("out.1.max"));
  const ProcessResult r = run({"-q", "-S", input, "-P", preset(3), "-O", "M", file("out")});
  SKIP_IF_UNBUILT(r);
  EXPECT_EQ(r.status, 250);
  EXPECT_EQ(r.err, "Error: Error opening '" + file("out.1.max") + "' for writing\n");
  EXPECT_TRUE(exists("out.0.max"));
  EXPECT_FALSE(exists("out.2.max"));
}

}  // namespace
}  // namespace ondrel
