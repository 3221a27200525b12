#include "sdif/matrix.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "sdif/byte_order.hpp"

namespace sdif {

namespace {

// A frame's size field is a signed 32-bit count of the bytes after it; a
// matrix must leave room for the frame header and the other matrices.
constexpr std::uint64_t max_matrix_data = 0x7fffffffu - 64u;

// value truncated toward zero, or out_of_range when the integer type of
// `bits` bits (signed or not) cannot hold it.
std::uint64_t checked_integer(double value, bool is_signed, int bits, SdifDataTypeE type) {
  const double t = std::trunc(value);
  // Bounds as exact powers of two: [-2^(bits-1), 2^(bits-1)) or [0, 2^bits).
  const double upper = std::ldexp(1.0, is_signed ? bits - 1 : bits);
  const double lower = is_signed ? -upper : 0.0;
  if (!(t >= lower && t < upper)) {
    throw std::out_of_range("value " + std::to_string(value) + " does not fit an SDIF " +
                            data_type_name(type) + " element");
  }
  if (is_signed) return static_cast<std::uint64_t>(static_cast<std::int64_t>(t));
  return static_cast<std::uint64_t>(t);
}

}  // namespace

void SDIFMatrix::Init(SdifSignature signature, std::uint32_t rows, std::uint32_t columns, SdifDataTypeE type) {
  if (type == eText || !is_known_data_type(type)) {
    throw std::invalid_argument(std::string("SDIF matrix data type ") + data_type_name(type) +
                                " cannot hold numbers");
  }
  const std::uint64_t bytes = std::uint64_t{rows} * columns * data_type_size(type);
  if (bytes > max_matrix_data) throw std::length_error("SDIF matrix too large for a frame");
  signature_ = signature;
  type_ = type;
  rows_ = rows;
  columns_ = columns;
  data_.assign(static_cast<std::size_t>(bytes), 0);
}

void SDIFMatrix::InitText(SdifSignature signature, std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    throw std::invalid_argument("SDIF text matrix holds a NUL byte");
  }
  if (text.size() + 1 > max_matrix_data) throw std::length_error("SDIF text matrix too large for a frame");
  signature_ = signature;
  type_ = eText;
  rows_ = static_cast<std::uint32_t>(text.size() + 1);
  columns_ = 1;
  data_.assign(text.begin(), text.end());
  data_.push_back(0);  // the NUL is part of the data and counted in the rows
}

std::size_t SDIFMatrix::offset_of(std::uint32_t row, std::uint32_t column) const {
  if (type_ == eText) throw std::out_of_range("SDIF text matrix has no numeric elements");
  if (row >= rows_ || column >= columns_) {
    throw std::out_of_range("SDIF matrix element (" + std::to_string(row) + ", " + std::to_string(column) +
                            ") outside " + std::to_string(rows_) + " x " + std::to_string(columns_));
  }
  return (std::size_t{row} * columns_ + column) * data_type_size(type_);
}

void SDIFMatrix::Set(std::uint32_t row, std::uint32_t column, float value) {
  // Widening is exact, so a float lands in a float32 element unchanged.
  Set(row, column, static_cast<double>(value));
}

void SDIFMatrix::Set(std::uint32_t row, std::uint32_t column, double value) {
  unsigned char* out = data_.data() + offset_of(row, column);
  switch (type_) {
    case eFloat4: detail::put_f32(out, static_cast<float>(value)); break;
    case eFloat8: detail::put_f64(out, value); break;
    case eInt1: out[0] = static_cast<unsigned char>(checked_integer(value, true, 8, type_)); break;
    case eUInt1: out[0] = static_cast<unsigned char>(checked_integer(value, false, 8, type_)); break;
    case eInt2: detail::put_u16(out, static_cast<std::uint16_t>(checked_integer(value, true, 16, type_))); break;
    case eUInt2: detail::put_u16(out, static_cast<std::uint16_t>(checked_integer(value, false, 16, type_))); break;
    case eInt4: detail::put_u32(out, static_cast<std::uint32_t>(checked_integer(value, true, 32, type_))); break;
    case eUInt4: detail::put_u32(out, static_cast<std::uint32_t>(checked_integer(value, false, 32, type_))); break;
    case eInt8: detail::put_u64(out, checked_integer(value, true, 64, type_)); break;
    case eUInt8: detail::put_u64(out, checked_integer(value, false, 64, type_)); break;
    case eText: break;  // refused by offset_of
  }
}

double SDIFMatrix::Get(std::uint32_t row, std::uint32_t column) const {
  return detail::get_element(data_.data() + offset_of(row, column), type_);
}

std::size_t SDIFMatrix::PaddedSize() const {
  return detail::matrix_header_size + static_cast<std::size_t>(detail::pad8(data_.size()));
}

}  // namespace sdif
