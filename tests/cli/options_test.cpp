/*
 * Runs parse_arguments and options_help on a small made-up option table. Accepted command lines
 * are flattened to one string by summary, so each case checks ids, values, operands and their
 * order in a single comparison. Refused ones must throw UsageError with the exact text. Both kinds
 * of case share the table specs, so a change to it can alter the expected strings of either.
 */
#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::cli {
namespace {

// The expected strings contain these numbers, from quiet = 0 to log_axis = 5, so a new entry
// belongs at the end. Help and version appear as -1 and -2.
enum Id { quiet, verbose, sound, fmax, fmin, log_axis };

// '\0' stands for no short letter, a null name for no long form, and a null value name for an
// option that takes no value. fmax and fmin share their first two letters so that --fm is
// ambiguous while --fma is not.
const OptionSpec specs[] = {
    {quiet, 'q', "quiet", nullptr, "print nothing but errors"},
    {verbose, 'v', nullptr, nullptr, "say more"},
    {sound, 'S', "sound", "FILE", "the sound"},
    {fmax, '\0', "fmax", "HZ", "highest frequency"},
    {fmin, '\0', "fmin", "HZ", "lowest frequency"},
    {log_axis, '\0', "log", nullptr, "logarithmic axis"},
    help_option,
    version_option,
};

// What a command line comes to, written as "id=value" words and operands.
std::string summary(const Arguments& a) {
  std::string s;
  // Options keep the order of the command line, and a value is written only when there is one.
  for (const ParsedOption& o : a.options) s += std::to_string(o.id) + (o.value ? "=" + *o.value : "") + " ";
  s += "|";
  // Each operand brings its own space, so an empty operand gives "| " and no operand gives "|".
  for (const std::string& x : a.operands) s += " " + x;
  return s;
}

TEST(ParseArguments, AcceptsTheGnuForms) {
  // In "-qvSs.wav" q and v take no value, so reading goes on to S, which takes the rest of the
  // word: "0 1 2=s.wav |". After --fmin the next word is its value even if it begins with a dash.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string parsed;
  } cases[] = {
      {"OperandsBetweenOptions", {"a", "-q", "b", "--sound", "s.wav"}, "0 2=s.wav | a b"},
      {"ClusterAndAttachedValue", {"-qvSs.wav"}, "0 1 2=s.wav |"},
      {"LongWithEquals", {"--fmax=2500", "out"}, "3=2500 | out"},
      {"UnambiguousPrefix", {"--fma", "2500", "--lo"}, "3=2500 5 |"},
      {"NegativeValue", {"--fmin", "-20", "--fmax=-5"}, "4=-20 3=-5 |"},
      {"DashIsAnOperand", {"-S", "-", "-"}, "2=- | -"},
      {"DoubleDashEndsOptions", {"-q", "--", "-v", "--fmax"}, "0 | -v --fmax"},
      {"HelpAndVersion", {"--help", "--version", "-h"}, "-1 -2 -1 |"},
      {"EmptyOperand", {""}, "| "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary(parse_arguments(c.args, specs)), c.parsed);
  }
}

TEST(ParseArguments, RefusesWhatCannotBeRead) {
  // A message gives the full name of a shortened option, so --so is reported as --sound. For a
  // cluster it gives only the letter at fault, and for an unknown long option it leaves out the
  // attached value.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"UnknownShort", {"-x"}, "unknown option '-x'"},
      {"UnknownInACluster", {"--log", "-qx"}, "unknown option '-x'"},
      {"UnknownLong", {"--colour=red"}, "unknown option '--colour'"},
      {"AmbiguousPrefix", {"--fm", "1"}, "ambiguous option '--fm' (--fmax, --fmin)"},
      {"MissingShortValue", {"a", "-S"}, "option '-S' needs a value"},
      {"MissingValueInACluster", {"-qS"}, "option '-S' needs a value"},
      {"MissingLongValue", {"--fmax"}, "option '--fmax' needs a value"},
      {"MissingValueOfAPrefix", {"--so"}, "option '--sound' needs a value"},
      {"ValueForAFlag", {"--log=yes"}, "option '--log' takes no value"},
      {"ValueForAFlagsPrefix", {"--he=1"}, "option '--help' takes no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_arguments(c.args, specs);
      ADD_FAILURE() << "no error";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // The state getopt_long keeps does not leak into the next command line.
  EXPECT_EQ(summary(parse_arguments({"-q", "x"}, specs)), "0 | x");
}

TEST(OptionsHelp, AlignsTheDescriptions) {
  const OptionSpec two_lines{fmin, '\0', "fmin", "HZ", "lowest frequency\n(default 0)"};
  const OptionSpec few[] = {specs[0], specs[2], specs[3], two_lines, help_option};
  // The longest entry, "  -S, --sound FILE", has 18 characters, so with two spaces between them
  // the descriptions start after 20. Options without a short letter are indented to line up with
  // the other long names, and a second description line starts in the same column as the first.
  EXPECT_EQ(options_help(few),
            "  -q, --quiet       print nothing but errors\n"
            "  -S, --sound FILE  the sound\n"
            "      --fmax HZ     highest frequency\n"
            "      --fmin HZ     lowest frequency\n"
            "                    (default 0)\n"
            "  -h, --help        show this help and exit\n");
}

}  // namespace
}  // namespace ondrel::cli
