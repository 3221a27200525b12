// A piece of a file's text quoted in a message: short, on one line, and
// valid UTF-8 whatever the file holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/quoted_text.hpp"

namespace ondrel::models {

// About how much of a quoted text a message shows, in bytes.
inline constexpr std::size_t excerpt_bytes = 40;

// text as a message quotes it: its characters up to about excerpt_bytes
// (never a UTF-8 sequence cut in two; the last one may end up to five bytes
// past the limit), then "... (N bytes)" with text's whole length when that
// was not all of it. Control characters (U+0000 to U+001F, U+007F to U+009F)
// are escaped as JSON escapes them (\n, \t, \u0000) and bytes that are not
// UTF-8 as \xNN, so that the message stays one line of valid UTF-8.
std::string excerpt(std::string_view text);

// The length of the well-formed UTF-8 sequence at text[at], or 0: one rule
// for the excerpts and for the names every message quotes.
using cli::utf8_sequence_length;

}  // namespace ondrel::models
