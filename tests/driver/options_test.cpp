/*
 * Checks how a command line turns into either complete run options or a stop with its messages and
 * exit status. Argument lists go through one helper that captures the result and both streams, and
 * the expected text is mostly built with the program's own banner and usage printers. Those
 * printers have tests of their own, so a comparison against them rests on text that is pinned
 * elsewhere. A table holds command lines that stop; the tests after it deal mainly with those that
 * yield options.
 */
#include "driver/options.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/version_line.hpp"

namespace ondrel {
namespace {

// The outcome of one parse with the full text of both streams. Tests that read the options assert
// first that they are present and show err when they are not.
struct Parsed {
  CommandLine cl;
  std::string out;
  std::string err;
};

// Puts a program name in front, as main would receive it. The pointers in argv lead into the
// strings of args, which live until the call is over; no null pointer ends the array, so the count
// is what bounds it.
Parsed parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"ondrel"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  Parsed p;
  p.cl = parse_command_line(static_cast<int>(argv.size()), argv.data(), out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

std::string banner() {
  std::ostringstream s;
  print_banner(s);
  return s.str();
}

// Uses the same program name that parse passes as argv[0], so that this text can equal what the
// parser prints.
std::string usage(bool full) {
  std::ostringstream s;
  print_usage(s, "ondrel", full);
  return s.str();
}

// The newline that ends the text opens no further line, but an empty line before it is kept:
// "a\n\n" gives "a" and "".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Banner, HasTheVersionBuildStampAndSoundLibraryVersion) {
  const std::string text = banner();
  // Checked on the raw text because lines_of gives the same lines with or without the last
  // newline.
  ASSERT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[0].find("ondrel"), std::string::npos);
  EXPECT_TRUE(test::is_version_line(lines[1])) << lines[1];
  EXPECT_EQ(lines[2], "");
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // line begins with the library's name and its version at run time.
  EXPECT_EQ(lines[3].rfind(std::string("sound file IO using ") + sf_version_string(), 0), 0u)
      << lines[3];
  EXPECT_NE(lines[4].find("GNU L"), std::string::npos);
  EXPECT_EQ(lines[5], "");
}

TEST(Usage, ShortFormIsTheUsageLineAndTheHint) {
  std::ostringstream s;
  print_usage(s, "./bin/ondrel", false);
  EXPECT_EQ(s.str(),
            "Usage: ./bin/ondrel -S <input> -P <preset> -O <codes> [-i<iter>] [-q] [-v] <output>\n"
            "or -h for help\n"
            "\n");
}

TEST(Usage, FullFormHasSeventeenLinesOfHelpAndAnEmptyLine) {
  const std::vector<std::string> lines = lines_of(usage(true));
  // The usage line, seventeen lines of help counting the blank one at index 1, and the empty line
  // that closes the text.
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[0],
            "Usage: ondrel -S <input> -P <preset> -O <codes> [-i<iter>] [-q] [-v] <output>");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Output file paths will be constructed by appending ");
  EXPECT_EQ(lines[4], "  <suffix> is one of FIL.sdif, FOF.sdif, ll, or max");
  EXPECT_EQ(lines[8], "-O<codes> or -O <codes>: selects output(s) based on characters in <code>");
  EXPECT_EQ(lines[14], "  o or O: FOF SDIF format (FOF.sdif extension)");
  EXPECT_EQ(lines[17], "-v: verbose messages");
  EXPECT_EQ(lines[18], "");
}

// Command lines that stop before a run: what each stream shows and the status.
struct StopCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  std::vector<std::string> args;
  bool banner;            // the banner heads standard output
  const char* usage;      // after the banner: "short", "full" or ""
  std::string err;
  // 1 after help or no arguments, -1 for an argument that cannot be parsed, -2 without input, -4
  // without preset, -3 without output codes or output path.
  int status;
};

class StoppingCommandLine : public testing::TestWithParam<StopCase> {};

// Both streams are compared whole, so a banner printed too early or a message on the wrong stream
// fails the row.
TEST_P(StoppingCommandLine, PrintsItsMessageAndStatus) {
  const StopCase& c = GetParam();
  const Parsed p = parse(c.args);
  EXPECT_FALSE(p.cl.options.has_value());
  EXPECT_EQ(p.cl.status, c.status);
  EXPECT_EQ(p.err, c.err);
  std::string out = c.banner ? banner() : "";
  if (std::string(c.usage) == "short") out += usage(false);
  if (std::string(c.usage) == "full") out += usage(true);
  EXPECT_EQ(p.out, out);
}

// The blank before the newline belongs to the expected text.
const char* const use_help = "use -h for help \n";

