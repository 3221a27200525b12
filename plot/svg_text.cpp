/*
 * Builds the strings that go into the SVG markup. Text is escaped byte by byte; numbers are
 * screened for NaN and infinity, then formatted by std::to_chars into a stack buffer.
 */
#include "plot/svg_text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace ondrel::plot {

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where plain char is signed, UTF-8 bytes are negative and would pass the test for control
    // characters below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += "\xEF\xBF\xBD";  // U+FFFD: XML has no way to write these bytes
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string fixed(double x, int decimals) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";  // beyond 64 characters: never for plot coordinates
  // std::to_chars writes no terminating null, so the end pointer sets the length.
  std::string s(buf, end);
  // A negative value that rounds to zero would print as "-0.00".
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string shortest(float x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buf[64];
  // x must stay a float: widened to double, 0.05f would print as 0.05000000074505806.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

}  // namespace ondrel::plot
