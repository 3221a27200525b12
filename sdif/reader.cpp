/*
 * Parses a whole SDIF file held in memory in one forward pass and returns plain structures that
 * own their contents. After the file header, a loop hands each frame's start to the frame reader,
 * which has its matrices read one behind the other and gives back where the next frame starts.
 * Header frames are decoded as text into their own fields, while data frames are appended to the
 * frame list, and both the header-before-data rule and the time order are checked against that
 * list. The first fault throws with its byte offset, so a caller gets a complete result or none.
 */
#include "sdif/reader.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include "sdif/byte_order.hpp"

namespace sdif {

namespace {

// Codes compare directly with a big-endian word from the file: "1NVT" is 0x314E5654.
constexpr SdifSignature nvt_signature = signature_of("1NVT");
constexpr SdifSignature ids_signature = signature_of("1IDS");
constexpr SdifSignature typ_signature = signature_of("1TYP");

// Characters that end a word in 1IDS text.
constexpr std::string_view ids_word_end = " \t\n\f\r\v{},;:";
// Each of these also ends a 1IDS word, so a word never contains white space.
constexpr std::string_view white_space = " \t\n\f\r\v";

// Built by appending: gcc 12 warns falsely (-Wrestrict) on "'" + string.
std::string quoted(SdifSignature s) {
  std::string text(1, '\'');
  text += signature_text(s);
  text += '\'';
  return text;
}

// Good for one run, since run() moves the result out. It keeps a view of the bytes and a reference
// to the source name, so both must outlive it.
class Parser {
 public:
  Parser(std::string_view bytes, const std::string& source) : bytes_(bytes), source_(source) {}

  SdifFileData run() {
    read_file_header();
    // A frame takes at least 24 bytes (8 and a size of 16 or more), so pos always advances. A file
    // that ends with its header has no frames.
    std::size_t pos = detail::file_header_size;
    while (pos < bytes_.size()) pos = read_frame(pos);
    return std::move(result_);
  }

 private:
  [[noreturn]] void fail(std::size_t offset, const std::string& detail) const {
    throw read_error(offset, detail, source_);
  }

  // Unchecked: callers first establish with need() or a size test that the bytes are there.
  const unsigned char* at(std::size_t pos) const { return reinterpret_cast<const unsigned char*>(bytes_.data()) + pos; }
  std::uint32_t u32(std::size_t pos) const { return detail::get_u32(at(pos)); }
  // A field of 2^31 or more comes out negative (0xFFFFFFFF as -1), which is what the sign checks
  // on sizes and counts rely on.
  std::int32_t i32(std::size_t pos) const { return static_cast<std::int32_t>(u32(pos)); }

  // Fails unless count bytes from pos lie before end (the file's or a frame's).
  // Compared as room left, so that no count, however large, wraps the sum.
  void need(std::size_t pos, std::uint64_t count, std::size_t end, const std::string& what) const {
    // With pos 100 and end 120, a count of 20 passes and 21 fails. pos <= end comes first because
    // the unsigned difference would wrap otherwise.
    if (pos <= end && count <= end - pos) return;
    // The last frame ends where the file does, so an overrun inside it is worded as a truncation
    // too.
    if (end == bytes_.size()) {
      fail(pos, "truncated: " + what + " needs " + std::to_string(count) + " bytes, the file has " +
                    std::to_string(end - pos) + " left");
    }
    fail(pos, what + " runs past the end of its frame");
  }

  void read_file_header() {
    if (bytes_.size() < 4 || bytes_.substr(0, 4) != "SDIF") fail(0, "not an SDIF file (no 'SDIF' signature)");
    need(0, detail::file_header_size, bytes_.size(), "the file header");
    if (i32(4) != 8) fail(4, "file header size " + std::to_string(i32(4)) + ", expected 8");
    if (u32(8) != 3) fail(8, "format version " + std::to_string(u32(8)) + ", expected 3");
    result_.types_version = u32(12);
  }

