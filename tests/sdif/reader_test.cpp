// The strict SDIF reader: what it returns for a valid file and where it
// stops on a faulty one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "sdif/reader.hpp"
#include "tests/sdif/sdif_test_util.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace sdif;
using ondrel::test::be32;
using ondrel::test::file_header_bytes;
using ondrel::test::float_matrix_bytes;
using ondrel::test::frame_bytes;
using ondrel::test::text_matrix_bytes;

// The lowest finite double, stored big-endian as ff ef ff ff ff ff ff ff. The example carries the
// same eight bytes as the time of its 1NVT and 1IDS frames, so frames built here look like its
// header frames.
constexpr double header_time = -std::numeric_limits<double>::max();

// Checks the whole result of one valid parse against values written out by hand. The ASSERT lines
// guard the sizes and pointers that later lines index or dereference; the EXPECT lines let the
// remaining checks run after a mismatch.
TEST(SdifReader, ReadsTheAnnotatedExample) {
  const SdifFileData file = parse_sdif(ondrel::test::example_file_bytes());
  EXPECT_EQ(file.types_version, 1u);
  ASSERT_EQ(file.name_value_tables.size(), 1u);
  EXPECT_EQ(file.name_value_tables[0].stream_id, 0xFFFFFFFDu);
  const std::pair<const char*, const char*> entries[] = {
      {"SdifTypesVersion", "3.11.7"}, {"TrennLibraryVersion", "2.0.4"}, {"Author", "libnorvax"},
      {"SamplingRate", "44100.000"},  {"EndTime", "2.500"},             {"BufferSize", "512"},
      {"NumberOfChannels", "1"}};
  ASSERT_EQ(file.name_value_tables[0].entries.size(), std::size(entries));
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    EXPECT_EQ(file.name_value_tables[0].entries[i].name, entries[i].first);
    EXPECT_EQ(file.name_value_tables[0].entries[i].value, entries[i].second);
  }
  // find returns a pointer to the stored value, or null for a name the table lacks, so it must be
  // checked before the next line dereferences it.
  ASSERT_NE(file.name_value_tables[0].find("EndTime"), nullptr);
  EXPECT_EQ(*file.name_value_tables[0].find("EndTime"), "2.500");
  EXPECT_EQ(file.name_value_tables[0].find("Missing"), nullptr);

  ASSERT_EQ(file.stream_ids.size(), 2u);
  EXPECT_EQ(file.stream_ids[0].id, 1u);
  EXPECT_EQ(file.stream_ids[0].source, "Trenn");
  // The source ends at the colon and the treeway runs from there up to the semicolon, which is not
  // kept. The slashes inside stay as they are: the reader does not split the path.
  EXPECT_EQ(file.stream_ids[0].treeway, "Patch4/1/REB/1/2/0.000000/2.500000");
  EXPECT_EQ(file.stream_ids[1].id, 2u);
  EXPECT_EQ(file.stream_ids[1].treeway, "Patch4/1/NOI/1/0/0.000000/2.500000");

  ASSERT_EQ(file.frames.size(), 1u);
  const FrameData& frame = file.frames[0];
  EXPECT_EQ(signature_text(frame.signature), "1REB");
  // The frame's first byte, counted from the start of the file: 16 for the file header, 8 + 176
  // for the 1NVT frame and 8 + 128 for the 1IDS frame give 336, or 0x150.
  EXPECT_EQ(frame.offset, 0x150u);
  // The size field leaves out the signature and itself. Here it counts 16 bytes of time, stream id
  // and matrix count, 16 + 40 for 1RES and 16 + 8 for 1CHA, so the frame takes 104 bytes in the
  // file.
  EXPECT_EQ(frame.size, 96u);
  EXPECT_EQ(frame.time, 0.0);
  EXPECT_EQ(frame.stream_id, 1u);
  ASSERT_EQ(frame.matrices.size(), 2u);
  const MatrixData* res = frame.find_matrix(SdifStringToSignature("1RES"));
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->data_type, eFloat4);
  EXPECT_EQ(res->rows, 2u);
  EXPECT_EQ(res->columns, 5u);
  // Values are stored row by row and widened from float32 to double. The numbers were picked so
  // that they convert exactly, which is why plain equality works.
  EXPECT_EQ(res->values, (std::vector<double>{440, 0.5, 2, 0, 1, 880, 0.25, 5, 0, 1}));
  // Indices count from zero: row 1, column 2 of five columns is element 1 * 5 + 2 = 7 of values.
  // Row 2, tried next, is one past the last row.
  EXPECT_EQ(res->at(1, 2), 5.0);
  EXPECT_THROW(res->at(2, 0), std::out_of_range);
  EXPECT_EQ(frame.matrices[1].values, (std::vector<double>{1, 1}));
  EXPECT_EQ(frame.find_matrix(SdifStringToSignature("1FOF")), nullptr);
}

