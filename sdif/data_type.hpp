// Matrix data types of SDIF format version 3: the low byte of the code is
// the element size in bytes, the high byte the kind (0 float, 1 signed,
// 2 unsigned, 3 text). The codes 0x0001, 0x0002, 0x0020 and 0x0040 of older
// format versions are deliberately absent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sdif {

enum SdifDataTypeE : std::uint32_t {
  eFloat4 = 0x0004,
  eFloat8 = 0x0008,
  eInt1 = 0x0101,
  eInt2 = 0x0102,
  eInt4 = 0x0104,
  eInt8 = 0x0108,
  eUInt1 = 0x0201,
  eUInt2 = 0x0202,
  eUInt4 = 0x0204,
  eUInt8 = 0x0208,
  eText = 0x0301,  // UTF-8 bytes, one column, the terminating NUL counted in the rows
};

// True for the codes above.
bool is_known_data_type(std::uint32_t code);

// Bytes per element of a known data type.
inline std::size_t data_type_size(SdifDataTypeE type) { return static_cast<std::size_t>(type & 0xffu); }

// A short name ("float32", "int16", "text", ...), or "unknown".
const char* data_type_name(std::uint32_t code);

}  // namespace sdif
