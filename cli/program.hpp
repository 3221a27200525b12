// What every companion program says the same way: its messages, each one
// line that starts with the program's name, the hint after a usage error,
// and the --version text. Every file name or other text of the user's that
// a message shows goes through quoted() (quoted_text.hpp).
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "cli/quoted_text.hpp"  // quoted(): how every message shows a name

namespace ondrel::cli {

// "name: text" on one line of its own, written in one piece.
void say(std::ostream& out, std::string_view program, std::string_view text);

// The line after a usage error: "Try 'name --help' for more information."
std::string try_help(std::string_view program);

// "name (ondrel) VERSION", then the copyright and licence lines.
std::string version_text(std::string_view program);


}  // namespace ondrel::cli
