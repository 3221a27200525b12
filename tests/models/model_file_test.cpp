// Models read back from the files ondrel writes, and the files that are not
// usable models.
#include "models/model_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "analysis/model.hpp"
#include "tests/render/render_test_util.hpp"
#include "tests/sdif/sdif_test_util.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::models::ModelKind;
using ondrel::models::ModelResonance;
using ondrel::models::model_invalid;
using ondrel::models::model_unreadable;
using ondrel::models::parse_model_file;
using ondrel::models::read_model_file;
using ondrel::models::ModelFile;
using ondrel::test::file_header_bytes;
using ondrel::test::float_matrix_bytes;
using ondrel::test::frame_bytes;
using ondrel::test::resonance;
using ondrel::test::TempDir;

// The frequencies and bandwidths are exact both as floats and with six decimals, so they can be
// compared for equality after either kind of file. Amplitudes are held in dB and need a tolerance.
const ondrel::ResonanceModel three_modes{resonance(220.0f, 0.25, 3.0f), resonance(440.5f, 0.125, 0.5f),
                                         resonance(3000.0f, 0.01, 12.25f)};

// The values a writer stores: frequency and bandwidth as floats, the linear
// amplitude exp(dB * ln(10)/20) in double rounded to float (SDIF) or
// printed with 6 decimals (max).
void expect_three_modes(const ModelFile& model, double amplitude_tolerance) {
  // A wrong count has to stop the helper here, since the loop indexes the read resonances by
  // position in three_modes.
  ASSERT_EQ(model.resonances.size(), three_modes.size());
  std::size_t i = 0;
  for (const ondrel::Resonance& r : three_modes) {
    SCOPED_TRACE(i);
    const ModelResonance& got = model.resonances[i++];
    EXPECT_EQ(got.frequency, double(r.frequency));
    EXPECT_EQ(got.bandwidth, double(r.bandwidth));
    // The model's amplitude is in dB and the file's is linear, so the expected value is converted
    // first: -20 dB would be 0.1.
    EXPECT_NEAR(got.amplitude, std::exp(double(r.amplitude) * ondrel::db_to_linear_factor), amplitude_tolerance);
  }
}

TEST(ModelFileReader, ReadsTheFilterModel) {
  TempDir dir;
  ondrel::test::write_fil(dir.file("m.FIL.sdif"), three_modes);
  const ModelFile model = read_model_file(dir.file("m.FIL.sdif"));
  EXPECT_EQ(model.kind, ModelKind::filter_sdif);
  // Rounding to float errs by at most about 6e-8 of the value, so 0.25 * 6e-8 = 1.5e-8 covers
  // amplitudes up to 0.25.
  expect_three_modes(model, 0.25 * 6e-8);  // a float's rounding
}

TEST(ModelFileReader, ReadsTheFofModel) {
  TempDir dir;
  ondrel::test::write_fof(dir.file("m.FOF.sdif"), three_modes);
  const ModelFile model = read_model_file(dir.file("m.FOF.sdif"));
  EXPECT_EQ(model.kind, ModelKind::fof_sdif);
  expect_three_modes(model, 0.25 * 6e-8);
}

TEST(ModelFileReader, ReadsTheMaxModel) {
  TempDir dir;
  ondrel::test::write_max(dir.file("m.max"), three_modes);
  const ModelFile model = read_model_file(dir.file("m.max"));
  EXPECT_EQ(model.kind, ModelKind::max_text);
  // Printing six decimals errs by at most half of the last one, 0.0000005, whatever the size of
  // the amplitude.
  expect_three_modes(model, 5e-7);  // six decimals
}

TEST(ModelFileReader, MaxLinesMayEndInCarriageReturnsAndTheLastNeedsNoLineEnd) {
  // The second line also shows that exponents and whole numbers are accepted and that a bandwidth
  // of zero is valid. Its semicolon, not a line end, completes it.
  const ModelFile model = parse_model_file("0, 440.000000 0.250000 3.000000;\r\n1, 1e3 0.5 0;", "m.max");
  ASSERT_EQ(model.resonances.size(), 2u);
  EXPECT_EQ(model.resonances[0].frequency, 440.0);
  EXPECT_EQ(model.resonances[0].amplitude, 0.25);
  EXPECT_EQ(model.resonances[0].bandwidth, 3.0);
  EXPECT_EQ(model.resonances[1].frequency, 1000.0);
  EXPECT_EQ(model.resonances[1].bandwidth, 0.0);
}

