/*
 * Converts SDIF signatures between four-character text and 32-bit codes, first character in the
 * top byte, and holds both forms to one character rule.
 */
#include "sdif/signature.hpp"

#include <stdexcept>

namespace sdif {

namespace {

bool is_signature_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

SdifSignature SdifStringToSignature(std::string_view text) {
  bool valid = text.size() == 4;
  SdifSignature signature = 0;
  // A wrong length makes valid false from the start, so text[i] is never read past the end.
  for (std::size_t i = 0; valid && i < 4; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    valid = is_signature_char(c);
    signature = (signature << 8) | c;
  }
  if (!valid) throw std::invalid_argument("invalid SDIF signature '" + std::string(text) + "'");
  return signature;
}

std::string signature_text(SdifSignature signature) {
  std::string text(4, '?');
  for (int i = 0; i < 4; ++i) {
    // Shifts of 24, 16, 8 and 0 yield the characters in order.
    const auto c = static_cast<unsigned char>(signature >> (24 - 8 * i));
    if (c >= 0x20 && c < 0x7f) text[static_cast<std::size_t>(i)] = static_cast<char>(c);
  }
  return text;
}

bool is_valid_signature(SdifSignature signature) {
  for (int i = 0; i < 4; ++i) {
    if (!is_signature_char(static_cast<unsigned char>(signature >> (24 - 8 * i)))) return false;
  }
  return true;
}

}  // namespace sdif