// The shortest valid file is the 16-byte file header; having no frames at all is no error.
TEST(SdifReader, HeaderAloneIsAnEmptyFile) {
  const SdifFileData file = parse_sdif(file_header_bytes());
  EXPECT_TRUE(file.name_value_tables.empty());
  EXPECT_TRUE(file.stream_ids.empty());
  EXPECT_TRUE(file.frames.empty());
}

// One fault each; the reader must stop at the given byte.
struct Fault {
  // Becomes the suffix of the test's name, so it must be unique in the list and hold just letters,
  // digits and underscores, as GoogleTest demands.
  const char* name;
  // A function rather than a string, so that the input is built when its test runs and not while
  // the tests are being registered.
  std::function<std::string()> bytes;
  // Where the error must point. Depending on the fault this is the start of the frame or matrix,
  // the field at fault, or a single byte within the data.
  std::size_t offset;
};

// Hands change a fresh copy of the example, so edits in one case cannot reach another. Offsets
// used in change are file offsets, as listed beside the rows of example_file_bytes.
std::string example_with(const std::function<void(std::string&)>& change) {
  std::string bytes = ondrel::test::example_file_bytes();
  change(bytes);
  return bytes;
}

// A file of one header frame holding text, whose text starts at byte 56.
std::string header_file(const std::string& signature, const std::string& text, std::uint32_t stream) {
  // The size, count and padding written here are consistent, so a fault in the text is the first
  // thing the reader can object to.
  return file_header_bytes() + frame_bytes(signature, header_time, stream, {text_matrix_bytes(signature, text)});
}
// The stream id is the one the example uses for its 1NVT frame; the 1IDS helper below likewise
// takes the example's id for that frame.
std::string nvt_file(const std::string& text) { return header_file("1NVT", text, 0xFFFFFFFDu); }
std::string ids_file(const std::string& text) { return header_file("1IDS", text, 0xFFFFFFFCu); }
// 16 bytes of file header, 24 of frame header and 16 of matrix header.
constexpr std::size_t text_start = 56;

// Without matrices the frame is just its 24-byte header, which keeps the offsets in the ordering
// cases easy to add up: a second such frame starts at 16 + 24 = 40 and its time field lies at 48.
std::string data_frame(double time, const std::vector<std::string>& matrices = {}) {
  return frame_bytes("1REB", time, 1, matrices);
}

class SdifReaderFaults : public ::testing::TestWithParam<Fault> {};

// Only read_error is caught, so an exception of another type fails the test through GoogleTest.
// The offset is checked twice, as a number and in the message, because the two could drift apart.
TEST_P(SdifReaderFaults, StopAtTheFaultyByte) {
  const Fault& f = GetParam();
  try {
    parse_sdif(f.bytes());
    FAIL() << "accepted";
  } catch (const read_error& e) {
    EXPECT_EQ(e.offset(), f.offset) << e.what();
    EXPECT_NE(std::string(e.what()).find("at byte " + std::to_string(f.offset) + ": "), std::string::npos)
        << e.what();
  }
}