  // Reads the frame at pos; returns the offset after it.
  std::size_t read_frame(std::size_t pos) {
    // Only the signature and size are needed so far; the remaining header fields are covered once
    // the size has been checked.
    need(pos, 8, bytes_.size(), "a frame header");
    FrameData frame;
    frame.offset = pos;
    frame.signature = u32(pos);
    if (!is_valid_signature(frame.signature)) fail(pos, "invalid frame signature " + quoted(frame.signature));
    const std::string name = "frame " + quoted(frame.signature);
    const std::int32_t size = i32(pos + 4);
    // 16 is the time (8), stream ID (4) and matrix count (4). Negative sizes fail here as well,
    // which makes the cast to unsigned below exact.
    if (size < 16 || size % 8 != 0) {
      fail(pos + 4, name + " size " + std::to_string(size) + " is not a multiple of 8 of at least 16");
    }
    frame.size = static_cast<std::uint32_t>(size);
    // Added in 64 bits, as 8 plus a size near 2^31 would overflow a signed 32-bit sum.
    need(pos, 8 + std::uint64_t{frame.size}, bytes_.size(), name + " of size " + std::to_string(size));
    const std::size_t end = pos + 8 + frame.size;
    frame.time = detail::get_f64(at(pos + 8));
    if (!std::isfinite(frame.time)) fail(pos + 8, name + " time is not finite");
    frame.stream_id = u32(pos + 16);
    const std::int32_t count = i32(pos + 20);
    if (count < 0) fail(pos + 20, name + " has a negative matrix count");

    std::size_t mpos = pos + detail::frame_header_size;
    std::set<SdifSignature> seen;
    // The count is never used to reserve memory. One that is too large fails in read_matrix when a
    // header no longer fits in the frame.
    for (std::int32_t i = 0; i < count; ++i) {
      std::size_t next = 0;
      MatrixData m = read_matrix(mpos, end, next);
      // Unique signatures mean that find_matrix has at most one match in a parsed frame.
      if (!seen.insert(m.signature).second) fail(mpos, name + " holds two " + quoted(m.signature) + " matrices");
      mpos = next;
      frame.matrices.push_back(std::move(m));
    }
    // Catches a count that is too small, which leaves bytes over. One matrix of 16 header and 16
    // data bytes needs a frame size of 16 + 32 = 48.
    if (mpos != end) {
      fail(pos + 4, name + " size " + std::to_string(size) + " does not match its matrices, which need " +
                        std::to_string(mpos - pos - 8));
    }

    const bool header = frame.signature == nvt_signature || frame.signature == ids_signature ||
                        frame.signature == typ_signature;
    if (header) {
      read_header_frame(frame);
    } else {
      // Equal times are accepted. Header frames are not stored in frames, so their times take no
      // part in this order.
      if (!result_.frames.empty() && frame.time < result_.frames.back().time) {
        fail(pos + 8, name + " is earlier than the frame before it");
      }
      result_.frames.push_back(std::move(frame));
    }
    return end;
  }

  // Reads the matrix at pos, which must end by frame_end; sets next to the
  // offset after its padding.
  MatrixData read_matrix(std::size_t pos, std::size_t frame_end, std::size_t& next) {
    need(pos, detail::matrix_header_size, frame_end, "a matrix header");
    MatrixData m;
    m.offset = pos;
    m.signature = u32(pos);
    if (!is_valid_signature(m.signature)) fail(pos, "invalid matrix signature " + quoted(m.signature));
    const std::string name = "matrix " + quoted(m.signature);
    const std::uint32_t type = u32(pos + 4);
    // Must precede the cast and the division by the element size below.
    if (!is_known_data_type(type)) fail(pos + 4, name + " has an unknown data type " + std::to_string(type));
    m.data_type = static_cast<SdifDataTypeE>(type);
    const std::int32_t rows = i32(pos + 8);
    const std::int32_t columns = i32(pos + 12);
    if (rows < 0 || columns < 0) fail(pos + 8, name + " has a negative row or column count");
    m.rows = static_cast<std::uint32_t>(rows);
    m.columns = static_cast<std::uint32_t>(columns);
    if (m.data_type == eText && m.columns != 1) fail(pos + 12, "text " + name + " has more than one column");

    // The element count is below 2^62 (rows and columns are below 2^31), but
    // times an element size of up to 8 it may not fit in 64 bits: it is
    // checked against the bytes the frame has left before it is multiplied,
    // so that a header claiming more than the file holds is refused here and
    // nothing is allocated for it.
    const std::size_t data = pos + detail::matrix_header_size;
    const std::size_t room = frame_end - data;  // need() above put the header inside the frame
    const std::uint64_t count = std::uint64_t{m.rows} * m.columns;
    const std::size_t size = data_type_size(m.data_type);
    // With 16 bytes of room and 8-byte elements the limit is 2: two elements pass, three fail. A
    // matrix with no rows or no columns has count 0 and passes with no data.
    if (count > room / size) {
      fail(data, name + " of " + std::to_string(m.rows) + " x " + std::to_string(m.columns) + " " +
                     data_type_name(type) + " elements runs past the end of its frame, which has " +
                     std::to_string(room) + " bytes left");
    }
    const std::size_t data_bytes = static_cast<std::size_t>(count) * size;  // at most room
    need(data, detail::pad8(data_bytes), frame_end, name + " data");
    // Three float32 elements take 12 bytes, so next lies 16 bytes after data and the last 4 must
    // be zero.
    next = data + static_cast<std::size_t>(detail::pad8(data_bytes));
    for (std::size_t p = data + data_bytes; p < next; ++p) {
      if (*at(p) != 0) fail(p, name + " has a non-zero padding byte");
    }
    if (m.data_type == eText) {
      const std::string_view text = bytes_.substr(data, data_bytes);
      // Without a NUL, find gives npos and the whole data is kept. Header frames detect that by
      // comparing the text length with the rows.
      m.text = std::string(text.substr(0, text.find('\0')));
    } else {
      // The count is already bounded by the bytes present, so this cannot reserve for elements the
      // frame lacks.
      m.values.reserve(static_cast<std::size_t>(count));
      for (std::size_t p = data; p < data + data_bytes; p += size) m.values.push_back(detail::get_element(at(p), m.data_type));
    }
    return m;
  }

