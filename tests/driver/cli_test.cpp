// The built program, run as a user runs it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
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

// getline drops each newline, and a final newline starts no further line: "a\n" gives one line,
// "a\n\n" gives "a" and "", and empty text gives none. A missing last newline therefore can't be
// seen in the result, so a caller that cares has to look at the text itself.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Standard output: the six banner lines, then what follows them.
void expect_banner_then(const std::string& out, const std::vector<std::string>& rest) {
  // back() on an empty string is undefined, so this has to stop the helper first. An ASSERT here
  // returns from the helper only; the calling test goes on.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  const std::vector<std::string> lines = lines_of(out);
  // The exact count catches surplus output and also guards the fixed indices below, up to lines[6
  // + k] for the last expected line.
  ASSERT_EQ(lines.size(), 6 + rest.size()) << out;
  EXPECT_NE(lines[0].find("ondrel"), std::string::npos);
  EXPECT_TRUE(test::is_version_line(lines[1])) << lines[1];
  EXPECT_EQ(lines[2], "");
  // rfind with position 0 can match only at the start, so this is a prefix test that allows more
  // text after the version. The version comes from the library this test is linked with, so the
  // program has to use the same one.
  EXPECT_EQ(lines[3].rfind(std::string("sound file IO using ") + sf_version_string(), 0), 0u);
  EXPECT_EQ(lines[5], "");
  for (std::size_t k = 0; k < rest.size(); ++k) EXPECT_EQ(lines[6 + k], rest[k]) << k;
}

// Starts with a space because the tests put it directly behind the program name.
const std::string usage_line =
    " -S <input> -P <preset> -O <codes> [-i<iter>] [-q] [-v] <output>";

TEST(Cli, NoArgumentsShowsBannerAndShortUsage) {
  test::TempDir dir;
  const ProcessResult r = test::run_process(test::ondrel_binary(), {}, dir.path().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  // The last, empty entry stands for a blank line: the output ends with "or -h for help", its
  // newline and one more newline, nine lines in all.
  expect_banner_then(r.out, {"Usage: " + test::ondrel_binary() + usage_line, "or -h for help", ""});
}

TEST(Cli, UsageNamesTheProgramAsInvoked) {
  test::TempDir dir;
  // The fourth argument is the name the program sees itself started under, which the usage line
  // has to repeat instead of the path of the binary. The -q after -h doesn't suppress the banner.
  const ProcessResult r =
      test::run_process(test::ondrel_binary(), {"-h", "-q"}, dir.path().string(), "my-ondrel");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = lines_of(r.out);
  // 25 lines: 0 to 5 are the banner, 6 is the usage line, 7 to 23 the help text with its leading
  // blank line, and 24 a closing blank line. An ASSERT, because the checks below index up to 24.
  ASSERT_EQ(lines.size(), 6u + 1u + 17u + 1u) << r.out;
  EXPECT_EQ(lines[6], "Usage: my-ondrel" + usage_line);
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[23], "-v: verbose messages");
  EXPECT_EQ(lines[24], "");
}

// One command line and all that is expected of it. The name becomes part of the test's name, so it
// has to be unique in the table and made of letters, digits or underscores.
struct CliCase {
  const char* name;
  std::vector<std::string> args;
  // A POSIX parent sees only the low eight bits of an exit status, so a program that returns -1 is
  // seen here as 255.
  int status;  // as the system reports it
  // True where the command line parses but something required is missing and -q isn't given; a
  // line that fails to parse stops before the banner.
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
    // With nothing expected after it, the output must be exactly the six banner lines.
    expect_banner_then(r.out, {});
  } else {
    EXPECT_EQ(r.out, "");
  }
  // Nothing is created by a command line that stops.
  std::size_t entries = 0;
  // The same folder was handed to run_process for its own use, so names that begin with a dot are
  // not counted. The iterator leaves out "." and "..", and a file name it yields is not empty, so
  // front() has a character to read.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    entries += e.path().filename().string().front() == '.' ? 0 : 1;
  EXPECT_EQ(entries, 0u);
}

