// File names and other text a user gave, as every companion's messages
// quote them: so that a message stays one line of valid UTF-8 whatever the
// name holds, and nothing in a name can move the cursor, clear the screen
// or forge a line of its own on the terminal that shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ondrel::cli {

// text between single quotes, escaped as escaped() escapes it:
// quoted("a\nb.wav") is 'a\nb.wav' with a backslash and an n.
std::string quoted(std::string_view text);
// Exact matches, so that a std::string argument does not find std::quoted
// (<iomanip>) by argument-dependent lookup instead.
inline std::string quoted(const std::string& text) { return quoted(std::string_view(text)); }
inline std::string quoted(const char* text) { return quoted(std::string_view(text)); }

// text with every byte that could end or rewrite a line escaped, so that
// every backslash in the result begins an escape and the name can be read
// back from it unambiguously:
//   \\                a backslash
//   \n \r \t          line feed, carriage return, tab
//   \xHH              any other ASCII control (\x1b for ESC, \x7f for DEL)
//                     and a byte that is not part of well-formed UTF-8
//   \uHHHH            the C1 controls U+0080 to U+009F, the line and
//                     paragraph separators U+2028 and U+2029, and the
//                     bidirectional controls (U+061C, U+200E, U+200F,
//                     U+202A to U+202E, U+2066 to U+2069), which reorder
//                     what a terminal shows
// (H a lowercase hexadecimal digit). Printable UTF-8 and single quotes are
// kept as they are. Used bare for a reason from a library that may hold a
// file name of its own.
std::string escaped(std::string_view text);

// The length of the well-formed UTF-8 sequence at text[at] (RFC 3629: no
// overlong form, no surrogate, nothing past U+10FFFF; an ASCII byte is one),
// or 0 if none begins there. at < text.size().
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

}  // namespace ondrel::cli