  // Called before the frame would be stored, so a non-empty frames list means the header section
  // is over. Of the frame itself only the decoded text survives, plus the stream ID for 1NVT.
  void read_header_frame(const FrameData& frame) {
    const std::string name = "header frame " + quoted(frame.signature);
    if (!result_.frames.empty()) fail(frame.offset, name + " after a data frame");
    if (frame.matrices.size() != 1) fail(frame.offset + 20, name + " must hold exactly one text matrix");
    const MatrixData& m = frame.matrices[0];
    if (m.signature != frame.signature || m.data_type != eText) {
      fail(m.offset, name + " must hold a text matrix of its own signature");
    }
    // Exactly one NUL, the last byte counted in the rows.
    const std::size_t text_offset = m.offset + detail::matrix_header_size;
    // Text was cut at the first NUL, so its length shows where that was. "ab" and a NUL have 3
    // rows and length 2, which passes; a NUL after "a" in 4 rows gives 1 instead of 3 and fails.
    // Zero rows are tested first because rows - 1 would wrap.
    if (m.rows == 0 || m.text.size() != m.rows - 1) {
      fail(text_offset + m.text.size(), name + " text does not end with a single NUL");
    }
    // 1NVT may occur repeatedly, each frame adding a table; the other two are allowed once.
    if (frame.signature == nvt_signature) {
      result_.name_value_tables.push_back({frame.stream_id, parse_name_values(m.text, text_offset)});
    } else if (frame.signature == ids_signature) {
      if (seen_ids_) fail(frame.offset, "second 1IDS frame");
      seen_ids_ = true;
      result_.stream_ids = parse_stream_ids(m.text, text_offset);
    } else {
      if (seen_typ_) fail(frame.offset, "second 1TYP frame");
      seen_typ_ = true;
      result_.type_declarations = m.text;
    }
  }

  // "name TAB value LF" per entry, the last one ended by LF too.
  std::vector<NameValueEntry> parse_name_values(const std::string& text, std::size_t offset) const {
    std::vector<NameValueEntry> entries;
    // Local to the call, so a name may recur in another 1NVT frame.
    std::set<std::string> names;
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t tab = text.find('\t', i);
      const std::size_t lf = text.find('\n', i);
      // A line feed before the tab means the tab belongs to a later line. In "ab\nc\td\n" the feed
      // is at 2 and the tab at 4, so the first entry is refused.
      if (tab == std::string::npos || (lf != std::string::npos && lf < tab)) {
        fail(offset + i, "1NVT entry without a tab between name and value");
      }
      if (lf == std::string::npos) fail(offset + i, "1NVT entry not ended by a line feed");
      // Only the first tab splits the line, so a value may be empty or hold more tabs. For
      // "a\tb\n" the tab is at 1 and the feed at 3, giving "a" and "b".
      NameValueEntry e{text.substr(i, tab - i), text.substr(tab + 1, lf - tab - 1)};
      // The empty test must come before e.name[0]. Braces are refused only as the first character.
      if (e.name.empty() || e.name.find_first_of(white_space) != std::string::npos || e.name[0] == '{' ||
          e.name[0] == '}') {
        fail(offset + i, "malformed 1NVT name '" + e.name + "'");
      }
      // Inserted before e is moved from, while its name is still intact.
      if (!names.insert(e.name).second) fail(offset + i, "1NVT name '" + e.name + "' appears twice");
      entries.push_back(std::move(e));
      i = lf + 1;
    }
    return entries;
  }

