// Four-character SDIF signatures ("1REB", "1RES", ...) as 32-bit codes whose
// big-endian bytes are the characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sdif {

using SdifSignature = std::uint32_t;

// The signature of a four-character text. Throws std::invalid_argument unless
// text is exactly four letters, digits or '_' (what readers accept).
SdifSignature SdifStringToSignature(std::string_view text);

// The signature of a four-character literal, made at compile time; an
// invalid literal does not compile.
consteval SdifSignature signature_of(std::string_view text) {
  if (text.size() != 4) throw "an SDIF signature has four characters";
  SdifSignature signature = 0;
  for (const char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!ok) throw "an SDIF signature holds letters, digits and '_' only";
    signature = (signature << 8) | static_cast<unsigned char>(c);
  }
  return signature;
}

// The four characters of a signature, non-printable bytes shown as '?'.
std::string signature_text(SdifSignature signature);

// True when all four bytes are letters, digits or '_'.
bool is_valid_signature(SdifSignature signature);

}  // namespace sdif
