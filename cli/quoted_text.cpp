/*
 * Makes arbitrary bytes printable on one line. escaped() walks the text, asks
 * utf8_sequence_length() how many bytes belong together, and copies or escapes that unit; quoted()
 * adds the quotes. Decoding with code_point() comes only after the length check, because it reads
 * its bytes without testing bounds or form.
 */
#include "cli/quoted_text.hpp"

namespace ondrel::cli {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

bool continuation(std::string_view text, std::size_t at, unsigned char low = 0x80, unsigned char high = 0xBF) {
  if (at >= text.size()) return false;
  const auto c = static_cast<unsigned char>(text[at]);
  return c >= low && c <= high;
}

// The code point of the well-formed sequence of length bytes at text[at].
unsigned code_point(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(text[at + i])); };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    // E2 80 A8 gives 0x2 << 12 | 0x00 << 6 | 0x28, which is U+2028.
    case 3:
      return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    default:
      return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
  }
}

// A character beyond ASCII that a terminal acts on rather than shows.
bool hidden_control(unsigned c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void append_byte(std::string& out, unsigned char c) {
  out += "\\x";
  out += hex_digits[c >> 4];
  out += hex_digits[c & 0xF];
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return 1;
  // C0 and C1 could begin only overlong forms, and 80 to BF only continue a sequence; all of these
  // fall through to 0.
  if (c >= 0xC2 && c <= 0xDF) return continuation(text, at + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // After E0 a byte below A0 would be overlong; after ED one above 9F would make a surrogate, as
    // ED A0 80 is U+D800.
    const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = c == 0xED ? 0x9F : 0xBF;
    return continuation(text, at + 1, low, high) && continuation(text, at + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // After F0 a byte below 90 would be overlong; after F4 one above 8F would pass U+10FFFF.
    const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
    return continuation(text, at + 1, low, high) && continuation(text, at + 2) && continuation(text, at + 3) ? 4 : 0;
  }
  return 0;
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8_sequence_length(text, at);
    // Only this one byte is consumed, so the next is judged afresh: E2 followed by "A" becomes
    // \xe2 and a plain A.
    if (length == 0) {
      append_byte(out, c);
      at += 1;
      continue;
    }
    if (length == 1) {
      if (c == '\\') {
        out += "\\\\";
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20 || c == 0x7F) {
        append_byte(out, c);
      } else {
        out += static_cast<char>(c);
      }
      at += 1;
      continue;
    }
    const unsigned point = code_point(text, at, length);
    if (hidden_control(point)) {
      out += "\\u";
      // Four digits are enough, as hidden_control() accepts nothing above U+2069.
      for (int shift = 12; shift >= 0; shift -= 4) out += hex_digits[(point >> unsigned(shift)) & 0xFu];
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

std::string quoted(std::string_view text) { return "'" + escaped(text) + "'"; }

}  // namespace ondrel::cli
