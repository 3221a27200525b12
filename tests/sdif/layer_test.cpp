// The SDIF writing layer: exact bytes, conversions, ordering rules, errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdif/entity.hpp"
#include "sdif/library.hpp"
#include "sdif/reader.hpp"
#include "tests/sdif/sdif_test_util.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace sdif;
using ondrel::test::be32;
using ondrel::test::be_f64;
using ondrel::test::hex_bytes;
using ondrel::test::read_file;

// Every test gets its own directory and initialises the library again, because one test below
// shuts it down and must not affect those that follow.
class SdifLayer : public ::testing::Test {
 protected:
  void SetUp() override { init_library(""); }
  ondrel::test::TempDir dir;
};

// "" when equal, else where the bytes first differ.
std::string first_difference(const std::string& actual, const std::string& expected) {
  // Only the common length is compared byte by byte, so a file that is a pure prefix of the other
  // gets through the loop and is caught by the size check.
  const std::size_t n = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (actual[i] != expected[i]) {
      char text[96];
      // The casts matter where char is signed: without them a byte such as 0xff would be widened
      // to a negative int and printed as ffffffff.
      std::snprintf(text, sizeof text, "byte 0x%zx: got %02x, expected %02x", i,
                    static_cast<unsigned char>(actual[i]), static_cast<unsigned char>(expected[i]));
      return text;
    }
  }
  if (actual.size() != expected.size()) {
    return "size " + std::to_string(actual.size()) + ", expected " + std::to_string(expected.size());
  }
  // An empty result means equality, so callers compare with "" and a failing test prints the
  // offset instead of two binary strings.
  return {};
}

// Only fills the tables held by the open file; the bytes go out when the caller runs
// SdifFWriteAllASCIIChunks. The entries and their order are part of the expected bytes, so a
// change here must be matched in example_file_bytes().
void put_example_header(SdifFileT* file) {
  SdifNameValuesLT* list = SdifFNameValueList(file);
  // A table has to be started before the first put, since entries go to the current table and a
  // put without one throws.
  SdifNameValuesLNewTable(list, 0xFFFFFFFDu);
  SdifNameValuesLPutCurrNVT(list, "SdifTypesVersion", "3.11.7");
  SdifNameValuesLPutCurrNVT(list, "TrennLibraryVersion", "2.0.4");
  SdifNameValuesLPutCurrNVT(list, "Author", "libnorvax");
  SdifNameValuesLPutCurrNVT(list, "SamplingRate", "44100.000");
  SdifNameValuesLPutCurrNVT(list, "EndTime", "2.500");
  SdifNameValuesLPutCurrNVT(list, "BufferSize", "512");
  SdifNameValuesLPutCurrNVT(list, "NumberOfChannels", "1");
  SdifStreamIDTableT* ids = SdifFStreamIDTable(file);
  // Put out of order and once twice: the table is written by ascending ID
  // and the second entry for an ID is dropped.
  SdifStreamIDTablePutSID(ids, 2, "Trenn", "Patch4/1/NOI/1/0/0.000000/2.500000");
  SdifStreamIDTablePutSID(ids, 1, "Trenn", "Patch4/1/REB/1/2/0.000000/2.500000");
  SdifStreamIDTablePutSID(ids, 1, "Other", "Patch9/9");
}

// Two matrices of two rows each, 104 bytes once written: 24 for the frame header, 16 + 40 for the
// ten floats of 1RES, and 16 + 8 for the two of 1CHA. Both data parts are already multiples of
// eight, so no padding is added.
SDIFFrame example_frame() {
  SDIFFrame frame;
  frame.SetHeader(SdifStringToSignature("1REB"), 1, 0.0);
  frame.Resize(2);
  SDIFMatrix& res = frame.GetMatrix(0);
  res.Init(SdifStringToSignature("1RES"), 2, 5, eFloat4);
  // These values are all exact in float32, so the stored bytes do not depend on rounding.
  const float rows[2][5] = {{440.0f, 0.5f, 2.0f, 0.0f, 1.0f}, {880.0f, 0.25f, 5.0f, 0.0f, 1.0f}};
  for (std::uint32_t r = 0; r < 2; ++r) {
    for (std::uint32_t c = 0; c < 5; ++c) res.Set(r, c, rows[r][c]);
  }
  SDIFMatrix& cha = frame.GetMatrix(1);
  cha.Init(SdifStringToSignature("1CHA"), 2, 1, eFloat4);
  cha.Set(0, 0, 1.0f);
  cha.Set(1, 0, 1.0f);
  return frame;
}

