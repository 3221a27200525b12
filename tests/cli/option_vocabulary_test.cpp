// One vocabulary across the companions, read from what each built program
// says in --help (and each ondrel-preset verb in its own): a short option
// means one long option wherever it appears, a long option has one short
// form or none, and the letters ondrel itself gives a meaning keep it.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

struct HelpCall {
  std::string folder;  // of the program in the build tree
  std::string program;
  std::vector<std::string> args;
};

const std::vector<HelpCall> help_calls = {
    {"render", "ondrel-render", {"--help"}},
    {"export", "ondrel-export", {"--help"}},
    {"refine", "ondrel-refine", {"--help"}},
    {"plot", "ondrel-plot", {"--help"}},
    {"presets", "ondrel-preset", {"--help"}},
    {"presets", "ondrel-preset", {"check", "--help"}},
    {"presets", "ondrel-preset", {"show", "--help"}},
    {"presets", "ondrel-preset", {"suggest", "--help"}},
};

struct OptionLine {
  std::string where;  // "ondrel-preset show"
  char short_name;    // '\0': none
  std::string long_name;
};

// The long name at the start of text: lower-case letters, digits and
// dashes, beginning with a letter or digit; empty when there is none.
std::string long_name_at(const std::string& text) {
  std::size_t end = 0;
  const auto name_char = [](char c) { return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-'; };
  while (end < text.size() && name_char(text[end])) ++end;
  if (end == 0 || text[0] == '-') return {};
  return text.substr(0, end);
}

// The option lines of a help text: "  -x, --long VALUE  text" or
// "      --long VALUE  text". A continuation line is indented further.
// (Matched by hand: GCC 12's <regex> trips -Wmaybe-uninitialized in the
// sanitizer builds.)
std::vector<OptionLine> option_lines(const std::string& help, const std::string& where) {
  std::vector<OptionLine> found;
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() > 8 && line.starts_with("  -") && std::isalnum(static_cast<unsigned char>(line[3])) &&
        line.compare(4, 4, ", --") == 0) {
      const std::string name = long_name_at(line.substr(8));
      if (!name.empty()) found.push_back({where, line[3], name});
    } else if (line.starts_with("      --")) {
      const std::string name = long_name_at(line.substr(8));
      if (!name.empty()) found.push_back({where, '\0', name});
    }
  }
  return found;
}

std::vector<OptionLine> family_options() {
  test::TempDir scratch;
  std::vector<OptionLine> all;
  for (const HelpCall& c : help_calls) {
    std::string where = c.program;
    if (c.args.size() > 1) where += " " + c.args[0];
    const test::ProcessResult r = test::run_process(std::string(ONDREL_BINARY_DIR) + "/" + c.folder + "/" + c.program,
                                                    c.args, scratch.path().string());
    EXPECT_EQ(r.status, 0) << where << ": " << r.err;
    const std::vector<OptionLine> lines = option_lines(r.out, where);
    // Every help has at least --help and --version: an empty list means the
    // layout changed and this test would pass without reading anything.
    EXPECT_GE(lines.size(), 2u) << where << ":\n" << r.out;
    all.insert(all.end(), lines.begin(), lines.end());
  }
  return all;
}

std::string listing(const std::vector<OptionLine>& uses) {
  std::string text;
  for (const OptionLine& u : uses) {
    text += "\n  " + u.where + ": " + (u.short_name ? std::string("-") + u.short_name + ", " : "") + "--" +
            u.long_name;
  }
  return text;
}

TEST(OptionVocabulary, AShortOptionMeansOneLongOptionAcrossTheFamily) {
  std::map<char, std::vector<OptionLine>> by_short;
  for (const OptionLine& o : family_options()) {
    if (o.short_name != '\0') by_short[o.short_name].push_back(o);
  }
  ASSERT_FALSE(by_short.empty());
  for (const auto& [letter, uses] : by_short) {
    std::set<std::string> meanings;
    for (const OptionLine& u : uses) meanings.insert(u.long_name);
    EXPECT_EQ(meanings.size(), 1u) << "-" << letter << " has " << meanings.size() << " meanings:" << listing(uses);
  }
}

TEST(OptionVocabulary, ALongOptionHasOneShortFormOrNone) {
  std::map<std::string, std::vector<OptionLine>> by_long;
  for (const OptionLine& o : family_options()) by_long[o.long_name].push_back(o);
  for (const auto& [name, uses] : by_long) {
    std::set<char> shorts;
    for (const OptionLine& u : uses) {
      if (u.short_name != '\0') shorts.insert(u.short_name);
    }
    EXPECT_LE(shorts.size(), 1u) << "--" << name << " has " << shorts.size() << " short forms:" << listing(uses);
  }
}

// ondrel's own letters (-S sound, -P preset, -O outputs, -i iteration
// count, -q, -v, -h): a companion that has the letter means the same.
TEST(OptionVocabulary, TheLettersOfOndrelKeepTheirMeaning) {
  const std::map<char, std::string> ondrel_letters = {{'S', "sound"},     {'P', "preset"}, {'O', "outputs"},
                                                      {'i', "iterations"}, {'q', "quiet"},  {'v', "verbose"},
                                                      {'h', "help"}};
  for (const OptionLine& o : family_options()) {
    const auto it = ondrel_letters.find(o.short_name);
    if (it == ondrel_letters.end()) continue;
    EXPECT_EQ(o.long_name, it->second) << o.where << ": -" << o.short_name;
  }
}

}  // namespace
}  // namespace ondrel
