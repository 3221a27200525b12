/*
 * Turns text quoted from a file into a bounded, one-line piece of a message, walking it one UTF-8
 * sequence at a time. Control characters and malformed bytes become visible escapes; other
 * sequences are copied whole.
 */
#include "models/text_excerpt.hpp"

namespace ondrel::models {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_escaped(std::string& out, unsigned code) {
  switch (code) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\u00";
      out += hex_digits[code >> 4];
      out += hex_digits[code & 0xF];
  }
}

}  // namespace

std::string excerpt(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  // Checked between characters, so the last one may overrun the limit but is never split.
  while (at < text.size() && out.size() < excerpt_bytes) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      out += "\\x";
      out += hex_digits[c >> 4];
      out += hex_digits[c & 0xF];
      at += 1;
    } else if (c < 0x20 || c == 0x7F) {
      append_escaped(out, c);
      at += 1;
    } else if (c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
      // U+0080 to U+009F, the C1 controls, which a terminal may act on.
      append_escaped(out, static_cast<unsigned char>(text[at + 1]));
      at += 2;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  // Counts the source's bytes, not the escaped output's.
  if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace ondrel::models
