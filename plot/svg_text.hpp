// Text and numbers as they go into the SVG: XML escaping, and numbers
// written with std::to_chars, so the file never depends on the locale.
#pragma once

#include <string>
#include <string_view>

namespace ondrel::plot {

// text with & < > " ' replaced by their entity references, and every byte
// that XML 1.0 forbids (control characters other than tab, line feed and
// carriage return) replaced by U+FFFD, so that any file name gives a
// well-formed document. Usable both in character data and in attribute
// values. Bytes of 0x80 and above pass through: the document is UTF-8.
std::string xml_escape(std::string_view text);

// x with exactly decimals digits after the point (fixed notation), "-0"
// written as "0". Non-finite values give "nan", "inf" or "-inf".
std::string fixed(double x, int decimals);

// The shortest text that reads back as the same float ("0.05", "1e-05").
std::string shortest(float x);

// A coordinate in user units, two decimals.
inline std::string coord(double x) { return fixed(x, 2); }

}  // namespace ondrel::plot
