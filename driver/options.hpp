// The parsed command line and the exit statuses of the program.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace ondrel {

// Exit statuses, returned from main as they are (the system reports them
// modulo 256: -1 as 255, ..., -6 as 250).
namespace exit_status {
inline constexpr int done = 0;
inline constexpr int usage_shown = 1;           // no arguments, or -h
inline constexpr int command_line_error = -1;   // also: more iterations asked than defined
inline constexpr int no_input = -2;
inline constexpr int no_output = -3;            // no format, no output path, nothing in the preset
inline constexpr int no_preset = -4;
inline constexpr int input_unreadable = -5;     // preset unreadable or sound not opened
inline constexpr int run_failed = -6;           // failure during analysis or output
}  // namespace exit_status

enum class Verbosity : int { quiet = 0, normal = 1, verbose = 2 };

// When the files of one format are written: never, after the last iteration
// (lowercase -O code), or after every iteration (uppercase code).
enum class OutputMode : int { none = 0, final_only = 1, each_iteration = 2 };

struct OutputSelection {
  OutputMode fil = OutputMode::none;
  OutputMode fof = OutputMode::none;
  OutputMode lisp = OutputMode::none;
  OutputMode max = OutputMode::none;
};

// Paths are kept exactly as given; an empty argument is a present, empty path.
struct RunOptions {
  std::optional<std::string> input_path;   // -S
  std::optional<std::string> preset_path;  // -P
  std::optional<std::string> output_path;  // last argument, when not an option
  std::uint32_t iterations = 0;            // -i; 0 = the count comes from the preset
  Verbosity verbosity = Verbosity::normal;
  bool help = false;
  OutputSelection output;
};

// Either complete options, or the status the program ends with (its message,
// banner or help already printed).
struct CommandLine {
  std::optional<RunOptions> options;
  int status = exit_status::done;
};

// Scans argv[1 .. argc-1]; argv[0] is the program name shown in the usage
// line. Banner and help go to out, error messages to err. Touches no file.
CommandLine parse_command_line(int argc, const char* const* argv, std::ostream& out,
                               std::ostream& err);

// The program's name and version, the build account, date and time, and the
// sound-file library's run-time version, followed by an empty line.
void print_banner(std::ostream& out);

// The usage line, then the full help (full true) or a one-line hint, then an
// empty line. program is argv[0] as given.
void print_usage(std::ostream& out, const std::string& program, bool full);

}  // namespace ondrel
