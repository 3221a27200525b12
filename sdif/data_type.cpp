/*
 * Maps raw 32-bit codes to names and tells known codes from unknown ones. Both switches take the
 * bare number, so a code outside the enumeration, such as 0x0001, falls to default and yields
 * "unknown" or false.
 */
#include "sdif/data_type.hpp"

namespace sdif {

const char* data_type_name(std::uint32_t code) {
  switch (code) {
    case eFloat4: return "float32";
    case eFloat8: return "float64";
    case eInt1: return "int8";
    case eInt2: return "int16";
    case eInt4: return "int32";
    case eInt8: return "int64";
    case eUInt1: return "uint8";
    case eUInt2: return "uint16";
    case eUInt4: return "uint32";
    case eUInt8: return "uint64";
    case eText: return "text";
    default: return "unknown";
  }
}

bool is_known_data_type(std::uint32_t code) {
  switch (code) {
    case eFloat4: case eFloat8:
    case eInt1: case eInt2: case eInt4: case eInt8:
    case eUInt1: case eUInt2: case eUInt4: case eUInt8:
    case eText: return true;
    default: return false;
  }
}

}  // namespace sdif
