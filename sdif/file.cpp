/*
 * Turns tables and frames into big-endian bytes on the stream of a pending output. open_file
 * writes the file header, callers may then fill the name-value and stream ID tables,
 * SdifFWriteAllASCIIChunks turns those into text frames, data frames follow, and close_file
 * commits the output. Header chunks and data frames share write_frame, whose flag chooses the
 * checks. The order is kept by two booleans and the last time in SdifFileT.
 */
#include "sdif/file.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <system_error>

#include "fileio/pending_file.hpp"
#include "sdif/byte_order.hpp"
#include "sdif/frame.hpp"
#include "sdif/signature.hpp"

namespace sdif {

namespace {

// Header frames carry the most negative double as their time.
constexpr double header_frame_time = -std::numeric_limits<double>::max();

// The format version and standard types version our files declare.
constexpr std::uint32_t format_version = 3;
constexpr std::uint32_t types_version = 1;

constexpr SdifSignature nvt_signature = signature_of("1NVT");
constexpr SdifSignature ids_signature = signature_of("1IDS");
constexpr SdifSignature typ_signature = signature_of("1TYP");

bool is_header_signature(SdifSignature s) { return s == nvt_signature || s == ids_signature || s == typ_signature; }

std::string write_error_message(const SdifFileT& file, int error) {
  std::string message = "Error writing SDIF file '" + file.path + "'";
  if (error != 0) message += std::string(": ") + std::strerror(error);
  return message;
}

// Padding and empty matrices can ask for 0 bytes, which returns before the stream is touched.
// Clearing errno keeps a code left by an earlier call out of the message when fwrite sets none.
void write_bytes(SdifFileT& file, const unsigned char* bytes, std::size_t count) {
  if (count == 0) return;
  errno = 0;
  if (std::fwrite(bytes, 1, count, file.stream) != count) throw std::runtime_error(write_error_message(file, errno));
}

void require_text(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument(what);
}

// Characters that end a word where readers parse 1IDS text.
constexpr const char* ids_word_end = " \t\n\f\r\v{},;:";

std::string name_value_text(const SdifNameValueTableT& table) {
  std::string text;
  for (const SdifNameValueT& e : table.entries) text += e.name + '\t' + e.value + '\n';
  return text;
}

// " id source:treeway;\n" per entry: the source directly followed by ':',
// every entry, the last too, closed by ";\n" (a ';' right before the NUL
// loses that entry in a common reader).
std::string stream_id_text(const SdifStreamIDTableT& table) {
  std::string text;
  for (const auto& [id, e] : table.entries) {
    // The largest ID, 4294967295, takes ten digits, so 16 chars suffice and the result of to_chars
    // needs no error check. to_chars writes no NUL, hence the append up to end.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
    text += ' ';
    text.append(digits, end);
    text += ' ' + e.source + ':' + e.treeway + ";\n";
  }
  return text;
}

}  // namespace

SdifFileT::SdifFileT() = default;

SdifFileT::~SdifFileT() = default;  // an uncommitted output removes its temporary file

SdifNameValuesLT* SdifFNameValueList(SdifFileT* file) { return &file->name_values; }

void SdifNameValuesLNewTable(SdifNameValuesLT* list, std::uint32_t stream_id) {
  list->tables.push_back(SdifNameValueTableT{stream_id, {}});
}

// The checks come before the push, so a refused entry leaves the table as it was. Tab and line
// feed are the separators name_value_text writes, so neither text may contain them; a space is
// allowed in the value only.
void SdifNameValuesLPutCurrNVT(SdifNameValuesLT* list, const char* name, const char* value) {
  if (list->tables.empty()) throw std::logic_error("SDIF name-value entry put before any table was created");
  const std::string n = name;
  const std::string v = value;
  require_text(!n.empty() && n.find_first_of(" \t\n\f\r\v") == std::string::npos && n[0] != '{' && n[0] != '}',
               "invalid SDIF name-value name '" + n + "'");
  require_text(v.find_first_of("\t\n\r") == std::string::npos, "invalid SDIF name-value value '" + v + "'");
  SdifNameValueTableT& table = list->tables.back();
  for (const SdifNameValueT& e : table.entries) {
    require_text(e.name != n, "SDIF name-value name '" + n + "' is already in the table");
  }
  table.entries.push_back({n, v});
}

SdifStreamIDTableT* SdifFStreamIDTable(SdifFileT* file) { return &file->stream_ids; }

void SdifStreamIDTablePutSID(SdifStreamIDTableT* table, std::uint32_t id, const char* source, const char* treeway) {
  const std::string s = source;
  const std::string t = treeway;
  require_text(!s.empty() && s.find_first_of(ids_word_end) == std::string::npos,
               "invalid SDIF stream source '" + s + "'");
  require_text(t.find_first_of(";\n\r") == std::string::npos, "invalid SDIF stream tree-way '" + t + "'");
  table->entries.try_emplace(id, SdifStreamIDT{id, s, t});  // an id already present keeps its entry
}

// One frame object serves every chunk: Resize(1) keeps its matrix and InitText replaces the
// contents. A name-value table with no entries still gets a frame, whose text is the lone NUL: 1
// data byte padded to 8, size 16 + 16 + 8 = 40, and 48 bytes counted. An empty stream ID table
// writes nothing.
std::size_t SdifFWriteAllASCIIChunks(SdifFileT* file) {
  if (file->header_chunks_written) throw std::logic_error("SDIF header chunks written twice");
  if (file->data_frame_written) throw std::logic_error("SDIF header chunks written after a frame");
  std::size_t bytes = 0;
  SDIFFrame frame;
  for (const SdifNameValueTableT& table : file->name_values.tables) {
    frame.SetHeader(nvt_signature, table.stream_id, header_frame_time);
    frame.Resize(1);
    frame.GetMatrix(0).InitText(nvt_signature, name_value_text(table));
    bytes += detail::write_frame(*file, frame, true);
  }
  if (!file->stream_ids.entries.empty()) {
    frame.SetHeader(ids_signature, stream_id_table_stream_id, header_frame_time);
    frame.Resize(1);
    frame.GetMatrix(0).InitText(ids_signature, stream_id_text(file->stream_ids));
    bytes += detail::write_frame(*file, frame, true);
  }
  file->header_chunks_written = true;
  return bytes;
}

namespace detail {

// A null path or a system_error from creating the output gives nullptr. The header is written
// outside the try, so a failure there leaves as an exception and the record is destroyed on the
// way out.
std::unique_ptr<SdifFileT> open_file(const char* path) {
  if (path == nullptr) return nullptr;
  auto file = std::make_unique<SdifFileT>();
  file->path = path;
  try {
    file->output = std::make_unique<ondrel::fileio::PendingFile>(path);
  } catch (const std::system_error&) {
    return nullptr;
  }
  file->stream = file->output->stream();
  unsigned char header[file_header_size];
  put_u32(header, signature_of("SDIF"));
  put_u32(header + 4, 8);  // header bytes after this field
  put_u32(header + 8, format_version);
  put_u32(header + 12, types_version);
  write_bytes(*file, header, sizeof header);
  return file;
}

// Every check runs before the first write, so a refused frame adds no bytes and leaves last_time
// unchanged.
std::size_t write_frame(SdifFileT& file, const SDIFFrame& frame, bool header_frame) {
  const std::string name = signature_text(frame.Signature());
  if (!is_valid_signature(frame.Signature())) {
    throw std::invalid_argument("invalid SDIF frame signature '" + name + "'");
  }
  if (!header_frame) {
    if (is_header_signature(frame.Signature())) {
      throw std::invalid_argument("SDIF frame '" + name + "' is a header chunk, written by SdifFWriteAllASCIIChunks");
    }
    if (!std::isfinite(frame.Time())) throw std::invalid_argument("SDIF frame '" + name + "' time is not finite");
    // Equal times pass, so several streams can have a frame at one instant. Before the first data
    // frame last_time is just its initial 0.0, and the flag keeps a negative first time from being
    // compared with it.
    if (file.data_frame_written && frame.Time() < file.last_time) {
      throw std::invalid_argument("SDIF frame '" + name + "' is earlier than the frame before it");
    }
  }
  std::set<SdifSignature> seen;
  for (std::size_t i = 0; i < frame.MatrixCount(); ++i) {
    const SDIFMatrix& m = frame.GetMatrix(i);
    if (!m.IsInitialised()) {
      throw std::invalid_argument("matrix " + std::to_string(i) + " of SDIF frame '" + name + "' is not initialised");
    }
    if (!is_valid_signature(m.Signature())) {
      throw std::invalid_argument("invalid SDIF matrix signature '" + signature_text(m.Signature()) + "'");
    }
    if (!seen.insert(m.Signature()).second) {
      throw std::invalid_argument("SDIF frame '" + name + "' holds two '" + signature_text(m.Signature()) +
                                  "' matrices");
    }
  }
  // The size field is a signed 32-bit count, and the limit also makes the casts below lossless.
  const std::size_t size = frame.Size();
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      frame.MatrixCount() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("SDIF frame '" + name + "' too large");
  }