INSTANTIATE_TEST_SUITE_P(
    Table, StoppingCommandLine,
    testing::Values(
        StopCase{"NoArguments", {}, true, "short", "", 1},
        StopCase{"Help", {"-h"}, true, "full", "", 1},
        StopCase{"HelpUnderQuiet", {"-h", "-q"}, true, "full", "", 1},
        StopCase{"HelpSkipsTheChecks", {"-v", "-h", "out"}, true, "full", "", 1},
        StopCase{"UnknownOptionBeforeHelp", {"-x", "-h"}, false, "",
                 std::string("unknown option -x\n") + use_help, -1},
        StopCase{"UnknownOptionIsCaseSensitive", {"-s", "in", "out"}, false, "",
                 std::string("unknown option -s\n") + use_help, -1},
        StopCase{"LoneDash", {"-", "out"}, false, "", std::string("unknown option -\n") + use_help,
                 -1},
        StopCase{"NonOptionNotLast", {"in", "out"}, false, "",
                 std::string("invalid argument in\n") + use_help, -1},
        StopCase{"SecondNonOptionEvenWhenLastIsOne", {"-S", "in", "stray", "-P", "p", "out"},
                 false, "", std::string("invalid argument stray\n") + use_help, -1},
        StopCase{"EmptyArgumentNotLast", {"", "out"}, false, "",
                 std::string("invalid argument \n") + use_help, -1},
        StopCase{"ValueWouldBeTheOutput", {"-S", "in", "-P", "p", "-O", "I"}, false, "",
                 "Missing value for option -O\n", -1},
        StopCase{"QuietInputWithoutOutput", {"-q", "-S", "in"}, false, "",
                 "Missing value for option -S\n", -1},
        StopCase{"OptionIsLast", {"-S", "in", "-P"}, false, "", "", -1},
        StopCase{"IterationsIsLast", {"-i"}, false, "", "", -1},
        StopCase{"BadCode", {"-OIx", "out"}, false, "",
                 "Unexpected code 'x' for -O option (valid codes: IiLlMmOo)\n", -1},
        StopCase{"BadCodeAsNextArgument", {"-O", "f", "out"}, false, "",
                 "Unexpected code 'f' for -O option (valid codes: IiLlMmOo)\n", -1},
        StopCase{"IterationsZero", {"-i", "0", "out"}, false, "",
                 "Invalid value '0' for option -i\n", -1},
        StopCase{"IterationsTrailingText", {"-i3x", "out"}, false, "",
                 "Invalid value '3x' for option -i\n", -1},
        StopCase{"IterationsLeadingBlank", {"-i", " 3", "out"}, false, "",
                 "Invalid value ' 3' for option -i\n", -1},
        StopCase{"IterationsEmpty", {"-i", "", "out"}, false, "",
                 "Invalid value '' for option -i\n", -1},
        StopCase{"IterationsPlusSign", {"-i+3", "out"}, false, "",
                 "Invalid value '+3' for option -i\n", -1},
        StopCase{"IterationsMinusSign", {"-i", "-3", "out"}, false, "",
                 "Invalid value '-3' for option -i\n", -1},
        StopCase{"IterationsOverflow", {"-i4294967296", "out"}, false, "",
                 "Invalid value '4294967296' for option -i\n", -1},
        StopCase{"QuietVerboseJoined", {"-qv", "out"}, false, "",
                 "Unexpected value for option -q\n", -1},
        StopCase{"HelpWithValue", {"-hx"}, false, "", "Unexpected value for option -h\n", -1},
        StopCase{"NoInput", {"-P", "p", "-O", "I", "out"}, true, "",
                 "No input file specified (use -S)\n", -2},
        StopCase{"NoInputComesFirst", {"out"}, true, "", "No input file specified (use -S)\n", -2},
        StopCase{"NoPreset", {"-S", "in", "-O", "I", "out"}, true, "",
                 "No preset specified (use -P)\n", -4},
        StopCase{"NoPresetQuiet", {"-q", "-S", "in", "out"}, false, "",
                 "No preset specified (use -P)\n", -4},
        StopCase{"NoFormat", {"-S", "in", "-P", "p", "out"}, true, "",
                 "No output specified (use -O)\n", -3},
        StopCase{"EmptyFormat", {"-S", "in", "-P", "p", "-O", "", "out"}, true, "",
                 "No output specified (use -O)\n", -3},
        StopCase{"NoOutputPath", {"-S", "in", "-P", "p", "-O", "I", "-v"}, true, "",
                 "No output file path specified\n", -3}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A capital letter asks for a file at each iteration, a small one for the final iteration only. In
// "IiLm" the i comes after the I, so FIL ends as final_only.
TEST(CommandLine, CodesCombineAndLaterCodesWin) {
  const Parsed p = parse({"-S", "in", "-P", "p", "-O", "IiLm", "out"});
  ASSERT_TRUE(p.cl.options.has_value()) << p.err;
  const OutputSelection& o = p.cl.options->output;
  EXPECT_EQ(o.fil, OutputMode::final_only);
  EXPECT_EQ(o.fof, OutputMode::none);
  EXPECT_EQ(o.lisp, OutputMode::each_iteration);
  EXPECT_EQ(o.max, OutputMode::final_only);

  // Codes add up over repeated -O options: "oL" then "lO" swaps the modes of FOF and lisp, and the
  // empty value that follows clears nothing.
  const Parsed q = parse({"-S", "in", "-P", "p", "-OoL", "-OlO", "-O", "", "out"});
  ASSERT_TRUE(q.cl.options.has_value()) << q.err;
  EXPECT_EQ(q.cl.options->output.fof, OutputMode::each_iteration);
  EXPECT_EQ(q.cl.options->output.lisp, OutputMode::final_only);
  EXPECT_EQ(q.cl.options->output.fil, OutputMode::none);
}

// Blanks at either end of a path survive. An empty preset path counts as given, whereas an empty
// -O alone is refused in the table.
TEST(CommandLine, CompleteOptionsKeepPathsAsGiven) {
  const Parsed p = parse({"-S", " my sound.wav", "-P", "", "-Oi", "-i3", "base path "});
  ASSERT_TRUE(p.cl.options.has_value()) << p.err;
  EXPECT_EQ(p.cl.status, 0);
  const RunOptions& o = *p.cl.options;
  EXPECT_EQ(o.input_path, " my sound.wav");
  EXPECT_EQ(o.preset_path, "");  // present and empty
  EXPECT_EQ(o.output_path, "base path ");
  EXPECT_EQ(o.iterations, 3u);
  EXPECT_EQ(o.verbosity, Verbosity::normal);
  EXPECT_FALSE(o.help);
  EXPECT_EQ(p.out, banner());
  EXPECT_EQ(p.err, "");
}

// Attached and separate values mean the same, and a repeated option replaces the earlier value,
// unlike -O, whose codes accumulate.
TEST(CommandLine, AttachedValuesAndRepeatsReplace) {
  const Parsed p = parse({"-Sfirst", "-Ssecond", "-Pp", "-OI", "-i", "3", "-i12", "out"});
  ASSERT_TRUE(p.cl.options.has_value()) << p.err;
  EXPECT_EQ(p.cl.options->input_path, "second");
  EXPECT_EQ(p.cl.options->preset_path, "p");
  EXPECT_EQ(p.cl.options->iterations, 12u);
  // A value that begins with a dash is still the option's value.
  const Parsed q = parse({"-S", "-weird", "-P", "p", "-O", "l", "-out"});
  EXPECT_FALSE(q.cl.options.has_value());  // the last argument is an option: no output path
  // The complaint is about -o, from "-out", and not about -w, which shows that "-weird" was
  // consumed as the value of -S.
  EXPECT_EQ(q.err, "unknown option -o\nuse -h for help \n");
}

TEST(CommandLine, LastOfQuietAndVerboseWins) {
  const struct {
    std::vector<std::string> flags;
    Verbosity expected;
  } cases[] = {{{"-q", "-v"}, Verbosity::verbose},
               {{"-v", "-q"}, Verbosity::quiet},
               {{"-q"}, Verbosity::quiet},
               {{}, Verbosity::normal}};
  for (const auto& c : cases) {
    std::vector<std::string> args{"-S", "in", "-P", "p", "-O", "M"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    // The output path has to come last, so the flags under test go in before it.
    args.push_back("out");
    const Parsed p = parse(args);
    SCOPED_TRACE(testing::PrintToString(c.flags));
    ASSERT_TRUE(p.cl.options.has_value()) << p.err;
    EXPECT_EQ(p.cl.options->verbosity, c.expected);
    // Quiet suppresses the banner even when a -v came earlier.
    EXPECT_EQ(p.out, c.expected == Verbosity::quiet ? "" : banner());
  }
}

// 4294967295 is the largest 32-bit unsigned value; the table's IterationsOverflow row refuses the
// next one.
TEST(CommandLine, LargestIterationCountIsAccepted) {
  const Parsed p = parse({"-S", "in", "-P", "p", "-O", "M", "-i", "4294967295", "out"});
  ASSERT_TRUE(p.cl.options.has_value()) << p.err;
  EXPECT_EQ(p.cl.options->iterations, 4294967295u);
}

}  // namespace
}  // namespace ondrel
