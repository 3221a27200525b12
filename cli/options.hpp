// GNU-style command lines for the companion programs, through glibc's
// getopt_long: short options (-q, -S file, -Sfile, clusters like -qv), long
// options (--fmax 2000, --fmax=2000, any unambiguous prefix), options and
// operands in any order, "--" ending the options.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ondrel::cli {

struct OptionSpec {
  int id;                  // the program's own code for the option
  char short_name;         // '\0': none
  const char* long_name;   // nullptr: none
  const char* value_name;  // nullptr: the option takes no value
  const char* help;        // its --help text; "\n" starts a continuation line
};

// The options every companion has.
enum StandardOption : int { option_help = -1, option_version = -2 };
inline constexpr OptionSpec help_option{option_help, 'h', "help", nullptr, "show this help and exit"};
inline constexpr OptionSpec version_option{option_version, '\0', "version", nullptr,
                                           "show the version and exit"};

struct ParsedOption {
  int id;
  std::string name;  // as messages name it (option_name of its spec)
  std::optional<std::string> value;
};

// Options in the order given, and the operands in theirs.
struct Arguments {
  std::vector<ParsedOption> options;
  std::vector<std::string> operands;

  bool has(int id) const;
};

// A command line that cannot be used; what() says why in one line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// args excludes the program name. Throws UsageError for an unknown or
// ambiguous option, a missing value, or a value given to an option that
// takes none. Not thread-safe (getopt_long keeps its state in globals).
Arguments parse_arguments(const std::vector<std::string>& args, std::span<const OptionSpec> specs);

// How messages name an option: its long form when it has one.
std::string option_name(const OptionSpec& spec);

// The option lines of --help, aligned: "  -d, --duration SECONDS  text".
std::string options_help(std::span<const OptionSpec> specs);

}  // namespace ondrel::cli
