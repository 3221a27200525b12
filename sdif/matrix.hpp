// One SDIF matrix: signature, data type, rows x columns elements stored
// row-major in the file's own encoding (big-endian elements of the data type).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sdif/data_type.hpp"
#include "sdif/signature.hpp"

namespace sdif {

class SDIFMatrix {
 public:
  SDIFMatrix() = default;

  // Sizes the matrix for numeric elements of type, all zero. Throws
  // std::invalid_argument for eText or an unknown code (text matrices are
  // made by InitText) and std::length_error when the data could not be
  // described by a frame's 32-bit size.
  void Init(SdifSignature signature, std::uint32_t rows, std::uint32_t columns, SdifDataTypeE type);

  // A text matrix: the bytes of text and a terminating NUL, one column, so
  // rows = text bytes + 1. Throws std::invalid_argument when text holds a NUL.
  void InitText(SdifSignature signature, std::string_view text);

  // Stores value converted to the matrix's data type: rounded to nearest
  // for float32, exact for float64, truncated toward zero for the integer
  // types. Throws std::out_of_range for an element outside the matrix, for a
  // text matrix, or for a value an integer type cannot hold (NaN included).
  void Set(std::uint32_t row, std::uint32_t column, float value);
  void Set(std::uint32_t row, std::uint32_t column, double value);

  // The stored element widened to double. Throws std::out_of_range as Set.
  double Get(std::uint32_t row, std::uint32_t column) const;

  SdifSignature Signature() const { return signature_; }
  SdifDataTypeE DataType() const { return type_; }
  std::uint32_t Rows() const { return rows_; }
  std::uint32_t Columns() const { return columns_; }

  // True once Init or InitText has been called.
  bool IsInitialised() const { return signature_ != 0; }

  // Element bytes, encoded, without padding.
  const std::vector<unsigned char>& Data() const { return data_; }

  // Bytes the matrix occupies in a file: 16 header bytes and the data padded
  // with zeros to a multiple of 8.
  std::size_t PaddedSize() const;

 private:
  std::size_t offset_of(std::uint32_t row, std::uint32_t column) const;

  SdifSignature signature_ = 0;
  SdifDataTypeE type_ = eFloat4;
  std::uint32_t rows_ = 0;
  std::uint32_t columns_ = 0;
  std::vector<unsigned char> data_;
};

}  // namespace sdif
