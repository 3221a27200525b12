// The outline every companion's entry point shares: the arguments parsed,
// --help and --version answered, a usage error reported with the hint at
// --help, and any failure that escapes the work reported with the status
// "other". A program's parsed command line is a record with a kind (help,
// version, error or the program's own work) and an error text.
#pragma once

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/program.hpp"
#include "cli/status.hpp"
#include "cli/text_lines.hpp"

namespace ondrel::cli {

// A parsed command line of kind error with this message: what every
// companion's parser returns for a value it refuses.
template <typename Parsed>
Parsed usage_error(std::string message) {
  Parsed parsed;
  parsed.kind = Parsed::Kind::error;
  parsed.error = std::move(message);
  return parsed;
}

// An option's value as a number, the whole text and nothing else, in the
// C locale's form whatever the global locale (from_chars).
template <typename Number>
bool option_number(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && stop == end && !text.empty();
}

// The options of args by specs, or none with parsed's kind set: error (the
// parser's message) or help or version, which every companion answers
// before it looks at anything else.
template <typename Parsed>
std::optional<Arguments> standard_arguments(const std::vector<std::string>& args, std::span<const OptionSpec> specs,
                                            Parsed& parsed) {
  try {
    Arguments a = parse_arguments(args, specs);
    if (a.has(option_help)) {
      parsed.kind = Parsed::Kind::help;
    } else if (a.has(option_version)) {
      parsed.kind = Parsed::Kind::version;
    } else {
      return a;
    }
  } catch (const UsageError& e) {
    parsed.kind = Parsed::Kind::error;
    parsed.error = e.what();
  }
  return std::nullopt;
}

// Runs a companion: parse(args) gives the parsed command line, usage(out)
// prints the help, work(parsed) does the rest and returns the status.
template <typename Parse, typename Usage, typename Work>
int run_companion(const char* program, int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                  Parse&& parse, Usage&& usage, Work&& work) {
  try {
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const auto parsed = parse(args);
    using Kind = typename decltype(parsed)::Kind;
    if (parsed.kind == Kind::help) {
      usage(out);
      return code(Status::done);
    }
    if (parsed.kind == Kind::version) {
      out << version_text(program) << std::flush;
      return code(Status::done);
    }
    if (parsed.kind == Kind::error) {
      say(err, program, parsed.error);
      put_line(err, try_help(program));
      return code(Status::usage);
    }
    return work(parsed);
  } catch (const std::exception& e) {
    say(err, program, e.what());
    return code(Status::other);
  }
}

}  // namespace ondrel::cli
