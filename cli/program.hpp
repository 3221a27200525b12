// What every companion program says the same way: its messages, each one
// line that starts with the program's name, the hint after a usage error,
// and the --version text.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace ondrel::cli {

// "name: text" on one line of its own, written in one piece.
void say(std::ostream& out, std::string_view program, std::string_view text);

// The line after a usage error: "Try 'name --help' for more information."
std::string try_help(std::string_view program);

// "name (ondrel) VERSION", then the copyright and licence lines.
std::string version_text(std::string_view program);

// 'path', as every message quotes the file it is about.
inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace ondrel::cli