// Text offsets count from text_start. The entry "a\t1\n" takes 4 bytes, so a fault in the second
// entry is reported at +4, the start of its line. In " 1 Trenn:Patch;" the semicolon is byte 14,
// and it is refused because no white space follows. 4294967296 is 2^32, one more than a 32-bit id
// can hold. Cases that join two built files drop the second file header with substr(16).
INSTANTIATE_TEST_SUITE_P(
    Faults, SdifReaderFaults,
    ::testing::Values(
        Fault{"empty", [] { return std::string(); }, 0},
        Fault{"not_sdif", [] { return example_with([](std::string& b) { b[3] = 'X'; }); }, 0},
        Fault{"truncated_file_header", [] { return ondrel::test::example_file_bytes().substr(0, 10); }, 0},
        Fault{"header_size_not_8", [] { return example_with([](std::string& b) { b[7] = 16; }); }, 4},
        Fault{"version_2", [] { return example_with([](std::string& b) { b[11] = 2; }); }, 8},
        Fault{"truncated_last_frame", [] { return ondrel::test::example_file_bytes().substr(0, 430); }, 0x150},
        Fault{"truncated_frame_header", [] { return ondrel::test::example_file_bytes().substr(0, 0x150 + 5); },
              0x150},
        Fault{"frame_size_past_its_matrices",
              [] { return example_with([](std::string& b) { b[0x157] = 0x68; b.append(8, '\0'); }); }, 0x154},
        Fault{"frame_size_short_of_its_matrices",
              [] { return example_with([](std::string& b) { b[0x157] = 0x58; }); }, 0x1b0},
        Fault{"frame_size_not_multiple_of_8", [] { return example_with([](std::string& b) { b[0x157] = 0x61; }); },
              0x154},
        Fault{"non_zero_padding", [] { return example_with([](std::string& b) { b[0xc5] = 7; }); }, 0xc5},
        Fault{"obsolete_data_type", [] { return example_with([](std::string& b) { b[0x16f] = 0x01; }); }, 0x16c},
        Fault{"unknown_data_type", [] { return example_with([](std::string& b) { b[0x16e] = 0x05; }); }, 0x16c},
        Fault{"bad_frame_signature", [] { return example_with([](std::string& b) { b[0x152] = '-'; }); }, 0x150},
        Fault{"bad_matrix_signature", [] { return example_with([](std::string& b) { b[0x1a0] = ' '; }); }, 0x1a0},
        Fault{"nan_time", [] { return example_with([](std::string& b) { b.replace(0x158, 2, "\x7f\xf8", 2); }); },
              0x158},
        Fault{"text_without_nul", [] { return example_with([](std::string& b) { b[0xc2] = '\n'; }); }, 0xc3},
        Fault{"two_matrices_of_one_signature",
              [] {
                // The first matrix takes 16 header bytes, 4 of data and 4 of padding, so the
                // second starts 24 bytes later. It has no rows, yet its repeated signature is
                // still refused.
                return file_header_bytes() + data_frame(0.0, {float_matrix_bytes("1RES", 1, 1, {1.0f}),
                                                              float_matrix_bytes("1RES", 0, 5, {})});
              },
              16 + 24 + 24},
        Fault{"earlier_data_frame", [] { return file_header_bytes() + data_frame(1.0) + data_frame(0.5); },
              16 + 24 + 8},
        Fault{"header_frame_after_data_frame",
              [] { return file_header_bytes() + data_frame(0.0) + nvt_file("a\t1\n").substr(16); }, 16 + 24},
        Fault{"header_frame_without_matrix",
              [] { return file_header_bytes() + frame_bytes("1NVT", header_time, 0xFFFFFFFDu, {}); }, 16 + 20},
        Fault{"header_matrix_of_other_signature",
              [] {
                // Both signatures are valid header signatures; the fault is that they differ. The
                // error therefore points at the matrix header, at 16 + 24 = 40, and not at the
                // frame.
                return file_header_bytes() +
                       frame_bytes("1NVT", header_time, 0xFFFFFFFDu, {text_matrix_bytes("1IDS", "a\t1\n")});
              },
              40},
        Fault{"nvt_entry_without_tab", [] { return nvt_file("a\t1\nAuthor libnorvax\n"); }, text_start + 4},
        Fault{"nvt_last_entry_without_lf", [] { return nvt_file("a\t1\nb\t2"); }, text_start + 4},
        Fault{"nvt_name_twice", [] { return nvt_file("a\t1\na\t2\n"); }, text_start + 4},
        Fault{"nvt_blank_line", [] { return nvt_file("a\t1\n\nb\t2\n"); }, text_start + 4},
        Fault{"ids_space_before_colon", [] { return ids_file(" 1 Trenn :Patch;\n"); }, text_start + 8},
        Fault{"ids_last_semicolon_ends_text", [] { return ids_file(" 1 Trenn:Patch;"); }, text_start + 14},
        Fault{"ids_without_semicolon", [] { return ids_file(" 1 Trenn:Patch\n"); }, text_start + 9},
        Fault{"ids_not_a_number", [] { return ids_file(" x1 Trenn:Patch;\n"); }, text_start + 1},
        Fault{"ids_id_too_large", [] { return ids_file(" 4294967296 Trenn:Patch;\n"); }, text_start + 1},
        Fault{"ids_twice", [] { return ids_file(" 1 A:x;\n 1 B:y;\n"); }, text_start + 9},
        Fault{"second_ids_frame",
              [] { return ids_file(" 1 A:x;\n") + ids_file(" 2 B:y;\n").substr(16); }, 16 + 24 + 32}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// Headers that claim more data than the file holds. Each must stop the
// reader with its own error at the given byte, before anything is
// allocated for the claimed size: never a bad_alloc or length_error.
struct SizeFault {
  const char* name;
  // Built for the whole list at registration. That is cheap, since the huge sizes exist only as
  // numbers in the headers.
  std::string bytes;
  std::size_t offset;
  std::string detail;  // a part of the error's detail
};

// GoogleTest finds this by argument lookup and uses it to print the parameter. Without it a
// failure would show a dump of the struct's raw bytes.
void PrintTo(const SizeFault& f, std::ostream* os) { *os << f.name; }

// A matrix header as given, followed by data_bytes zero bytes.
std::string raw_matrix(std::uint32_t type, std::uint32_t rows, std::uint32_t columns, std::size_t data_bytes) {
  // Nothing ties data_bytes to the counts, which is what lets a header lie. No padding is added
  // either, so pass a multiple of 8 to keep the frame's size valid.
  return "1RES" + be32(type) + be32(rows) + be32(columns) + std::string(data_bytes, '\0');
}

// The file header, then one 1REB frame at byte 16 holding matrices (its
// size field counting them), so that the first matrix header lies at byte
// 40 and its data at byte 56.
std::string one_frame(const std::vector<std::string>& matrices) {
  return file_header_bytes() + data_frame(0.0, matrices);
}
// Fields within the frame header lie at +4 for the size, +8 for the time, +16 for the stream id
// and +20 for the matrix count.
constexpr std::size_t frame_at = 16;
// Within the matrix header the data type lies at +4, the rows at +8 and the columns at +12.
constexpr std::size_t matrix_at = 40;
constexpr std::size_t data_at = 56;

// Overwrites four bytes in place, so the length and all later offsets stay the same. It is applied
// after frame_bytes has filled in true values, to make one field false.
std::string with_field(std::string bytes, std::size_t offset, std::uint32_t value) {
  bytes.replace(offset, 4, be32(value));
  return bytes;
}

// rows x columns = 2^61 + 4: times 8 bytes it is 2^64 + 32, which wraps
// 64 bits to 32.
constexpr std::uint32_t wrap_rows = 1263665316;
// Both factors stay below 2^31, so neither is refused as a negative count and the reader gets as
// far as working out the data size.
constexpr std::uint32_t wrap_columns = 1824726041;
// The cast comes first because a 32-bit product would wrap before the comparison. The element
// count itself fits in 64 bits; only the multiplication by the 8-byte element size overflows, to
// the 32 bytes the cases really supply.
static_assert(std::uint64_t{wrap_rows} * wrap_columns == (std::uint64_t{1} << 61) + 4);
constexpr std::uint32_t max_count = 0x7fffffff;  // the largest row or column count

// Sizes that overrun the frame are reported where the data starts. Counts of 2^31 and up read as
// negative and are reported at the rows field, even when the columns are at fault or the other
// count is zero. In the frame size case, 2147483640 plus the 8 bytes before the counted part makes
// 2147483648, while the 64-byte file has 48 left after its header.
std::vector<SizeFault> size_faults() {
  const std::string wrap_detail = "1263665316 x 1824726041 ";
  return {
      {"float64_product_wraps_to_32_bytes", one_frame({raw_matrix(0x0008, wrap_rows, wrap_columns, 32)}), data_at,
       wrap_detail + "float64 elements runs past the end of its frame, which has 32 bytes left"},
      {"float64_product_wraps_swapped", one_frame({raw_matrix(0x0008, wrap_columns, wrap_rows, 32)}), data_at,
       "1824726041 x 1263665316 float64 elements runs past"},
      {"int64_product_wraps", one_frame({raw_matrix(0x0108, wrap_rows, wrap_columns, 32)}), data_at,
       wrap_detail + "int64 elements"},
      {"uint64_product_wraps", one_frame({raw_matrix(0x0208, wrap_rows, wrap_columns, 32)}), data_at,
       wrap_detail + "uint64 elements"},
      {"float64_largest_counts", one_frame({raw_matrix(0x0008, max_count, max_count, 8)}), data_at,
       "2147483647 x 2147483647 float64 elements runs past the end of its frame, which has 8 bytes left"},
      {"float32_largest_counts", one_frame({raw_matrix(0x0004, max_count, max_count, 0)}), data_at,
       "float32 elements runs past the end of its frame, which has 0 bytes left"},
      {"int8_largest_counts", one_frame({raw_matrix(0x0101, max_count, max_count, 0)}), data_at, "int8 elements"},
      {"int16_rows_only", one_frame({raw_matrix(0x0102, max_count, 1, 16)}), data_at,
       "2147483647 x 1 int16 elements runs past the end of its frame, which has 16 bytes left"},
      {"text_largest_rows", one_frame({raw_matrix(0x0301, max_count, 1, 8)}), data_at,
       "2147483647 x 1 text elements runs past"},
      {"rows_near_2_32", one_frame({raw_matrix(0x0004, 0xfffffff0u, 5, 0)}), matrix_at + 8,
       "negative row or column count"},
      {"columns_near_2_32", one_frame({raw_matrix(0x0008, 2, 0xffffffffu, 0)}), matrix_at + 8,
       "negative row or column count"},
      {"rows_2_31_without_columns", one_frame({raw_matrix(0x0004, 0x80000000u, 0, 0)}), matrix_at + 8,
       "negative row or column count"},
      {"frame_size_beyond_the_file", with_field(one_frame({raw_matrix(0x0004, 1, 2, 8)}), frame_at + 4, 0x7ffffff8u),
       frame_at, "truncated: frame '1REB' of size 2147483640 needs 2147483648 bytes, the file has 48 left"},
      {"frame_size_negative", with_field(one_frame({}), frame_at + 4, 0x80000000u), frame_at + 4,
       "size -2147483648 is not a multiple of 8 of at least 16"},
      // The frame ends after the matrix header; the bytes after it (the
      // matrix's claimed data) belong to the next frame.
      {"matrix_overruns_its_frame",
       one_frame({raw_matrix(0x0004, 1, 5, 0)}) + data_frame(1.0, {float_matrix_bytes("1RES", 1, 1, {1.0f})}),
       data_at, "1 x 5 float32 elements runs past the end of its frame, which has 0 bytes left"},
      {"matrix_one_element_beyond_its_frame",
       one_frame({raw_matrix(0x0004, 1, 3, 8)}) + data_frame(1.0, {float_matrix_bytes("1RES", 1, 1, {1.0f})}),
       data_at, "1 x 3 float32 elements runs past the end of its frame, which has 8 bytes left"},
      {"matrix_count_beyond_the_frame",
       with_field(one_frame({raw_matrix(0x0004, 1, 2, 8)}), frame_at + 20, max_count) + data_frame(1.0), data_at + 8,
       "a matrix header runs past the end of its frame"},
  };
}

class SdifReaderSizes : public ::testing::TestWithParam<SizeFault> {};

// Runs each input through both entry points, from memory and from a file, and expects the same
// offset and detail from both. Just the start of the message may differ.
TEST_P(SdifReaderSizes, RefuseWhatTheFileCannotHold) {
  const SizeFault& f = GetParam();
  ondrel::test::TempDir dir;
  const std::string path = dir.file("lying.sdif");
  ondrel::test::write_file(path, f.bytes);
  for (const bool from_file : {false, true}) {
    // Adds the entry point to any failure message, since both passes run the same checks.
    SCOPED_TRACE(from_file ? "read_sdif_file" : "parse_sdif");
    try {
      if (from_file) {
        read_sdif_file(path);
      } else {
        parse_sdif(f.bytes);
      }
      // ADD_FAILURE does not return, so the second entry point is still tried after the first has
      // failed.
      ADD_FAILURE() << "accepted";
    } catch (const read_error& e) {
      EXPECT_EQ(e.offset(), f.offset) << e.what();
      EXPECT_NE(e.detail().find(f.detail), std::string::npos) << e.detail();
      const std::string where = from_file ? "Error reading SDIF file '" + path + "'" : "Error reading SDIF data";
      // Compares the whole message, which fixes its make-up: the place, the offset, then exactly
      // the text that detail() returns.
      EXPECT_EQ(std::string(e.what()), where + " at byte " + std::to_string(f.offset) + ": " + e.detail());
    } catch (const std::exception& e) {
      // A bad_alloc or length_error lands here, which would mean that the claimed size had reached
      // an allocation.
      ADD_FAILURE() << "not the reader's own error: " << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Headers, SdifReaderSizes, ::testing::ValuesIn(size_faults()),
                         [](const ::testing::TestParamInfo<SizeFault>& info) { return std::string(info.param.name); });

// A file that cannot be opened gives a message with no byte offset, as nothing was read. One that
// opens but holds a fault gives a read_error with both path and offset.
TEST(SdifReader, FileErrorsNameThePath) {
  ondrel::test::TempDir dir;
  const std::string missing = dir.file("missing.sdif");
  try {
    read_sdif_file(missing);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Error opening SDIF file '" + missing + "' for reading");
  }
  const std::string bad = dir.file("bad.sdif");
  // Byte 11 is the low byte of the big-endian word at byte 8, so the version becomes 4 and the
  // error points at the start of that word.
  ondrel::test::write_file(bad, example_with([](std::string& b) { b[11] = 4; }));
  try {
    read_sdif_file(bad);
    FAIL();
  } catch (const read_error& e) {
    EXPECT_EQ(e.offset(), 8u);
    EXPECT_EQ(std::string(e.what()), "Error reading SDIF file '" + bad + "' at byte 8: " + e.detail());
  }
}

TEST(SdifReader, AcceptsWhatTheFormatAllows) {
  // Zero-row matrices, an empty 1NVT table, a text matrix in a data frame,
  // several entries per line of white space in 1IDS, a 1TYP frame kept as text.
  const std::string bytes =
      file_header_bytes() + frame_bytes("1NVT", header_time, 0xFFFFFFFDu, {text_matrix_bytes("1NVT", "")}) +
      frame_bytes("1TYP", header_time, 0xFFFFFFFEu, {text_matrix_bytes("1TYP", "{ 1MTD XNEW {a} }")}) +
      frame_bytes("1IDS", header_time, 0xFFFFFFFCu, {text_matrix_bytes("1IDS", "3 A:x/1;\n\t 7 B:;\n")}) +
      data_frame(0.0, {float_matrix_bytes("1RES", 0, 5, {}), float_matrix_bytes("1CHA", 0, 1, {})}) +
      frame_bytes("XTXT", 0.0, 9, {text_matrix_bytes("XTXT", "hello")});
  const SdifFileData file = parse_sdif(bytes);
  // Empty text still yields a table, one without entries; the frame is not skipped.
  ASSERT_EQ(file.name_value_tables.size(), 1u);
  EXPECT_TRUE(file.name_value_tables[0].entries.empty());
  EXPECT_EQ(file.type_declarations, "{ 1MTD XNEW {a} }");
  ASSERT_EQ(file.stream_ids.size(), 2u);
  EXPECT_EQ(file.stream_ids[1].id, 7u);
  EXPECT_EQ(file.stream_ids[1].source, "B");
  // "7 B:;" has nothing between colon and semicolon, which is allowed and gives an empty treeway.
  EXPECT_EQ(file.stream_ids[1].treeway, "");
  // Header frames are not listed among the frames, so just the 1REB and XTXT frames count. Both
  // have time 0.0: equal times are accepted, and only a step backwards is refused.
  ASSERT_EQ(file.frames.size(), 2u);
  EXPECT_EQ(file.frames[0].matrices[0].rows, 0u);
  EXPECT_TRUE(file.frames[0].matrices[0].values.empty());
  // A text matrix fills text instead of values, without the closing NUL and the padding.
  EXPECT_EQ(file.frames[1].matrices[0].text, "hello");
}

}  // namespace
