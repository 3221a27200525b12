// The strict SDIF reader: what it returns for a valid file and where it
// stops on a faulty one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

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

constexpr double header_time = -std::numeric_limits<double>::max();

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
  ASSERT_NE(file.name_value_tables[0].find("EndTime"), nullptr);
  EXPECT_EQ(*file.name_value_tables[0].find("EndTime"), "2.500");
  EXPECT_EQ(file.name_value_tables[0].find("Missing"), nullptr);

  ASSERT_EQ(file.stream_ids.size(), 2u);
  EXPECT_EQ(file.stream_ids[0].id, 1u);
  EXPECT_EQ(file.stream_ids[0].source, "Trenn");
  EXPECT_EQ(file.stream_ids[0].treeway, "Patch4/1/REB/1/2/0.000000/2.500000");
  EXPECT_EQ(file.stream_ids[1].id, 2u);
  EXPECT_EQ(file.stream_ids[1].treeway, "Patch4/1/NOI/1/0/0.000000/2.500000");

  ASSERT_EQ(file.frames.size(), 1u);
  const FrameData& frame = file.frames[0];
  EXPECT_EQ(signature_text(frame.signature), "1REB");
  EXPECT_EQ(frame.offset, 0x150u);
  EXPECT_EQ(frame.size, 96u);
  EXPECT_EQ(frame.time, 0.0);
  EXPECT_EQ(frame.stream_id, 1u);
  ASSERT_EQ(frame.matrices.size(), 2u);
  const MatrixData* res = frame.find_matrix(SdifStringToSignature("1RES"));
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->data_type, eFloat4);
  EXPECT_EQ(res->rows, 2u);
  EXPECT_EQ(res->columns, 5u);
  EXPECT_EQ(res->values, (std::vector<double>{440, 0.5, 2, 0, 1, 880, 0.25, 5, 0, 1}));
  EXPECT_EQ(res->at(1, 2), 5.0);
  EXPECT_THROW(res->at(2, 0), std::out_of_range);
  EXPECT_EQ(frame.matrices[1].values, (std::vector<double>{1, 1}));
  EXPECT_EQ(frame.find_matrix(SdifStringToSignature("1FOF")), nullptr);
}

TEST(SdifReader, HeaderAloneIsAnEmptyFile) {
  const SdifFileData file = parse_sdif(file_header_bytes());
  EXPECT_TRUE(file.name_value_tables.empty());
  EXPECT_TRUE(file.stream_ids.empty());
  EXPECT_TRUE(file.frames.empty());
}

// One fault each; the reader must stop at the given byte.
struct Fault {
  const char* name;
  std::function<std::string()> bytes;
  std::size_t offset;
};

std::string example_with(const std::function<void(std::string&)>& change) {
  std::string bytes = ondrel::test::example_file_bytes();
  change(bytes);
  return bytes;
}

// A file of one header frame holding text, whose text starts at byte 56.
std::string header_file(const std::string& signature, const std::string& text, std::uint32_t stream) {
  return file_header_bytes() + frame_bytes(signature, header_time, stream, {text_matrix_bytes(signature, text)});
}
std::string nvt_file(const std::string& text) { return header_file("1NVT", text, 0xFFFFFFFDu); }
std::string ids_file(const std::string& text) { return header_file("1IDS", text, 0xFFFFFFFCu); }
constexpr std::size_t text_start = 56;

std::string data_frame(double time, const std::vector<std::string>& matrices = {}) {
  return frame_bytes("1REB", time, 1, matrices);
}

class SdifReaderFaults : public ::testing::TestWithParam<Fault> {};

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
  ASSERT_EQ(file.name_value_tables.size(), 1u);
  EXPECT_TRUE(file.name_value_tables[0].entries.empty());
  EXPECT_EQ(file.type_declarations, "{ 1MTD XNEW {a} }");
  ASSERT_EQ(file.stream_ids.size(), 2u);
  EXPECT_EQ(file.stream_ids[1].id, 7u);
  EXPECT_EQ(file.stream_ids[1].source, "B");
  EXPECT_EQ(file.stream_ids[1].treeway, "");
  ASSERT_EQ(file.frames.size(), 2u);
  EXPECT_EQ(file.frames[0].matrices[0].rows, 0u);
  EXPECT_TRUE(file.frames[0].matrices[0].values.empty());
  EXPECT_EQ(file.frames[1].matrices[0].text, "hello");
}

}  // namespace