// Several tests share this full sequence: open, fill the header tables, write them, write the
// frame, close. The tables must be written before the frame, as the layer refuses them afterwards.
void write_example(const std::string& path) {
  SDIFEntity entity;
  // A fatal assertion leaves only this helper, not the calling test, which then goes on to fail on
  // the file contents.
  ASSERT_TRUE(entity.OpenWrite(path.c_str()));
  put_example_header(entity.GetFile());
  EXPECT_EQ(SdifFWriteAllASCIIChunks(entity.GetFile()), 184u + 136u);  // 1NVT and 1IDS frames
  // Both write calls return the bytes they produced, which pins each part's size separately from
  // the whole-file comparison.
  EXPECT_EQ(entity.WriteFrame(example_frame()), 104u);
  entity.Close();
}

TEST_F(SdifLayer, WritesTheAnnotatedExampleByteForByte) {
  const std::string path = dir.file("example.sdif");
  write_example(path);
  const std::string expected = ondrel::test::example_file_bytes();
  // 16 bytes of file header, 184 + 136 of header frames and 104 of data frame make 440. Checking
  // this first tells a damaged expectation from a wrong writer.
  ASSERT_EQ(expected.size(), 440u);
  EXPECT_EQ(first_difference(read_file(path), expected), "");
}

TEST_F(SdifLayer, IndependentCheckerAcceptsOurFiles) {
  const std::string script = ondrel::test::sdifcheck_script();
  // The checker is an outside script, so its absence skips the test rather than failing it.
  if (script.empty()) GTEST_SKIP() << "python3 or sdifcheck.py not available";
  const std::string typed = dir.file("typed.sdif");
  ondrel::test::write_file(typed, ondrel::test::example_file_bytes());
  // The expected bytes are checked before the writer's output: if this line fails, the example or
  // the checker is in doubt and not the SDIF layer.
  EXPECT_EQ(ondrel::test::run_sdifcheck_strict(script, typed), 0) << "the transcribed example";
  const std::string ours = dir.file("ours.sdif");
  write_example(ours);
  EXPECT_EQ(ondrel::test::run_sdifcheck_strict(script, ours), 0);
}

TEST_F(SdifLayer, FileWithoutHeaderChunksHoldsHeaderAndFrames) {
  const std::string path = dir.file("bare.sdif");
  {
    SDIFEntity entity;
    ASSERT_TRUE(entity.OpenWrite(path.c_str()));
    EXPECT_EQ(SdifFWriteAllASCIIChunks(entity.GetFile()), 0u);  // nothing put, nothing written
    entity.WriteFrame(example_frame());
    entity.Close();
  }
  const std::string bytes = read_file(path);
  const std::string example = ondrel::test::example_file_bytes();
  // Offset 0x150 is 336 = 16 + 184 + 136, where the data frame starts in the full example. Joining
  // the first 16 bytes to that tail gives the file as it looks with both header frames cut out.
  EXPECT_EQ(first_difference(bytes, example.substr(0, 16) + example.substr(0x150)), "");
}

TEST_F(SdifLayer, EveryNameValueTableBecomesOneFrameOnItsStream) {
  const std::string path = dir.file("tables.sdif");
  {
    SDIFEntity entity;
    ASSERT_TRUE(entity.OpenWrite(path.c_str()));
    SdifNameValuesLT* list = SdifFNameValueList(entity.GetFile());
    SdifNameValuesLNewTable(list, 0xFFFFFFFDu);
    // "b" goes in before "a" to show that entries keep the order of the puts and are not sorted.
    SdifNameValuesLPutCurrNVT(list, "b", "2");
    SdifNameValuesLPutCurrNVT(list, "a", "1 with spaces");
    // The new table becomes the current one, so the next put lands on stream 7. The name "b" is
    // free again there because names need to be unique only within a table.
    SdifNameValuesLNewTable(list, 7);
    SdifNameValuesLPutCurrNVT(list, "b", "other table");
    SdifFWriteAllASCIIChunks(entity.GetFile());
    entity.Close();
  }
  const std::string text1 = "b\t2\na\t1 with spaces\n";
  const std::string text2 = "b\tother table\n";
  // Header frames carry the lowest finite double as their time, so any finite frame time that
  // follows is in order.
  const double header_time = -std::numeric_limits<double>::max();
  const std::string expected =
      ondrel::test::file_header_bytes() +
      ondrel::test::frame_bytes("1NVT", header_time, 0xFFFFFFFDu, {ondrel::test::text_matrix_bytes("1NVT", text1)}) +
      ondrel::test::frame_bytes("1NVT", header_time, 7, {ondrel::test::text_matrix_bytes("1NVT", text2)});
  EXPECT_EQ(first_difference(read_file(path), expected), "");
}

