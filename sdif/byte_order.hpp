// Big-endian encoding of the format's fields (internal to the SDIF layer).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "sdif/data_type.hpp"

namespace sdif::detail {

inline void put_u16(unsigned char* out, std::uint16_t v) {
  out[0] = static_cast<unsigned char>(v >> 8);
  out[1] = static_cast<unsigned char>(v);
}
inline void put_u32(unsigned char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
inline void put_u64(unsigned char* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(v >> (56 - 8 * i));
}
inline void put_f32(unsigned char* out, float v) { put_u32(out, std::bit_cast<std::uint32_t>(v)); }
inline void put_f64(unsigned char* out, double v) { put_u64(out, std::bit_cast<std::uint64_t>(v)); }

inline std::uint16_t get_u16(const unsigned char* in) {
  return static_cast<std::uint16_t>((in[0] << 8) | in[1]);
}
inline std::uint32_t get_u32(const unsigned char* in) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | in[i];
  return v;
}
inline std::uint64_t get_u64(const unsigned char* in) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | in[i];
  return v;
}
inline float get_f32(const unsigned char* in) { return std::bit_cast<float>(get_u32(in)); }
inline double get_f64(const unsigned char* in) { return std::bit_cast<double>(get_u64(in)); }

// One big-endian element of a numeric data type, as a double (text: 0).
inline double get_element(const unsigned char* in, SdifDataTypeE type) {
  switch (type) {
    case eFloat4: return static_cast<double>(get_f32(in));
    case eFloat8: return get_f64(in);
    case eInt1: return static_cast<double>(static_cast<std::int8_t>(in[0]));
    case eUInt1: return static_cast<double>(in[0]);
    case eInt2: return static_cast<double>(static_cast<std::int16_t>(get_u16(in)));
    case eUInt2: return static_cast<double>(get_u16(in));
    case eInt4: return static_cast<double>(static_cast<std::int32_t>(get_u32(in)));
    case eUInt4: return static_cast<double>(get_u32(in));
    case eInt8: return static_cast<double>(static_cast<std::int64_t>(get_u64(in)));
    case eUInt8: return static_cast<double>(get_u64(in));
    case eText: break;
  }
  return 0.0;
}

// Every block of the format is padded with zero bytes to a multiple of 8.
inline std::uint64_t pad8(std::uint64_t n) { return (n + 7) & ~std::uint64_t{7}; }

// Matrix and frame headers, in bytes.
inline constexpr std::size_t matrix_header_size = 16;
inline constexpr std::size_t frame_header_size = 24;  // signature, size, time, stream ID, count
inline constexpr std::size_t file_header_size = 16;

}  // namespace sdif::detail