// A 1RES matrix of a file written by hand: [frequency, amplitude, bandwidth].
std::string filter_file(std::uint32_t rows, std::uint32_t columns, const std::vector<float>& values) {
  // The result is a complete file in memory: the header, then one 1REB frame at time 0 holding a
  // single matrix. The values run row by row, so there must be rows * columns of them.
  return file_header_bytes() + frame_bytes("1REB", 0.0, 1, {float_matrix_bytes("1RES", rows, columns, values)});
}

TEST(ModelFileReader, TakesTheFirstThreeColumnsOfAWiderMatrix) {
  // The fourth value, 7, has no place in a resonance and is passed over without an error.
  const ModelFile model = parse_model_file(filter_file(1, 4, {100.0f, 0.5f, 2.0f, 7.0f}), "m.sdif");
  ASSERT_EQ(model.resonances.size(), 1u);
  EXPECT_EQ(model.resonances[0].frequency, 100.0);
  EXPECT_EQ(model.resonances[0].amplitude, 0.5);
  EXPECT_EQ(model.resonances[0].bandwidth, 2.0);
}

// One refused input and the exact message for it. The bytes are a std::string so that they can
// hold zero bytes.
struct BadModel {
  const char* name;
  std::string bytes;
  std::string message;  // with the source named m
};

// GoogleTest calls this to print a parameter, which keeps binary bytes out of the test output.
void PrintTo(const BadModel& c, std::ostream* os) { *os << c.name; }

// Takes a valid file from the real writer and cuts its last 100 bytes. The file must be longer
// than that, as the unsigned subtraction would otherwise wrap and substr would return everything.
std::string truncated_fil() {
  TempDir dir;
  ondrel::test::write_fil(dir.file("m.FIL.sdif"), three_modes);
  const std::string bytes = ondrel::test::read_file(dir.file("m.FIL.sdif"));
  return bytes.substr(0, bytes.size() - 100);
}

// Uses the real writers with no resonances. The result is refused as an empty model, unlike a file
// with only a header, which is said to hold no model. It runs while the test parameters are built,
// before any test starts.
std::string empty_model_file(bool filter) {
  TempDir dir;
  const std::string path = dir.file("m.sdif");
  if (filter) {
    ondrel::test::write_fil(path, {});
  } else {
    ondrel::test::write_fof(path, {});
  }
  return ondrel::test::read_file(path);
}

const float nan = std::numeric_limits<float>::quiet_NaN();

class ModelFileRefuses : public ::testing::TestWithParam<BadModel> {};