// Element encodings and padding for each data type, set through the double
// setter: float32 rounds to nearest, integers truncate toward zero.
struct TypeCase {
  const char* name;
  SdifDataTypeE type;
  std::vector<double> values;
  const char* data_hex;  // elements and zero padding
  std::vector<double> read_back;
};

// Takes the temporary directory and library setup from the fixture and adds one TypeCase per run.
class SdifDataTypes : public SdifLayer, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(SdifDataTypes, EncodesElementsBigEndianWithZeroPadding) {
  const TypeCase& c = GetParam();
  const std::string path = dir.file("types.sdif");
  const auto columns = static_cast<std::uint32_t>(c.values.size());
  {
    SDIFEntity entity;
    ASSERT_TRUE(entity.OpenWrite(path.c_str()));
    SDIFFrame frame;
    frame.SetHeader(SdifStringToSignature("XTYP"), 3, 0.25);
    frame.Resize(1);
    frame.GetMatrix(0).Init(SdifStringToSignature("XMAT"), 1, columns, c.type);
    for (std::uint32_t i = 0; i < columns; ++i) frame.GetMatrix(0).Set(0, i, c.values[i]);
    // Reading back before the write checks the conversion made by Set on its own; the byte
    // comparison and the reader below then check encoding and decoding.
    for (std::uint32_t i = 0; i < columns; ++i) EXPECT_EQ(frame.GetMatrix(0).Get(0, i), c.read_back[i]);
    entity.WriteFrame(frame);
    entity.Close();
  }
  // The hex text already includes the padding, so the matrix is simply its 16-byte header followed
  // by this data.
  const std::string data = hex_bytes(c.data_hex);
  const std::string matrix = "XMAT" + be32(c.type) + be32(1) + be32(columns) + data;
  // The size field leaves out the signature and itself but counts the time, stream ID and matrix
  // count, 8 + 4 + 4 = 16 bytes. For the int16 case the matrix is 16 + 8 = 24 bytes, so the field
  // holds 40.
  const std::string expected = ondrel::test::file_header_bytes() + "XTYP" +
                               be32(static_cast<std::uint32_t>(16 + matrix.size())) + be_f64(0.25) + be32(3) +
                               be32(1) + matrix;
  EXPECT_EQ(first_difference(read_file(path), expected), "");

  const SdifFileData file = read_sdif_file(path);
  ASSERT_EQ(file.frames.size(), 1u);
  ASSERT_EQ(file.frames[0].matrices.size(), 1u);
  EXPECT_EQ(file.frames[0].matrices[0].data_type, c.type);
  // Equality of the whole vector also shows that the reader does not take padding for extra
  // elements.
  EXPECT_EQ(file.frames[0].matrices[0].values, c.read_back);
}

