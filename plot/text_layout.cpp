/*
 * Estimates text widths and breaks text into lines, both by counting UTF-8 characters times a
 * fixed advance. wrap_text turns the width into a glyph budget per line, then fills lines word by
 * word.
 */
#include "plot/text_layout.hpp"

#include <algorithm>
#include <cstddef>

namespace ondrel::plot {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so a two-byte character counts once.
bool is_lead_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t glyph_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), is_lead_byte));
}

}  // namespace

double text_width(std::string_view text, double font) {
  return static_cast<double>(glyph_count(text)) * font * glyph_width;
}

std::vector<std::string> wrap_text(std::string_view text, double font, double width) {
  // Width 100 at font 10 gives 100 / 6, cut to 16 glyphs. The minimum of 1 keeps the cutting loop
  // below advancing.
  const auto per_line = std::max<std::size_t>(1, static_cast<std::size_t>(width / (font * glyph_width)));
  std::vector<std::string> lines;
  std::string line;
  std::size_t line_glyphs = 0;
  auto flush = [&] {
    lines.push_back(line);
    line.clear();
    line_glyphs = 0;
  };
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    pos = end + 1;
    if (word.empty() && end < text.size()) continue;  // runs of blanks
    std::size_t glyphs = glyph_count(word);
    // The 1 is the joining blank: with per_line 10, a line of 6 glyphs takes a word of 3 but not
    // of 4. An overlong word fails too, so it starts on a fresh line.
    if (line_glyphs > 0 && line_glyphs + 1 + glyphs > per_line) flush();
    // A word longer than a line: cut it at character boundaries.
    while (glyphs > per_line) {
      std::size_t cut = 0;
      std::size_t taken = 0;
      const std::size_t room = per_line - line_glyphs - (line_glyphs > 0 ? 1 : 0);
      // Continuation bytes are taken even when the room is used up, so no character is split.
      while (cut < word.size() && (taken < room || !is_lead_byte(word[cut]))) {
        if (is_lead_byte(word[cut])) ++taken;
        ++cut;
      }
      if (line_glyphs > 0) line += ' ';
      line += word.substr(0, cut);
      flush();
      word.remove_prefix(cut);
      glyphs = glyph_count(word);
    }
    if (!word.empty()) {
      if (line_glyphs > 0) {
        line += ' ';
        ++line_glyphs;
      }
      line += word;
      line_glyphs += glyphs;
    }
    if (end == text.size()) break;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

}  // namespace ondrel::plot
