// An SDIF file open for writing, and the file-level calls that fill its
// header chunks: the name-value tables (1NVT frames) and the stream ID table
// (one 1IDS frame). Both are written by SdifFWriteAllASCIIChunks, right after
// the file header and before the first frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ondrel::fileio {
class PendingFile;
}

namespace sdif {

class SDIFFrame;

struct SdifNameValueT {
  std::string name;
  std::string value;
};

struct SdifNameValueTableT {
  std::uint32_t stream_id = 0;  // the stream ID of its 1NVT frame
  std::vector<SdifNameValueT> entries;  // in the order they were put
};

// The file's name-value tables in creation order; the last one is current.
struct SdifNameValuesLT {
  std::vector<SdifNameValueTableT> tables;
};

struct SdifStreamIDT {
  std::uint32_t id = 0;
  std::string source;
  std::string treeway;
};

// Stream descriptions by ascending ID, which is the order they are written in.
struct SdifStreamIDTableT {
  std::map<std::uint32_t, SdifStreamIDT> entries;
};

// Stream ID of the name-value table the program creates.
inline constexpr std::uint32_t name_value_stream_id = 0xFFFFFFFDu;
// Stream ID of the 1IDS frame.
inline constexpr std::uint32_t stream_id_table_stream_id = 0xFFFFFFFCu;

// Made by SDIFEntity::OpenWrite and owned by the entity. The bytes go to a
// temporary file that the entity's Close puts in place under path; a file
// never closed (a failure part-way) is removed with this record, so no
// partial model is ever left under the name.
struct SdifFileT {
  SdifFileT();
  SdifFileT(const SdifFileT&) = delete;
  SdifFileT& operator=(const SdifFileT&) = delete;
  ~SdifFileT();

  std::string path;
  std::unique_ptr<ondrel::fileio::PendingFile> output;
  std::FILE* stream = nullptr;  // output's stream while the file is open
  SdifNameValuesLT name_values;
  SdifStreamIDTableT stream_ids;
  bool header_chunks_written = false;
  bool data_frame_written = false;
  double last_time = 0.0;  // of the last data frame, s
};

SdifNameValuesLT* SdifFNameValueList(SdifFileT* file);

// Starts a new table, which becomes current.
void SdifNameValuesLNewTable(SdifNameValuesLT* list, std::uint32_t stream_id);

// Appends name = value to the current table. Throws std::logic_error when no
// table was created, and std::invalid_argument when the text could not be
// read back as the same entry: an empty name, a name with white space or
// starting with a brace, a value with a tab, line feed or carriage return,
// or a name already in the table.
void SdifNameValuesLPutCurrNVT(SdifNameValuesLT* list, const char* name, const char* value);

SdifStreamIDTableT* SdifFStreamIDTable(SdifFileT* file);

// Adds the description of stream id; a second description of an id already
// present is ignored. Throws std::invalid_argument for an empty source, a
// source with white space or one of "{},;:", or a tree-way with ';', a line
// feed or a carriage return.
void SdifStreamIDTablePutSID(SdifStreamIDTableT* table, std::uint32_t id, const char* source, const char* treeway);

// Writes every name-value table (one 1NVT frame each, in creation order) and
// then, when it has entries, the stream ID table (a 1IDS frame); returns the
// bytes written. Throws std::logic_error when called twice or after a frame,
// and std::runtime_error on a write error.
std::size_t SdifFWriteAllASCIIChunks(SdifFileT* file);

namespace detail {

// Creates the file that will become path and writes the file header;
// nullptr when it cannot be created.
std::unique_ptr<SdifFileT> open_file(const char* path);

// Appends frame; header_frame admits the 1NVT and 1IDS signatures and the
// time -DBL_MAX. Returns the bytes written.
std::size_t write_frame(SdifFileT& file, const SDIFFrame& frame, bool header_frame);

// Flushes and closes the stream and puts the file in place under its path,
// reporting failure as std::runtime_error.
void close_file(SdifFileT& file);

}  // namespace detail

}  // namespace sdif
