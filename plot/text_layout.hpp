// Fitting texts into the picture. SVG gives no way to measure a text
// before it is drawn, so widths are estimated from the glyph count with an
// average advance a little wider than that of common sans-serif fonts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ondrel::plot {

// Average glyph advance as a fraction of the font size.
inline constexpr double glyph_width = 0.6;

// Estimated width of text (UTF-8) at font size font, in user units.
double text_width(std::string_view text, double font);

// text broken at blanks into lines no wider than width (estimated); a word
// wider than width by itself is cut between characters. Never empty: an
// empty text gives one empty line.
std::vector<std::string> wrap_text(std::string_view text, double font, double width);

}  // namespace ondrel::plot