  // " id source:treeway;" per entry, separated by white space; every ';'
  // followed by at least one more byte.
  std::vector<StreamIDEntry> parse_stream_ids(const std::string& text, std::size_t offset) const {
    std::vector<StreamIDEntry> entries;
    std::set<std::uint32_t> ids;
    // Both helpers return text.size() when nothing stops them, so callers test j against the size
    // before reading text[j].
    const auto word_end = [&](std::size_t j) {
      while (j < text.size() && ids_word_end.find(text[j]) == std::string_view::npos) ++j;
      return j;
    };
    const auto skip_space = [&](std::size_t j) {
      while (j < text.size() && white_space.find(text[j]) != std::string_view::npos) ++j;
      return j;
    };
    std::size_t i = skip_space(0);
    while (i < text.size()) {
      const std::size_t start = i;
      std::size_t j = word_end(i);
      const std::string digits = text.substr(i, j - i);
      std::uint64_t id = 0;
      // Ten digits is the length of 4294967295, the largest ID. The cap keeps the 64-bit sum from
      // overflowing; 9999999999 still fits and is refused by the range test.
      bool number = !digits.empty() && digits.size() <= 10;
      for (const char c : digits) {
        number = number && c >= '0' && c <= '9';
        if (number) id = id * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (!number || id > std::numeric_limits<std::uint32_t>::max()) {
        fail(offset + start, "1IDS entry with an invalid ID '" + digits + "'");
      }
      if (j >= text.size() || white_space.find(text[j]) == std::string_view::npos) {
        fail(offset + j, "1IDS ID not followed by white space");
      }
      i = skip_space(j);
      j = word_end(i);
      StreamIDEntry e;
      e.id = static_cast<std::uint32_t>(id);
      e.source = text.substr(i, j - i);
      // For "12 src:1/3;\n" the source starts at 3 and its word ends at the ':' at 6. A source
      // with a space in it stops at the space and fails here.
      if (e.source.empty() || j >= text.size() || text[j] != ':') {
        fail(offset + j, "1IDS source not followed directly by ':'");
      }
      const std::size_t semicolon = text.find(';', j + 1);
      if (semicolon == std::string::npos) fail(offset + j + 1, "1IDS tree-way not ended by ';'");
      if (semicolon + 1 == text.size()) fail(offset + semicolon, "1IDS entry ends the text without a line feed");
      // Taken as it stands, up to the first ';', and possibly empty. In "12 src:1/3;\n" the ';' is
      // at 10, so 10 - 6 - 1 = 3 characters give "1/3".
      e.treeway = text.substr(j + 1, semicolon - j - 1);
      if (!ids.insert(e.id).second) fail(offset + start, "1IDS ID " + std::to_string(e.id) + " appears twice");
      entries.push_back(std::move(e));
      i = skip_space(semicolon + 1);
    }
    return entries;
  }

  std::string_view bytes_;
  const std::string& source_;
  SdifFileData result_;
  // Flags are needed because a 1IDS or 1TYP frame with empty text leaves its result field empty,
  // as if it had not occurred.
  bool seen_ids_ = false;
  bool seen_typ_ = false;
};

// A wrong version in a.sdif reads "Error reading SDIF file 'a.sdif' at byte 8: format version 4,
// expected 3".
std::string read_error_message(std::size_t offset, const std::string& detail, const std::string& source) {
  const std::string where = source.empty() ? "Error reading SDIF data" : "Error reading SDIF file '" + source + "'";
  return where + " at byte " + std::to_string(offset) + ": " + detail;
}

}  // namespace

read_error::read_error(std::size_t offset, const std::string& detail, const std::string& source)
    : std::runtime_error(read_error_message(offset, detail, source)), offset_(offset), detail_(detail) {}

// Returns the first match, as a pointer into entries that holds only while the table lives and
// entries is unchanged.
const std::string* NameValueTable::find(std::string_view name) const {
  for (const NameValueEntry& e : entries) {
    if (e.name == name) return &e.value;
  }
  return nullptr;
}

double MatrixData::at(std::uint32_t row, std::uint32_t column) const {
  // Text matrices have rows but no values, so the empty test makes them throw instead of indexing
  // an empty vector.
  if (row >= rows || column >= columns || values.empty()) {
    throw std::out_of_range("SDIF matrix element (" + std::to_string(row) + ", " + std::to_string(column) +
                            ") outside " + std::to_string(rows) + " x " + std::to_string(columns));
  }
  // Row 1, column 2 of a 2 x 3 matrix is values[5]. Widening row first keeps the product out of
  // 32-bit arithmetic where size_t is wider.
  return values[std::size_t{row} * columns + column];
}

const MatrixData* FrameData::find_matrix(SdifSignature s) const {
  for (const MatrixData& m : matrices) {
    if (m.signature == s) return &m;
  }
  return nullptr;
}

// The temporary source string lives until the full expression ends, thus through run().
SdifFileData parse_sdif(std::string_view bytes) { return Parser(bytes, std::string()).run(); }

SdifFileData read_sdif_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Error opening SDIF file '" + path + "' for reading");
  // Stream buffer iterators copy every byte, white space included. The parentheses around the
  // first argument keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Error reading SDIF file '" + path + "'");
  return Parser(bytes, path).run();
}

}  // namespace sdif
