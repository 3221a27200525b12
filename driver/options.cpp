/*
 * Turns the argument vector into RunOptions, or into the status the program should end with. One
 * left-to-right scan fills the options and stops at the first error; only after it come the
 * banner, the help and the checks for required options, in that order. The last argument is set
 * apart for the output path, which shapes how a missing value is detected. Every early exit goes
 * through stop(), so options are present only when the command line is complete.
 */
#include "driver/options.hpp"

#include <limits>
#include <string_view>

#include "driver/messages.hpp"
#include "cli/text_lines.hpp"

namespace ondrel {

using cli::put_line;

namespace {

// Applies the -O codes left to right; a later code for a format replaces
// the mode an earlier one set. Returns the first invalid character, if any.
std::optional<char> apply_output_codes(std::string_view codes, OutputSelection& sel) {
  // With "iI" the second code wins and a file follows each iteration; the other formats keep their
  // mode.
  for (char c : codes) {
    switch (c) {
      case 'I': sel.fil = OutputMode::each_iteration; break;
      case 'i': sel.fil = OutputMode::final_only; break;
      case 'O': sel.fof = OutputMode::each_iteration; break;
      case 'o': sel.fof = OutputMode::final_only; break;
      case 'L': sel.lisp = OutputMode::each_iteration; break;
      case 'l': sel.lisp = OutputMode::final_only; break;
      case 'M': sel.max = OutputMode::each_iteration; break;
      case 'm': sel.max = OutputMode::final_only; break;
      // Codes before the bad one are already applied to sel; the caller gives up on the whole
      // command line, so this does not matter.
      default: return c;
    }
  }
  return std::nullopt;
}

// The -i value: unsigned decimal digits only (no sign, no blanks), the whole
// text, within 32 bits, and at least 1.
std::optional<std::uint32_t> parse_iterations(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is:
    // 4294967295 passes, 4294967296 is refused.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  // Zero is refused because RunOptions uses it to say that the count comes from the preset.
  if (value == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

bool takes_value(char letter) {
  return letter == 'S' || letter == 'P' || letter == 'O' || letter == 'i';
}

CommandLine stop(int status) { return CommandLine{std::nullopt, status}; }

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv, std::ostream& out,
                               std::ostream& err) {
  // argv[0] may be absent or null, and building a string from null is undefined.
  const std::string program = (argc > 0 && argv[0] != nullptr) ? argv[0] : "ondrel";
  if (argc <= 1) {
    print_banner(out);
    print_usage(out, program, false);
    return stop(exit_status::usage_shown);
  }

  RunOptions opts;
  const int last = argc - 1;  // reserved for <output>
  // The scan includes the last argument, which may be an option too; output_path then stays unset
  // and is reported after the loop.
  for (int i = 1; i <= last; ++i) {
    const std::string arg = argv[i];
    // An empty argument counts as a path: in last place it becomes a present, empty output path.
    if (arg.empty() || arg[0] != '-') {
      if (i == last) {
        opts.output_path = arg;
        continue;
      }
      put_line(err, messages::invalid_argument(arg));
      put_line(err, messages::use_help);
      return stop(exit_status::command_line_error);
    }

    if (arg.size() < 2) {  // a lone "-"
      put_line(err, messages::unknown_option(""));
      put_line(err, messages::use_help);
      return stop(exit_status::command_line_error);
    }
    const char letter = arg[1];

    if (takes_value(letter)) {
      std::string value;
      // An attached value works in any position, even the last: "-i5" gives "5".
      if (arg.size() > 2) {
        value = arg.substr(2);
      } else if (i == last) {
        return stop(exit_status::command_line_error);  // nothing follows: no message
      } else if (i + 1 == last) {
        // The next argument is the one reserved for the output, so it is not taken as a value: in
        // "-S in.wav" with nothing after it, in.wav is not used as the input.
        put_line(err, messages::missing_value(arg));
        return stop(exit_status::command_line_error);
      } else {
        // Steps over the value so that the loop does not scan it again. It is taken even if it
        // starts with a dash: "-S -q out" reads from a file named "-q".
        value = argv[++i];
      }

      if (letter == 'S') {
        opts.input_path = value;
      } else if (letter == 'P') {
        opts.preset_path = value;
      } else if (letter == 'O') {
        if (const auto bad = apply_output_codes(value, opts.output)) {
          put_line(err, messages::unexpected_code(*bad));
          return stop(exit_status::command_line_error);
        }
      } else {
        const auto count = parse_iterations(value);
        if (!count) {
          put_line(err, messages::invalid_iterations(value));
          return stop(exit_status::command_line_error);
        }
        opts.iterations = *count;
      }
      continue;
    }

    if (letter == 'h' || letter == 'q' || letter == 'v') {
      // Letters cannot be clustered: "-qv" is an error, not quiet followed by verbose.
      if (arg.size() > 2) {
        put_line(err, messages::unexpected_value(letter));
        return stop(exit_status::command_line_error);
      }
      if (letter == 'h') opts.help = true;
      // Quiet and verbose share one field, so the later of -q and -v decides.
      if (letter == 'q') opts.verbosity = Verbosity::quiet;
      if (letter == 'v') opts.verbosity = Verbosity::verbose;
      continue;
    }

    put_line(err, messages::unknown_option(std::string(1, letter)));
    put_line(err, messages::use_help);
    return stop(exit_status::command_line_error);
  }

  // Waits for the end of the scan because -q may come anywhere; a request for help shows the
  // banner even with -q.
  if (opts.help || opts.verbosity != Verbosity::quiet) print_banner(out);
  // Comes before the required-option checks, so that -h works on its own.
  if (opts.help) {
    print_usage(out, program, true);
    return stop(exit_status::usage_shown);
  }

  const OutputSelection& sel = opts.output;
  if (!opts.input_path) {
    put_line(err, messages::no_input);
    return stop(exit_status::no_input);
  }
  if (!opts.preset_path) {
    put_line(err, messages::no_preset);
    return stop(exit_status::no_preset);
  }
  // An empty -O value passes the scan without selecting a format, and is caught here.
  if (sel.fil == OutputMode::none && sel.fof == OutputMode::none &&
      sel.lisp == OutputMode::none && sel.max == OutputMode::none) {
    put_line(err, messages::no_output);
    return stop(exit_status::no_output);
  }
  if (!opts.output_path) {
    put_line(err, messages::no_output_path);
    return stop(exit_status::no_output);
  }
  return CommandLine{opts, exit_status::done};
}

}  // namespace ondrel