TEST_P(ModelFileRefuses, WithItsMessage) {
  try {
    // The source name has no extension, so the format must be recognised from the bytes alone. An
    // exception of another type is not caught here and fails the test.
    parse_model_file(GetParam().bytes, "m");
    FAIL() << "no exception";
  } catch (const model_invalid& e) {
    // The whole text is compared, so a change of wording in the reader needs the same change in
    // the table.
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelFileRefuses,
    ::testing::Values(
        BadModel{"EmptyFile", "", "'m' holds an empty model (no resonance)"},
        BadModel{"LispModel", "(setf resonances '(\n", "'m' is not a model (neither SDIF nor max text)"},
        BadModel{"Binary", std::string("RIFF\0\0\0\0WAVE", 12), "'m' is not a model (neither SDIF nor max text)"},
        BadModel{"MalformedSecondLine", "0, 1.0 1.0 1.0;\n1, 2.0 1.0;\n",
                 "'m' line 2: not a max model line (expected 'index, frequency amplitude bandwidth;')"},
        BadModel{"TruncatedLastLine", "0, 1.0 1.0 1.0;\n1, 2.0 1.0 1.0",
                 "'m' line 2: not a max model line (expected 'index, frequency amplitude bandwidth;')"},
        BadModel{"TrailingText", "0, 1.0 1.0 1.0;\n1, 2.0 1.0 1.0; x\n",
                 "'m' line 2: not a max model line (expected 'index, frequency amplitude bandwidth;')"},
        BadModel{"BlankLine", "0, 1.0 1.0 1.0;\n\n",
                 "'m' line 2: not a max model line (expected 'index, frequency amplitude bandwidth;')"},
        BadModel{"CommaAsDecimalPoint", "0, 1,5 1.0 1.0;\n", "'m' is not a model (neither SDIF nor max text)"},
        BadModel{"NegativeBandwidth", "0, 1.0 1.0 1.0;\n1, 2.0 1.0 -1.0;\n",
                 "'m': resonance 1 has a negative bandwidth"},
        BadModel{"NegativeFrequency", "0, -1.0 1.0 1.0;\n", "'m': resonance 0 has a negative frequency"},
        BadModel{"InfiniteAmplitude", "0, 1.0 inf 1.0;\n", "'m': resonance 0 has a value that is not finite"},
        BadModel{"NanInSdif", filter_file(1, 5, {100.0f, nan, 1.0f, 0.0f, 1.0f}),
                 "'m': resonance 0 has a value that is not finite"},
        BadModel{"SdifHeaderOnly", file_header_bytes(),
                 "'m' holds no model (no 1REB frame with a 1RES matrix, no 1FOB frame with a 1FOF matrix)"},
        BadModel{"SdifNoiseFramesOnly",
                 file_header_bytes() + frame_bytes("1NOI", 0.0, 2, {float_matrix_bytes("1DIS", 1, 2, {0, 10})}),
                 "'m' holds no model (no 1REB frame with a 1RES matrix, no 1FOB frame with a 1FOF matrix)"},
        BadModel{"SdifModelFrameWithoutModelMatrix",
                 file_header_bytes() + frame_bytes("1REB", 0.0, 1, {float_matrix_bytes("1CHA", 1, 1, {1})}),
                 "'m' holds no model (no 1REB frame with a 1RES matrix, no 1FOB frame with a 1FOF matrix)"},
        BadModel{"SdifTwoColumns", filter_file(1, 2, {100.0f, 0.5f}),
                 "'m': the 1RES matrix has 2 columns, a model needs at least 3 (frequency, amplitude, bandwidth)"},
        BadModel{"EmptyFilterModel", empty_model_file(true), "'m' holds an empty model (no resonance)"},
        BadModel{"EmptyFofModel", empty_model_file(false), "'m' holds an empty model (no resonance)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader's own detail follows the fixed beginning of the message.
TEST(ModelFileReader, ATruncatedSdifFileSaysWhereItEnds) {
  try {
    // This case is not in the table because only the start of its message is fixed. The checks ask
    // for a byte position and for a message that stays on one line.
    parse_model_file(truncated_fil(), "m");
    FAIL() << "no exception";
  } catch (const model_invalid& e) {
    const std::string text = e.what();
    EXPECT_TRUE(text.starts_with("'m' is not a valid SDIF file: ")) << text;
    EXPECT_NE(text.find(" at byte "), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
}

TEST(ModelFileReader, AnEndlessStreamIsRefusedAtTheSizeLimit) {
  if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
  try {
    // The device never reports an end, so the limit has to be applied while reading. The error is
    // model_invalid because the bytes could be read but cannot be a model.
    read_model_file("/dev/zero");
    FAIL() << "no exception";
  } catch (const model_invalid& e) {
    EXPECT_EQ(std::string(e.what()), "'/dev/zero' is not a model (larger than 256 MiB)");
  }
}

TEST(ModelFileReader, AMissingFileOrADirectoryIsUnreadable) {
  TempDir dir;
  // Failing to get the bytes is model_unreadable, kept apart from model_invalid for bytes that
  // were read and refused.
  EXPECT_THROW(read_model_file(dir.file("missing.max")), model_unreadable);
  try {
    // On Linux a directory can be opened for reading and only the read fails, so success in
    // opening does not prove that there is a file.
    read_model_file(dir.path().string());
    FAIL() << "no exception";
  } catch (const model_unreadable& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read '" + dir.path().string() + "': it is a directory");
  }
}

}  // namespace
