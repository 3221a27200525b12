/*
 * Builds the texts the companion programs share; say joins name and text into one string before
 * calling put_line, so that prefix and message leave in a single write.
 */
#include "cli/program.hpp"

#include "cli/text_lines.hpp"

namespace ondrel::cli {

void say(std::ostream& out, std::string_view program, std::string_view text) {
  std::string line(program);
  line += ": ";
  line += text;
  put_line(out, line);
}

std::string try_help(std::string_view program) {
  return "Try '" + std::string(program) + " --help' for more information.";
}

std::string version_text(std::string_view program) {
  // ONDREL_VERSION must expand to a string literal, because it is pasted to its neighbours.
  return std::string(program) + " (ondrel) " ONDREL_VERSION
         "\n"
         "Copyright 2026 the ondrel developers.\n"
         "MIT licence: this is free software; you may change and share it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace ondrel::cli