// Data is filled up to a multiple of eight bytes: three int16 take 6 and get 2 zero bytes, one
// int8 gets 7, one float64 gets none. In the int16 row 300.9 is cut to 300, which is 0x012c. The
// float32 row expects 0.1f widened to double, since 0.1 itself is not exact in either type.
INSTANTIATE_TEST_SUITE_P(
    Types, SdifDataTypes,
    ::testing::Values(
        TypeCase{"float32", eFloat4, {1.5, -2.0, 0.1}, "3fc00000 c0000000 3dcccccd 00000000",
                 {1.5, -2.0, static_cast<double>(0.1f)}},
        TypeCase{"float64", eFloat8, {0.1}, "3fb999999999999a", {0.1}},
        TypeCase{"int8", eInt1, {-128.0}, "80 00000000000000", {-128.0}},
        TypeCase{"uint8", eUInt1, {255.9}, "ff 00000000000000", {255.0}},
        TypeCase{"int16", eInt2, {-2.0, 300.9, 7.0}, "fffe 012c 0007 0000", {-2.0, 300.0, 7.0}},
        TypeCase{"uint16", eUInt2, {65535.0}, "ffff 000000000000", {65535.0}},
        TypeCase{"int32", eInt4, {-1.9}, "ffffffff 00000000", {-1.0}},
        TypeCase{"uint32", eUInt4, {4294967295.0}, "ffffffff 00000000", {4294967295.0}},
        TypeCase{"int64", eInt8, {-1099511627776.0}, "ffffff0000000000", {-1099511627776.0}},
        TypeCase{"uint64", eUInt8, {1099511627776.0}, "0000010000000000", {1099511627776.0}}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

TEST(SdifMatrix, RefusesValuesAndElementsItCannotHold) {
  SDIFMatrix m;
  // A default matrix has no elements yet, so even index (0, 0) is out of range.
  EXPECT_THROW(m.Set(0, 0, 1.0f), std::out_of_range) << "before Init";
  m.Init(SdifStringToSignature("XMAT"), 2, 3, eInt2);
  // With 2 rows and 3 columns the last valid indices are 1 and 2; these calls go one past each,
  // for writing and for reading.
  EXPECT_THROW(m.Set(2, 0, 1.0), std::out_of_range);
  EXPECT_THROW(m.Set(0, 3, 1.0), std::out_of_range);
  EXPECT_THROW(m.Get(0, 3), std::out_of_range);
  // The int16 range ends at 32767 and -32768, so these are the nearest whole numbers outside it.
  // NaN has no integer value at all and is refused the same way.
  EXPECT_THROW(m.Set(0, 0, 32768.0), std::out_of_range);
  EXPECT_THROW(m.Set(0, 0, -32769.0), std::out_of_range);
  EXPECT_THROW(m.Set(0, 0, std::nan("")), std::out_of_range);
  // The range applies to the truncated value: -32768.9 lies below the minimum but becomes -32768
  // and is accepted, while -32769.0 above is not.
  m.Set(0, 0, -32768.9);  // truncates to the smallest int16
  EXPECT_EQ(m.Get(0, 0), -32768.0);

  SDIFMatrix u;
  u.Init(SdifStringToSignature("XMAT"), 1, 1, eUInt1);
  EXPECT_THROW(u.Set(0, 0, -1.0), std::out_of_range);
  EXPECT_THROW(u.Set(0, 0, 256.0), std::out_of_range);

  SDIFMatrix f;
  f.Init(SdifStringToSignature("XMAT"), 1, 1, eFloat4);
  f.Set(0, 0, std::numeric_limits<double>::infinity());  // floats hold infinities and NaN
  EXPECT_EQ(f.Get(0, 0), std::numeric_limits<double>::infinity());

  SDIFMatrix t;
  // Text has its own entry point, InitText; Init takes numeric types only and rejects a type code
  // forced in by a cast.
  EXPECT_THROW(t.Init(SdifStringToSignature("XMAT"), 1, 1, eText), std::invalid_argument);
  EXPECT_THROW(t.Init(SdifStringToSignature("XMAT"), 1, 1, static_cast<SdifDataTypeE>(0x0001)), std::invalid_argument);
  // 2^28 x 16 float64 elements: far past a frame's 32-bit size, refused before allocating.
  EXPECT_THROW(t.Init(SdifStringToSignature("XMAT"), 1u << 28, 16, eFloat8), std::length_error);
  // The same object is used after three refused Init calls, so a failed Init must leave the matrix
  // able to be set up again.
  t.InitText(SdifStringToSignature("XTXT"), "abc");
  EXPECT_EQ(t.Rows(), 4u);  // the NUL is counted
  // Row 0 exists, yet the numeric setter may not touch text elements.
  EXPECT_THROW(t.Set(0, 0, 1.0), std::out_of_range);
  // The explicit length of 3 is needed to get the NUL into the string; built from the bare literal
  // it would end after "a". An inner NUL is refused because one already marks the end of the text.
  EXPECT_THROW(t.InitText(SdifStringToSignature("XTXT"), std::string("a\0b", 3)), std::invalid_argument);
}

TEST(SdifSignature, FourLettersDigitsOrUnderscore) {
  // The first character takes the highest byte: '1' is 0x31, 'R' 0x52, 'E' 0x45, 'B' 0x42. Written
  // big-endian, the number therefore spells the signature in reading order.
  EXPECT_EQ(SdifStringToSignature("1REB"), 0x31524542u);
  EXPECT_EQ(SdifStringToSignature("a_Z9"), 0x615f5a39u);
  EXPECT_EQ(signature_text(0x31524542u), "1REB");
  // In turn: empty, too short, too long, a space, a punctuation mark and a byte outside ASCII.
  for (const char* bad : {"", "1RE", "1REBS", "1RE ", "1R-B", "1R\xe9"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(SdifStringToSignature(bad), std::invalid_argument);
  }
}

TEST_F(SdifLayer, SetTimeKeepsTheMatricesOfAReusedFrame) {
  const std::string path = dir.file("reuse.sdif");
  {
    SDIFEntity entity;
    ASSERT_TRUE(entity.OpenWrite(path.c_str()));
    // One frame object serves all three writes, so whatever a write or SetTime failed to preserve
    // would show in the later frames.
    SDIFFrame frame = example_frame();
    entity.WriteFrame(frame);
    frame.SetTime(0.5);
    entity.WriteFrame(frame);
    frame.SetTime(0.5);  // equal times are in order
    // Changes one element between writes; the third frame must carry it, which shows that
    // WriteFrame takes the matrix contents as they are at each call.
    frame.GetMatrix(0).Set(1, 0, 881.0f);
    entity.WriteFrame(frame);
    entity.Close();
  }
  const SdifFileData file = read_sdif_file(path);
  ASSERT_EQ(file.frames.size(), 3u);
  EXPECT_EQ(file.frames[0].time, 0.0);
  EXPECT_EQ(file.frames[1].time, 0.5);
  EXPECT_EQ(file.frames[1].matrices[0].values, file.frames[0].matrices[0].values);
  EXPECT_EQ(file.frames[1].matrices[1].values, file.frames[0].matrices[1].values);
  EXPECT_EQ(file.frames[2].matrices[0].at(1, 0), 881.0);
}

// Frames readers would misread are refused before a byte is written.
struct BadFrame {
  const char* name;
  // Receives a copy of the example frame that has just been written without error, and makes one
  // change that must get it refused.
  std::function<void(SDIFFrame&)> spoil;
};

class SdifRefusedFrames : public SdifLayer, public ::testing::WithParamInterface<BadFrame> {};

TEST_P(SdifRefusedFrames, WriteNothing) {
  const std::string path = dir.file("refused.sdif");
  SDIFEntity entity;
  ASSERT_TRUE(entity.OpenWrite(path.c_str()));
  SDIFFrame frame = example_frame();
  // The accepted frame at 1.0 sets the earliest time allowed next, which is what makes 0.5 too
  // early in the first case.
  frame.SetTime(1.0);
  entity.WriteFrame(frame);
  GetParam().spoil(frame);
  EXPECT_THROW(entity.WriteFrame(frame), std::invalid_argument);
  entity.Close();
  // The file was closed normally after the refusal, so reading it proves both that no partial
  // frame went out and that the entity stayed usable.
  const SdifFileData file = read_sdif_file(path);  // still a valid file
  EXPECT_EQ(file.frames.size(), 1u);
}

// Cases that replace the header use time 2.0, so that order cannot be the reason for the refusal.
// 0x31522042 spells "1R B", with a space; it is given as a number because SdifStringToSignature
// would throw first. Resize(3) adds a third matrix that was never given Init. The duplicate 1RES
// has no rows, showing that an empty matrix still counts.
INSTANTIATE_TEST_SUITE_P(
    Frames, SdifRefusedFrames,
    ::testing::Values(
        BadFrame{"earlier_time", [](SDIFFrame& f) { f.SetTime(0.5); }},
        BadFrame{"nan_time", [](SDIFFrame& f) { f.SetTime(std::nan("")); }},
        BadFrame{"infinite_time", [](SDIFFrame& f) { f.SetTime(std::numeric_limits<double>::infinity()); }},
        BadFrame{"header_signature", [](SDIFFrame& f) { f.SetHeader(SdifStringToSignature("1NVT"), 1, 2.0); }},
        BadFrame{"invalid_frame_signature", [](SDIFFrame& f) { f.SetHeader(0x31522042u, 1, 2.0); }},
        BadFrame{"uninitialised_matrix", [](SDIFFrame& f) { f.Resize(3); }},
        BadFrame{"two_matrices_of_one_signature",
                 [](SDIFFrame& f) { f.GetMatrix(1).Init(SdifStringToSignature("1RES"), 0, 5, eFloat4); }}),
    [](const ::testing::TestParamInfo<BadFrame>& info) { return std::string(info.param.name); });

TEST_F(SdifLayer, HeaderChunksComeOnceAndBeforeTheFirstFrame) {
  SDIFEntity entity;
  ASSERT_TRUE(entity.OpenWrite(dir.file("a.sdif").c_str()));
  // No entries were put, so this writes nothing, yet it still uses up the single call allowed.
  SdifFWriteAllASCIIChunks(entity.GetFile());
  EXPECT_THROW(SdifFWriteAllASCIIChunks(entity.GetFile()), std::logic_error);

  SDIFEntity late;
  ASSERT_TRUE(late.OpenWrite(dir.file("b.sdif").c_str()));
  // A frame may be written without any header chunks, but doing so ends the time in which they can
  // be added.
  late.WriteFrame(example_frame());
  EXPECT_THROW(SdifFWriteAllASCIIChunks(late.GetFile()), std::logic_error);
}

TEST_F(SdifLayer, RefusesHeaderTextThatWouldReadBackDifferently) {
  SDIFEntity entity;
  ASSERT_TRUE(entity.OpenWrite(dir.file("text.sdif").c_str()));
  SdifNameValuesLT* list = SdifFNameValueList(entity.GetFile());
  EXPECT_THROW(SdifNameValuesLPutCurrNVT(list, "a", "1"), std::logic_error) << "no table yet";
  SdifNameValuesLNewTable(list, 0xFFFFFFFDu);
  // A valid entry that the last bad pair, a second "taken", collides with.
  SdifNameValuesLPutCurrNVT(list, "taken", "1");
  // An entry is stored as name, tab, value, newline, so either separator inside a field would
  // change how the text splits. Names are held to stricter rules than values: they may not be
  // empty, contain a space or begin with a brace, whereas a value with spaces is accepted in the
  // table test above.
  const std::pair<const char*, const char*> bad_entries[] = {
      {"", "v"}, {"a b", "v"}, {"a\tb", "v"}, {"a\nb", "v"}, {"{a", "v"}, {"}a", "v"},
      {"a", "x\ty"}, {"a", "x\ny"}, {"a", "x\ry"}, {"taken", "2"}};
  for (const auto& [name, value] : bad_entries) {
    SCOPED_TRACE(std::string(name) + " = " + value);
    EXPECT_THROW(SdifNameValuesLPutCurrNVT(list, name, value), std::invalid_argument);
  }
  SdifStreamIDTableT* ids = SdifFStreamIDTable(entity.GetFile());
  // Stream entries have separators of their own: colon and semicolon are refused in the source,
  // and semicolon and newline in the treeway.
  const std::pair<const char*, const char*> bad_streams[] = {
      {"", "t"}, {"a b", "t"}, {"a:b", "t"}, {"a;b", "t"}, {"{a}", "t"}, {"s", "x;y"}, {"s", "x\ny"}};
  for (const auto& [source, treeway] : bad_streams) {
    SCOPED_TRACE(std::string(source) + " : " + treeway);
    EXPECT_THROW(SdifStreamIDTablePutSID(ids, 1, source, treeway), std::invalid_argument);
  }
  // The checks come before the insertion, so none of the refused calls leaves a partial entry
  // behind.
  EXPECT_TRUE(ids->entries.empty());
}

TEST_F(SdifLayer, OpenWriteReportsWhatItCannotOpen) {
  SDIFEntity entity;
  const std::string missing = dir.file("no/such/dir/x.sdif");
  // A path that cannot be opened, or a null one, is reported by returning false. Exceptions are
  // kept for misuse, such as the second open further down.
  EXPECT_FALSE(entity.OpenWrite(missing.c_str()));
  EXPECT_EQ(entity.GetFile(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(entity.OpenWrite(nullptr));
  entity.Close();  // nothing open: nothing to do

  ASSERT_TRUE(entity.OpenWrite(dir.file("x.sdif").c_str()));
  // An entity handles one file at a time. The refused call leaves the first file open, so the
  // Close after it has something to finish.
  EXPECT_THROW(entity.OpenWrite(dir.file("y.sdif").c_str()), std::logic_error);
  entity.Close();
  EXPECT_THROW(entity.WriteFrame(example_frame()), std::logic_error);
}

TEST_F(SdifLayer, RefusesToOpenBeforeInitialisationOrAfterShutdown) {
  // SetUp has already initialised the library, so it has to be shut down before the unready state
  // can be tested.
  shutdown_library();
  EXPECT_FALSE(library_ready());
  SDIFEntity entity;
  EXPECT_THROW(entity.OpenWrite(dir.file("x.sdif").c_str()), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.sdif")));
  // A failed initialisation must not leave the library marked as ready; the plain call after it
  // must still succeed.
  EXPECT_THROW(init_library("types.STYP"), std::runtime_error);
  EXPECT_FALSE(library_ready());
  init_library("");
  EXPECT_TRUE(library_ready());
  // Reuses the entity whose earlier open threw, showing that the failed attempt left no state that
  // blocks a new one.
  EXPECT_TRUE(entity.OpenWrite(dir.file("x.sdif").c_str()));
}

TEST_F(SdifLayer, WriteErrorRaisesNamingTheFile) {
  // On Linux /dev/full accepts an open but fails writes as if the disk were full, which gives a
  // write error without filling a real one.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  SDIFEntity entity;
  ASSERT_TRUE(entity.OpenWrite("/dev/full"));
  put_example_header(entity.GetFile());
  // Small writes are buffered; the failure shows when the data leaves the
  // buffer, at the latest on Close.
  try {
    SdifFWriteAllASCIIChunks(entity.GetFile());
    entity.WriteFrame(example_frame());
    entity.Close();
    // Reached only when none of the three calls threw.
    FAIL() << "no error reported";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Error writing SDIF file '/dev/full'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(entity.GetFile(), nullptr);  // closed even though the write failed
  // A second Close after the failure finds nothing open and must not raise the error again.
  entity.Close();

  // A large frame fails inside WriteFrame, before Close.
  SDIFEntity big;
  ASSERT_TRUE(big.OpenWrite("/dev/full"));
  SDIFFrame frame;
  frame.SetHeader(SdifStringToSignature("1REB"), 1, 0.0);
  frame.Resize(1);
  // 100000 x 5 floats are 2,000,000 bytes, too many to wait in a buffer. The elements are left
  // unset because only the size matters here.
  frame.GetMatrix(0).Init(SdifStringToSignature("1RES"), 100000, 5, eFloat4);
  EXPECT_THROW(big.WriteFrame(frame), std::runtime_error);
}

// A file only appears under its name when Close puts it there: one left
// open (a writer that failed part-way) leaves the earlier file as it was and
// nothing beside it; one closed replaces it whole.
TEST_F(SdifLayer, FileLeftOpenIsNeverPutInPlace) {
  const std::string path = dir.file("left-open.sdif");
  // Gives the target name known contents, so an overwrite or a truncation by OpenWrite would be
  // noticed.
  ondrel::test::write_file(path, "earlier");
  // The entity lives only inside the lambda, so each call ends with its destructor; with close
  // false that is the only thing that ends the write.
  auto write = [&](bool close) {
    SDIFEntity entity;
    ASSERT_TRUE(entity.OpenWrite(path.c_str()));
    put_example_header(entity.GetFile());
    SdifFWriteAllASCIIChunks(entity.GetFile());
    entity.WriteFrame(example_frame());
    if (close) entity.Close();
  };
  write(false);
  EXPECT_EQ(read_file(path), "earlier");
  // Exactly one directory entry means the abandoned write left no temporary file next to the
  // target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  write(true);
  EXPECT_EQ(first_difference(read_file(path), ondrel::test::example_file_bytes()), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  SDIFEntity on_full;  // a failing close in the destructor does not throw
  if (std::filesystem::exists("/dev/full")) {
    ASSERT_TRUE(on_full.OpenWrite("/dev/full"));
    // No Close follows, so the destructor at the end of the test has to deal with the full device.
    // An exception leaving a destructor would end the whole test program.
    on_full.WriteFrame(example_frame());
  }
}

}  // namespace