// The space before the newline is part of the message; standard error is compared as a whole.
const std::string use_help = "use -h for help \n";

// The last argument is kept for the output path. In ValueWouldBeTheOutput the "I" is therefore not
// taken as the value of -O, while in OptionIsLast -O itself is last and the run stops with 255 and
// no message. In NoOutputPath the last argument is an option, so no path is left. NoPresetQuiet
// lacks both -P and -O and gets 252, which shows that the preset is checked before the format.
// JoinedFlags has "v" read as a value attached to -q, just as "-i0" carries its 0.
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

// Runs the program on real presets and sounds. googletest builds a new fixture for each test, so
// each starts with its own folder and can't see files left by another.
class RunThroughTheProgram : public testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.file(name); }

  // A preset of n steps (n = 1 .. 8), optionally with its own iteration count.
  std::string preset(std::size_t steps, int step_end = -1) const {
    // The leading "No" defines no step; each "Yes" after it adds one. preset(2) writes
    // "Format_Sdif No Yes Yes", which allows iterations 0 and 1.
    std::string text = "Analysis_Settings\nOut_Typing\nFormat_Sdif No";
    for (std::size_t k = 0; k < steps; ++k) text += " Yes";
    text += "\nAnalysis\n";
    // Step_End is the index of the last iteration, not a count: preset(2, 4) asks for iterations 0
    // to 4, five of them, though only two steps exist. A negative value leaves the line out.
    if (step_end >= 0) text += "Step_End " + std::to_string(step_end) + "\n";
    // Both numbers go into the name, so presets with different arguments can exist side by side in
    // one test, such as p5_-1.preset and p2_4.preset.
    const std::string path = file("p" + std::to_string(steps) + "_" +
                                  std::to_string(step_end) + ".preset");
    test::write_file(path, text);
    return path;
  }

  // The default length is one second at 44100 Hz. With frames = 0 the result is a sound file
  // without any samples, which UnusableInput relies on.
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
  // The sound named on this command line doesn't exist either, so 251 with the preset's message
  // shows that the preset is read first.
  EXPECT_EQ(r.status, 251);
  EXPECT_EQ(r.err, "Error reading preset '" + p + "': Error opening '" + p + "' for reading\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(RunThroughTheProgram, PresetWithoutOutput) {
  const std::string p = file("none.preset");
  test::write_file(p, "Analysis_Settings\nOut_Typing\nFormat_Sdif No\nFormat_Max No\nAnalysis\n");
  const ProcessResult r = run({"-q", "-S", file("in.wav"), "-P", p, "-O", "I", "-i", "2",
                               file("out")});
  // The preset has no "Yes" and so no steps, yet two iterations are requested. The answer is
  // "defines no output" and not a complaint about the count, so that check comes first.
  EXPECT_EQ(r.status, 253);
  EXPECT_EQ(r.err, "Preset '" + p + "' defines no output\n");
}

// Too many iterations are refused before the sound is opened: the input
// named here does not exist.
TEST_F(RunThroughTheProgram, TooManyIterations) {
  // In the first case -i asks for 6 of 5 steps. In the second no -i is given, and the preset's own
  // Step_End of 4 means 5 iterations against 2 steps.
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
    // The output path has to be the last argument, so the extra options go in before it.
    args.push_back(file("out"));
    const ProcessResult r = run(args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(exists("out.0.FIL.sdif"));
  }
}

TEST_F(RunThroughTheProgram, UnusableInput) {
  const std::string p = preset(2);
  // This file has a valid header and opens; it is turned down for its length, with a message
  // different from that of the two files that can't be opened.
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
    EXPECT_EQ(r.status, 251);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists("out.0.FIL.sdif"));
    EXPECT_FALSE(exists("out.0.ll"));
  }
}