  unsigned char header[frame_header_size];
  put_u32(header, frame.Signature());
  put_u32(header + 4, static_cast<std::uint32_t>(size));
  put_f64(header + 8, frame.Time());
  put_u32(header + 16, frame.StreamID());
  put_u32(header + 20, static_cast<std::uint32_t>(frame.MatrixCount()));
  write_bytes(file, header, sizeof header);
  static constexpr unsigned char zeros[8] = {};
  for (std::size_t i = 0; i < frame.MatrixCount(); ++i) {
    const SDIFMatrix& m = frame.GetMatrix(i);
    unsigned char mh[matrix_header_size];
    put_u32(mh, m.Signature());
    put_u32(mh + 4, m.DataType());
    put_u32(mh + 8, m.Rows());
    put_u32(mh + 12, m.Columns());
    write_bytes(file, mh, sizeof mh);
    write_bytes(file, m.Data().data(), m.Data().size());
    // The padding is 0 to 7 zeros. Three rows of one float32 are 12 data bytes, PaddedSize is 16 +
    // 16 = 32, and 32 - 16 - 12 = 4 zeros follow.
    write_bytes(file, zeros, m.PaddedSize() - matrix_header_size - m.Data().size());
  }
  // Header frames skip this, so their time never becomes the lower bound for data frames and
  // SdifFWriteAllASCIIChunks does not count them as data.
  if (!header_frame) {
    file.data_frame_written = true;
    file.last_time = frame.Time();
  }
  // A frame holding one matrix of 12 data bytes has size 16 + 32 = 48 and returns 56.
  return 8 + size;  // signature and size fields, then size bytes
}

void close_file(SdifFileT& file) {
  if (file.stream == nullptr) return;
  // Cleared before the commit, so a second call returns at the test above even if the commit
  // throws.
  file.stream = nullptr;
  // Released whatever happens: a failed commit has removed the temporary file.
  const std::unique_ptr<ondrel::fileio::PendingFile> output = std::move(file.output);
  try {
    output->commit();
  } catch (const std::system_error& e) {
    throw std::runtime_error(write_error_message(file, e.code().value()));
  }
}

}  // namespace detail

}  // namespace sdif
