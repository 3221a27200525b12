// A strict reader of SDIF files (format version 3) of the layout our writer
// produces: it parses a whole file, checks every size, padding byte and
// header chunk, and returns the header information and the data frames with
// their matrices. Used to check written files and to load models back; the
// analysis does not use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sdif/data_type.hpp"
#include "sdif/signature.hpp"

namespace sdif {

// A fault in SDIF data, at a byte offset from the start of the file.
class read_error : public std::runtime_error {
 public:
  // source names the file in the message; it may be empty.
  read_error(std::size_t offset, const std::string& detail, const std::string& source = {});

  std::size_t offset() const noexcept { return offset_; }
  const std::string& detail() const noexcept { return detail_; }

 private:
  std::size_t offset_;
  std::string detail_;
};

struct NameValueEntry {
  std::string name;
  std::string value;
};

// One 1NVT frame.
struct NameValueTable {
  std::uint32_t stream_id = 0;
  std::vector<NameValueEntry> entries;  // in file order

  // The value of name, or nullptr.
  const std::string* find(std::string_view name) const;
};

struct StreamIDEntry {
  std::uint32_t id = 0;
  std::string source;
  std::string treeway;
};

struct MatrixData {
  SdifSignature signature = 0;
  SdifDataTypeE data_type = eFloat4;
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
  std::vector<double> values;  // numeric types: rows x columns, row-major, widened exactly
  std::string text;            // text matrices: the bytes before the NUL
  std::size_t offset = 0;      // of the matrix header in the file

  // values[row * columns + column]; throws std::out_of_range outside the matrix.
  double at(std::uint32_t row, std::uint32_t column) const;
};

struct FrameData {
  SdifSignature signature = 0;
  std::uint32_t size = 0;  // the size field: bytes after it
  double time = 0.0;       // s
  std::uint32_t stream_id = 0;
  std::vector<MatrixData> matrices;  // in file order
  std::size_t offset = 0;            // of the frame header in the file

  // The matrix of that signature, or nullptr.
  const MatrixData* find_matrix(SdifSignature signature) const;
};

struct SdifFileData {
  std::uint32_t types_version = 0;
  std::vector<NameValueTable> name_value_tables;  // one per 1NVT frame, in file order
  std::vector<StreamIDEntry> stream_ids;          // the 1IDS entries, in file order
  std::string type_declarations;                  // text of a 1TYP frame, unparsed; empty if none
  std::vector<FrameData> frames;                  // the data frames, in file order
};

// Parses the bytes of a whole SDIF file. Throws read_error at the first
// fault: a wrong signature, header size (must be 8) or format version (must
// be 3); a truncated block; a frame larger than the rest of the file; a
// matrix whose rows x columns elements would not fit in the rest of its
// frame (checked without overflow, before anything is allocated for them);
// a frame size that differs from its matrices; a non-zero padding byte; an
// unknown or obsolete data type; a header frame (1NVT, 1IDS, 1TYP) after a
// data frame or without exactly one text matrix of its own signature ending
// in a single NUL; malformed name-value or stream ID text; a second 1IDS or
// 1TYP frame; two matrices of one signature in a frame; a time that is not
// finite or, for data frames, earlier than the frame before.
SdifFileData parse_sdif(std::string_view bytes);

// Reads and parses path. Throws std::runtime_error when it cannot be read
// and read_error (naming path) at a fault.
SdifFileData read_sdif_file(const std::string& path);

}  // namespace sdif