// Neither the sound nor the preset is ever written over, by name or through
// a link.
TEST_F(RunThroughTheProgram, OutputThatIsAnInputIsRefused) {
  // The sound is deliberately named like an output: base "x" with code M yields x.0.max, the file
  // of iteration 0. The preset below is named pp.0.ll for the same reason.
  const std::string input = sound("x.0.max");
  const std::string p = file("pp.0.ll");
  std::filesystem::copy_file(preset(2), p);
  const std::string sound_before = test::read_file(input);
  const std::string preset_before = test::read_file(p);
  // Both links carry the name of an iteration 1 file. A check made just before each write would
  // already have left iteration 0's file behind, so the whole list of outputs has to be compared
  // with the inputs before the first write.
  std::filesystem::create_symlink(input, file("link.1.ll"));
  std::filesystem::create_symlink(p, file("plink.1.max"));
  const struct {
    const char* name;
    const char* codes;
    std::string base;
    std::string clash;
  } cases[] = {
      {"SoundByName", "M", file("x"), input},
      {"SoundThroughALink", "L", file("link"), file("link.1.ll")},
      {"PresetByName", "L", file("pp"), p},
      {"PresetThroughALink", "M", file("plink"), file("plink.1.max")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = run({"-q", "-S", input, "-P", p, "-O", c.codes, c.base});
    EXPECT_EQ(r.status, 250);
    // The message gives the output path as it would be written, so for a link it shows the link
    // and not its target. A clash with the preset uses the same wording.
    EXPECT_EQ(r.err, "Error: output file '" + c.clash + "' is the input file\n");
    EXPECT_EQ(test::read_file(input), sound_before);
    EXPECT_EQ(test::read_file(p), preset_before);
    // These are the files of the other iteration in each case; finding one would mean the run had
    // started writing before it noticed the clash.
    for (const char* name : {"x.1.max", "link.0.ll", "pp.1.ll", "plink.0.max"}) EXPECT_FALSE(exists(name)) << name;
  }
}

TEST_F(RunThroughTheProgram, OneIterationFinalFilAndMax) {
  const std::string input = sound("bell.wav");
  // The preset has three steps, but -i 1 makes iteration 0 the final one as well, and lowercase
  // codes write the final iteration only.
  const ProcessResult r = run({"-S", input, "-P", preset(3), "-O", "im", "-i", "1", file("out")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(exists("out.0.FIL.sdif"));
  EXPECT_TRUE(exists("out.0.max"));
  EXPECT_FALSE(exists("out.1.FIL.sdif"));
  const std::vector<std::string> lines = lines_of(r.out);
  // Stops the test before the fixed indices below are read from output that is too short.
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
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string& out = r.out;
  // A missing text gives npos, the largest size_t, so an EXPECT_LT below fails when its left side
  // is missing. The right side of one order check is the left side of the next, which links them
  // into one sequence.
  const auto at = [&](const std::string& s) { return out.find(s); };
  EXPECT_NE(at("Creating basic model with options:\n"), std::string::npos);
  // The default settings, resolved at 44100 Hz: 8192-sample FFT, 2-bin threshold.
  EXPECT_NE(at("  FFT size: 0.18576s\n"), std::string::npos);
  // One bin is 44100 / 8192 = 5.3833 Hz wide, so two bins are 10.7666 Hz; the FFT size above is
  // 8192 / 44100 = 0.18576 s.
  EXPECT_NE(at("  Peak matching threshold: 10.7666Hz\n"), std::string::npos);
  EXPECT_NE(at("  Matching threshold: 10.7666Hz\n"), std::string::npos);
  EXPECT_NE(at("Merging models with options:\n"), std::string::npos);
  EXPECT_LT(at("Writing max file '" + file("out.0.max") + "'\n"), at("Iteration 1\n"));
  EXPECT_LT(at("Iteration 1\n"), at("Writing SDIF file '" + file("out.1.FOF.sdif") + "'\n"));
  EXPECT_LT(at("Writing SDIF file '" + file("out.1.FOF.sdif") + "'\n"),
            at("Writing max file '" + file("out.1.max") + "'\n"));
  // Lowercase o is written at the final iteration only, here iteration 1.
  EXPECT_EQ(at("Writing SDIF file '" + file("out.0.FOF.sdif")), std::string::npos);
}

// A file that cannot be created at iteration 1 of 3 (a directory stands in
// its place): the run stops there and the file of iteration 0 remains.
TEST_F(RunThroughTheProgram, WriteFailureStopsTheRun) {
  const std::string input = sound("bell.wav");
  std::filesystem::create_directory(file("out.1.max"));
  const ProcessResult r = run({"-q", "-S", input, "-P", preset(3), "-O", "M", file("out")});
  EXPECT_EQ(r.status, 250);
  // The first "Error: " is put in front by the run; the rest is the message of the failed write.
  EXPECT_EQ(r.err, "Error: Error opening '" + file("out.1.max") + "' for writing\n");
  EXPECT_TRUE(exists("out.0.max"));
  // Only iteration 2 is checked for absence, because exists() is also true for the directory at
  // out.1.max.
  EXPECT_FALSE(exists("out.2.max"));
}


// Damaged and foreign sound files: each is refused with its message before any
// output file is written, or, where the sound library still opens it, analysed
// as far as its data goes.
TEST_F(RunThroughTheProgram, DamagedAndForeignSounds) {
  const std::string p = preset(1);
  const std::string whole = test::read_file(sound("whole.wav"));
  // substr returns a shorter string whole instead of failing, so this makes sure that the 20 and
  // 44 byte pieces below are real cuts.
  ASSERT_GT(whole.size(), 44u + 8000u);
  const auto make = [&](const std::string& name, const std::string& bytes) {
    test::write_file(file(name), bytes);
    return file(name);
  };
  const std::string header_only = make("header-only.wav", whole.substr(0, 44));
  const std::string cut_in_header = make("cut-in-header.wav", whole.substr(0, 20));
  // Zero bytes, without even a header, so this one fails on opening, unlike the sound without
  // frames in UnusableInput.
  const std::string empty = make("empty.wav", "");
  // The length of 16 has to be given because the literal contains zero bytes; built from the
  // pointer alone, the string would end at the first of them, after 8 bytes.
  const std::string png = make("picture.wav", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) +
                                                  std::string(200, '\x7f'));
  const std::string text = make("notes.wav", "a text file, not a sound\n");
  const struct {
    const char* name;
    std::string input;
    std::string err;
  } refused[] = {
      {"HeaderOnly", header_only, "Error opening input file '" + header_only + "'\n"},
      {"CutInHeader", cut_in_header, "Error opening input file '" + cut_in_header + "'\n"},
      {"Empty", empty, "Error opening input file '" + empty + "'\n"},
      {"Picture", png, "Error opening input file '" + png + "'\n"},
      {"Text", text, "Error opening input file '" + text + "'\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = run({"-q", "-S", c.input, "-P", p, "-O", "IOLM", file("out")});
    EXPECT_EQ(r.status, 251);
    EXPECT_EQ(r.err, c.err);
    for (const char* name : {"out.0.FIL.sdif", "out.0.FOF.sdif", "out.0.ll", "out.0.max"})
      EXPECT_FALSE(exists(name)) << name;
  }

  // Cut in the middle of its data: the frames that are there are analysed,
  // the rest reads as silence, and the run succeeds.
  const std::string cut = make("cut.wav", whole.substr(0, 44 + 4 * 6000));
  // The base "cut" gives cut.0.max, which doesn't collide with the input cut.wav beside it.
  const ProcessResult r = run({"-q", "-S", cut, "-P", p, "-O", "m", file("cut")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(exists("cut.0.max"));
}

TEST_F(RunThroughTheProgram, StereoSoundIsRefusedBeforeAnyFile) {
  const std::string input = file("stereo.wav");
  const std::vector<float> mono = test::decaying_modes({{440.0, 0.5, 8.0}}, 44100.0, 22050);
  std::vector<float> stereo;
  // Samples are interleaved, so each mono value is stored twice in a row: 22050 values become
  // 44100 floats, still 22050 frames of two channels.
  for (float v : mono) stereo.insert(stereo.end(), {v, v});
  test::write_sound(input, stereo, 44100, 2);
  const ProcessResult r = run({"-q", "-S", input, "-P", preset(2), "-O", "IOLM", file("out")});
  // The file opens without trouble, so this is not the 251 of an unreadable input but the 250 of a
  // run that fails later.
  EXPECT_EQ(r.status, 250);
  EXPECT_EQ(r.err, "Error: only mono sound files are supported\n");
  for (const char* name : {"out.0.FIL.sdif", "out.0.FOF.sdif", "out.0.ll", "out.0.max"})
    EXPECT_FALSE(exists(name)) << name;
}

// Every recording and edge case of the shared corpus runs through the program
// with both corpus presets; every recording gives a non-empty model with the
// default settings, or, for a sound too short for 0.1 s windows, with 30 ms
// windows. Silence gives an empty model; the stereo file is refused.
TEST_F(RunThroughTheProgram, CorpusSounds) {
  const std::string corpus = test::corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  std::vector<std::filesystem::path> recordings;
  for (const auto& entry : std::filesystem::directory_iterator(corpus + "/real"))
    recordings.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the order of runs and messages the same from one
  // machine to the next.
  std::sort(recordings.begin(), recordings.end());
  // With no recordings the loop below would pass without testing anything.
  ASSERT_FALSE(recordings.empty());
  const std::string short_windows = file("short.preset");
  test::write_file(short_windows,
                   "Analysis_Settings\nOut_Typing\nFormat_Sdif No Yes\n"
                   "Spectral_Estimation\nWindow_Duration 0.03\nAnalysis\nStep_End 0\n");
  // Runs the program and returns the number of resonances, one per line of the max file. Code m
  // writes only the final iteration, so the caller passes ".0.max" for a one-iteration preset and
  // ".2.max" for three. The checks are EXPECTs because an ASSERT can't be used in a function that
  // returns a value.
  const auto model_lines = [&](const std::string& sound_path, const std::string& preset_path,
                               const std::string& base, const char* last_file) {
    const ProcessResult r = run({"-q", "-S", sound_path, "-P", preset_path, "-O", "m", base});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return lines_of(test::read_file(base + last_file)).size();
  };
  for (const auto& sound_path : recordings) {
    SCOPED_TRACE(sound_path.filename().string());
    const std::string base = file(sound_path.stem().string());
    const std::size_t one = model_lines(sound_path.string(),
                                        corpus + "/presets/p1_default_1iter.preset", base, ".0.max");
    const std::size_t three = model_lines(
        sound_path.string(), corpus + "/presets/p3_three_iter_doubling.preset", base, ".2.max");
    EXPECT_GE(three, one);  // merging never loses a resonance
    if (one == 0) {
      // This run writes to the same .0.max as the first one, which is why its line count was taken
      // before.
      EXPECT_GT(model_lines(sound_path.string(), short_windows, base, ".0.max"), 0u);
    }
  }
  const std::string p1 = corpus + "/presets/p1_default_1iter.preset";
  const ProcessResult silence = run({"-q", "-S", corpus + "/edge/e02_silence_1s.wav", "-P", p1,
                                     "-O", "M", file("silence")});
  EXPECT_EQ(silence.status, 0) << silence.err;
  // A silent sound still counts as success; its model simply has no lines.
  EXPECT_EQ(test::read_file(file("silence.0.max")), "");
  // Only a successful exit is asked of the burst, not a number of resonances.
  const ProcessResult burst = run({"-q", "-S", corpus + "/edge/e03_short_20ms_burst.wav", "-P", p1,
                                   "-O", "m", file("burst")});
  EXPECT_EQ(burst.status, 0) << burst.err;
  const ProcessResult stereo = run({"-q", "-S", corpus + "/edge/e01_stereo_gm014_tubular_bells_n060.wav",
                                    "-P", p1, "-O", "m", file("stereo")});
  EXPECT_EQ(stereo.status, 250);
  EXPECT_EQ(stereo.err, "Error: only mono sound files are supported\n");
  EXPECT_FALSE(exists("stereo.0.max"));
}

}  // namespace
}  // namespace ondrel
