// SDIF model files written by write_sdif_model, read back with the strict
// reader: every entry, signature, size and value.
#include "output/sdif_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <locale>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdif/library.hpp"
#include "sdif/reader.hpp"
#include "tests/sdif/sdif_test_util.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::Resonance;
using ondrel::ResonanceModel;
using ondrel::write_sdif_model;
using sdif::SdifStringToSignature;

// Fixture for a round trip: a model goes out through write_sdif_model and comes back as parsed
// frames, name-value tables and stream ids. GoogleTest builds a new fixture object for every test,
// so no test sees another's directory.
class SdifModelWriter : public ::testing::Test {
 protected:
  // The writer throws while the library is not initialised, so this must run before any test body.
  void SetUp() override { sdif::init_library(""); }

  sdif::SdifFileData write_and_read(bool filter, const ResonanceModel& model, float sample_rate, float duration) {
    // The two flavours get different names, so a test can write both without one replacing the
    // other.
    const std::string path = dir.file(filter ? "m.FIL.sdif" : "m.FOF.sdif");
    write_sdif_model(path.c_str(), filter, model, sample_rate, duration);
    return sdif::read_sdif_file(path);
  }

  ondrel::test::TempDir dir;
};

// Copies the rows in the given order and adds no check of its own, so a zero or NaN bandwidth
// reaches the writer as given.
ResonanceModel model_of(std::vector<Resonance> resonances) { return {resonances.begin(), resonances.end()}; }

void expect_name_values(const sdif::SdifFileData& file, const std::string& rate, const std::string& end) {
  // A failing ASSERT leaves this helper but not the test that called it, which is why callers
  // check their own sizes again before indexing.
  ASSERT_EQ(file.name_value_tables.size(), 1u);
  EXPECT_EQ(file.name_value_tables[0].stream_id, 0xFFFFFFFDu);
  // Two values follow the arguments of the write, both as text with three decimals: 44100 Hz and
  // 2.5 s give "44100.000" and "2.500". The other five are fixed. Order counts, since the loop
  // below compares entry by entry.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"SdifTypesVersion", "3.11.7"}, {"TrennLibraryVersion", "2.0.4"}, {"Author", "libnorvax"},
      {"SamplingRate", rate},         {"EndTime", end},                 {"BufferSize", "512"},
      {"NumberOfChannels", "1"}};
  const auto& entries = file.name_value_tables[0].entries;
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].first);
    EXPECT_EQ(entries[i].value, expected[i].second) << entries[i].name;
  }
}

void expect_stream(const sdif::StreamIDEntry& e, std::uint32_t id, const std::string& treeway) {
  EXPECT_EQ(e.id, id);
  EXPECT_EQ(e.source, "Trenn");
  EXPECT_EQ(e.treeway, treeway);
}

// Checks the header and leaves the values to the caller. The data type is the four-byte float, so
// values that come back as doubles are widened floats.
void expect_matrix(const sdif::MatrixData& m, const char* signature, std::uint32_t rows, std::uint32_t columns) {
  EXPECT_EQ(sdif::signature_text(m.signature), signature);
  EXPECT_EQ(m.data_type, sdif::eFloat4);
  EXPECT_EQ(m.rows, rows);
  EXPECT_EQ(m.columns, columns);
}

void expect_channels(const sdif::FrameData& frame, std::uint32_t count) {
  // back() on an empty vector is undefined, so this has to stop the helper first.
  ASSERT_FALSE(frame.matrices.empty());
  const sdif::MatrixData& cha = frame.matrices.back();  // always the last matrix
  expect_matrix(cha, "1CHA", count, 1);
  // One row holding 1 for each resonance; a count of 0 expects an empty list.
  EXPECT_EQ(cha.values, std::vector<double>(count, 1.0));
}

// The four noise frames: times as the doubles nearest the decimals, not
// floats widened.
void expect_noise_frames(const sdif::SdifFileData& file) {
  ASSERT_EQ(file.frames.size(), 5u);
  const double times[] = {0.0, 0.0005, 0.001, 0.0015};
  const double amplitudes[] = {0.0, 10.0, 10.0, 0.0};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("noise frame " + std::to_string(i));
    // Frame 0 is the 1REB frame, so the noise frames sit at indexes 1 to 4.
    const sdif::FrameData& f = file.frames[i + 1];
    EXPECT_EQ(sdif::signature_text(f.signature), "1NOI");
    EXPECT_EQ(f.stream_id, 2u);
    EXPECT_EQ(f.time, times[i]);
    // 16 bytes of frame header, 16 of matrix header and two 4-byte floats make 40; no padding is
    // needed.
    EXPECT_EQ(f.size, 40u);
    ASSERT_EQ(f.matrices.size(), 1u);
    expect_matrix(f.matrices[0], "1DIS", 1, 2);
    EXPECT_EQ(f.matrices[0].values, (std::vector<double>{0.0, amplitudes[i]}));
  }
  // 0.0005f widened to double differs from the double 0.0005, so this catches a time that passed
  // through a float on its way to the file.
  EXPECT_NE(file.frames[2].time, static_cast<double>(0.0005f));
}

TEST_F(SdifModelWriter, EmptyFilterModel) {
  const sdif::SdifFileData file = write_and_read(true, {}, 44100.0f, 2.5f);
  expect_name_values(file, "44100.000", "2.500");
  ASSERT_EQ(file.stream_ids.size(), 2u);
  // The field after "REB/1/" is the number of resonances, 0 here, and the last two are the start
  // and end in seconds with six decimals. The noise stream keeps 0 in that field whatever the
  // model holds.
  expect_stream(file.stream_ids[0], 1, "Patch4/1/REB/1/0/0.000000/2.500000");
  expect_stream(file.stream_ids[1], 2, "Patch4/1/NOI/1/0/0.000000/2.500000");
  ASSERT_EQ(file.frames.size(), 5u);
  const sdif::FrameData& reb = file.frames[0];
  EXPECT_EQ(sdif::signature_text(reb.signature), "1REB");
  EXPECT_EQ(reb.stream_id, 1u);
  EXPECT_EQ(reb.time, 0.0);
  // Frame header, then two matrices with no rows, which still take their 16-byte headers.
  EXPECT_EQ(reb.size, 16u + 16u + 16u);
  ASSERT_EQ(reb.matrices.size(), 2u);
  expect_matrix(reb.matrices[0], "1RES", 0, 5);
  expect_channels(reb, 0);
  expect_noise_frames(file);
}

// Unlike the filter flavour, this one has a single stream with id 0 and a single frame, with no
// noise frames after it.
TEST_F(SdifModelWriter, EmptyFofModel) {
  const sdif::SdifFileData file = write_and_read(false, {}, 44100.0f, 2.5f);
  expect_name_values(file, "44100.000", "2.500");
  ASSERT_EQ(file.stream_ids.size(), 1u);
  expect_stream(file.stream_ids[0], 0, "Patch0/1/FOB/1/0/0.000000/2.500000");
  ASSERT_EQ(file.frames.size(), 1u);
  const sdif::FrameData& fob = file.frames[0];
  EXPECT_EQ(sdif::signature_text(fob.signature), "1FOB");
  EXPECT_EQ(fob.stream_id, 0u);
  EXPECT_EQ(fob.time, 0.0);
  // The 1FQ0 matrix takes 24 bytes: a 16-byte header, one 4-byte float and 4 bytes of padding up
  // to a multiple of 8. The two empty matrices add 16 each.
  EXPECT_EQ(fob.size, 16u + 24u + 16u + 16u);
  ASSERT_EQ(fob.matrices.size(), 3u);
  expect_matrix(fob.matrices[0], "1FQ0", 1, 1);
  // The value is 1 / (2 T), here 1 / 5. It is stored as a float, so the exact comparison needs
  // 0.2f widened and not the double 0.2.
  EXPECT_EQ(fob.matrices[0].values, std::vector<double>{static_cast<double>(0.2f)});
  expect_matrix(fob.matrices[1], "1FOF", 0, 7);
  expect_channels(fob, 0);
}

TEST_F(SdifModelWriter, OneSecondAt44100Hz) {
  const ResonanceModel model = model_of({{440.0f, 0.0f, 1.0f, 0}});
  const sdif::SdifFileData fil = write_and_read(true, model, 44100.0f, 1.0f);
  expect_name_values(fil, "44100.000", "1.000");
  ASSERT_EQ(fil.stream_ids.size(), 2u);
  expect_stream(fil.stream_ids[0], 1, "Patch4/1/REB/1/1/0.000000/1.000000");
  expect_stream(fil.stream_ids[1], 2, "Patch4/1/NOI/1/0/0.000000/1.000000");

  const sdif::SdifFileData fof = write_and_read(false, model, 44100.0f, 1.0f);
  expect_name_values(fof, "44100.000", "1.000");
  ASSERT_EQ(fof.stream_ids.size(), 1u);
  expect_stream(fof.stream_ids[0], 0, "Patch0/1/FOB/1/1/0.000000/1.000000");
  ASSERT_EQ(fof.frames.size(), 1u);
  // 1 / (2 T) with T = 1 s; one half is exact in binary, so no float cast is needed.
  EXPECT_EQ(fof.frames[0].matrices[0].values, std::vector<double>{0.5});
}

TEST_F(SdifModelWriter, HeaderChunksAreThoseOfTheFormatNote) {
  // Sample rate 44100 Hz, T = 2.5 s, N = 3: the texts of the note, whole.
  const ResonanceModel model =
      model_of({{100.0f, 0.0f, 1.0f, 0}, {200.0f, 0.0f, 1.0f, 0}, {300.0f, 0.0f, 1.0f, 0}});
  const std::string path = dir.file("note.FIL.sdif");
  write_sdif_model(path.c_str(), true, model, 44100.0f, 2.5f);
  // Both header frames carry the lowest finite double as their time, which puts them before any
  // data frame.
  const double header_time = -std::numeric_limits<double>::max();
  const std::string nvt =
      "SdifTypesVersion\t3.11.7\nTrennLibraryVersion\t2.0.4\nAuthor\tlibnorvax\nSamplingRate\t44100.000\n"
      "EndTime\t2.500\nBufferSize\t512\nNumberOfChannels\t1\n";
  const std::string ids =
      " 1 Trenn:Patch4/1/REB/1/3/0.000000/2.500000;\n 2 Trenn:Patch4/1/NOI/1/0/0.000000/2.500000;\n";
  // These lengths guard the expected texts themselves: a slip in typing them shows up here and not
  // as a puzzling byte difference below.
  ASSERT_EQ(nvt.size(), 138u);
  ASSERT_EQ(ids.size(), 90u);
  const std::string expected =
      ondrel::test::file_header_bytes() +
      ondrel::test::frame_bytes("1NVT", header_time, 0xFFFFFFFDu, {ondrel::test::text_matrix_bytes("1NVT", nvt)}) +
      ondrel::test::frame_bytes("1IDS", header_time, 0xFFFFFFFCu, {ondrel::test::text_matrix_bytes("1IDS", ids)});
  // The 138 text bytes are padded to 144 and the 90 to 96; with 16 bytes of frame header and 16 of
  // matrix header that gives 176 and 128. The 8 before each is the signature and size field, which
  // the frame size leaves out.
  ASSERT_EQ(expected.size(), 16u + 8u + 176u + 8u + 128u);
  const std::string bytes = ondrel::test::read_file(path);
  EXPECT_EQ(bytes.substr(0, expected.size()), expected);
  // 1REB with odd N: both float32 matrices end with 4 padding bytes.
  EXPECT_EQ(bytes.size(), expected.size() + 8u + (16u + (16u + 64u) + (16u + 16u)) + 4u * 48u);
}

TEST_F(SdifModelWriter, FilterRowsInModelOrderWithLinearAmplitudes) {
  // A doubled pair keeps its order though the second is lower in frequency.
  const ResonanceModel model =
      model_of({{440.0f, 0.0f, 2.0f, 1}, {439.5f, -6.02f, 3.5f, 2}, {1234.5f, -20.0f, 0.25f, 0}});
  const sdif::SdifFileData file = write_and_read(true, model, 48000.0f, 3.0f);
  ASSERT_EQ(file.frames.size(), 5u);
  const sdif::FrameData& reb = file.frames[0];
  // Three rows of five floats are 60 bytes, padded to 64; three channel values are 12, padded to
  // 16.
  EXPECT_EQ(reb.size, 16u + (16u + 64u) + (16u + 16u));
  ASSERT_EQ(reb.matrices.size(), 2u);
  const sdif::MatrixData& res = reb.matrices[0];
  expect_matrix(res, "1RES", 3, 5);
  std::uint32_t row = 0;
  for (const Resonance& r : model) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(res.at(row, 0), static_cast<double>(r.frequency));
    // A level of a dB is an amplitude ratio of 10^(a/20).
    EXPECT_FLOAT_EQ(static_cast<float>(res.at(row, 1)), static_cast<float>(std::pow(10.0, r.amplitude / 20.0)));
    // A float widens to double without loss, so frequency and bandwidth can be compared exactly,
    // while the computed amplitude above needs a tolerance.
    EXPECT_EQ(res.at(row, 2), static_cast<double>(r.bandwidth));
    EXPECT_EQ(res.at(row, 3), 0.0);
    EXPECT_EQ(res.at(row, 4), 1.0);
    ++row;
  }
  EXPECT_EQ(res.at(0, 1), 1.0) << "0 dB is exactly 1";
  EXPECT_NEAR(res.at(1, 1), 0.5, 1e-4) << "-6.02 dB is about one half";
  EXPECT_NEAR(res.at(2, 1), 0.1, 1e-7);
  expect_channels(reb, 3);
  expect_noise_frames(file);
}

// FOF attenuation: starts at the decay time u = ln(2048) / (pi bw), when the
// envelope exp(-pi bw t) has fallen by 2048, unless the sound ends first;
// then it starts at 0.9 T.
struct FofCase {
  const char* name;
  float duration;
  float bandwidth;
  bool starts_at_decay;  // else at 0.9 T; NaN when the bandwidth is NaN
};

// The base fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SdifFofTiming : public SdifModelWriter, public ::testing::WithParamInterface<FofCase> {};

TEST_P(SdifFofTiming, AttenuationStartAndDuration) {
  const FofCase& c = GetParam();
  const ResonanceModel model = model_of({{523.25f, -3.0f, c.bandwidth, 0}});
  const sdif::SdifFileData file = write_and_read(false, model, 44100.0f, c.duration);
  ASSERT_EQ(file.frames.size(), 1u);
  const sdif::FrameData& fob = file.frames[0];
  // One row of seven floats is 28 bytes, padded to 32, and one channel value is 4, padded to 8.
  EXPECT_EQ(fob.size, 16u + 24u + (16u + 32u) + (16u + 8u));
  // The expected value is computed in double and rounded once to float, to match the stored number
  // bit for bit.
  EXPECT_EQ(fob.matrices[0].values[0], static_cast<double>(static_cast<float>(1.0 / (2.0 * c.duration))));
  const sdif::MatrixData& fof = fob.matrices[1];
  expect_matrix(fof, "1FOF", 1, 7);
  expect_channels(fob, 1);
  EXPECT_EQ(fof.at(0, 0), static_cast<double>(523.25f));
  EXPECT_FLOAT_EQ(static_cast<float>(fof.at(0, 1)), static_cast<float>(std::pow(10.0, -3.0 / 20.0)));
  EXPECT_EQ(fof.at(0, 3), static_cast<double>(0.002f));
  EXPECT_EQ(fof.at(0, 6), 0.0);

  const auto start = static_cast<float>(fof.at(0, 4));
  const auto length = static_cast<float>(fof.at(0, 5));
  // NaN never equals itself, so this case needs isnan and must return before the exact
  // comparisons. A NaN start also shows that the decay time was chosen, since 0.9 T would be
  // finite.
  if (std::isnan(c.bandwidth)) {
    EXPECT_TRUE(std::isnan(fof.at(0, 2)));
    EXPECT_TRUE(std::isnan(start));
    EXPECT_TRUE(std::isnan(length));
    return;
  }
  EXPECT_EQ(fof.at(0, 2), static_cast<double>(c.bandwidth));
  // For 1 Hz and T = 2.5 s the decay time is about 2.427 s, past 0.9 T = 2.25 s but still within
  // the sound, so it is kept. The limit is therefore T itself and not 0.9 T.
  if (c.starts_at_decay) {
    const double decay = std::log(2048.0) / (std::numbers::pi * static_cast<double>(c.bandwidth));
    EXPECT_EQ(start, static_cast<float>(decay));
    EXPECT_NEAR(std::exp(-std::numbers::pi * static_cast<double>(c.bandwidth) * static_cast<double>(start)),
                1.0 / 2048.0, 1e-9);
  } else {
    // Both factors are floats, so the product must be formed in single precision to match exactly.
    // The 0.02 s case gives about 0.018 s, and a bandwidth of 0, whose decay time is infinite,
    // gives 0.9 s for T = 1 s.
    EXPECT_EQ(start, 0.9f * c.duration);
  }
  EXPECT_EQ(length, c.duration - start);  // float subtraction
  // Start and length were each rounded to float, so their sum meets T within a tolerance and not
  // exactly.
  EXPECT_NEAR(static_cast<double>(start) + static_cast<double>(length), static_cast<double>(c.duration), 1e-6);
}

// GoogleTest takes letters, digits and underscores in parameter names and needs them unique, hence
// "T2_5" for 2.5 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, SdifFofTiming,
    ::testing::Values(FofCase{"bw1_T1_decay_longer_than_sound", 1.0f, 1.0f, false},
                      FofCase{"bw10_T1_decay_within_sound", 1.0f, 10.0f, true},
                      FofCase{"bw1_T2_5_decay_within_sound", 2.5f, 1.0f, true},
                      FofCase{"bw0_infinite_decay", 1.0f, 0.0f, false},
                      FofCase{"bw_nan_selects_decay", 1.0f, std::numeric_limits<float>::quiet_NaN(), true},
                      FofCase{"short_sound", 0.02f, 3.0f, false}),
    [](const ::testing::TestParamInfo<FofCase>& info) { return std::string(info.param.name); });

TEST_F(SdifModelWriter, FofTimingOfTheFormatExamples) {
  // T = 1 s: 1 Hz gives u about 2.43 s, so the attenuation starts at 0.9 s
  // and lasts about 0.1 s; 10 Hz gives u about 0.243 s lasting about 0.757 s.
  const ResonanceModel model = model_of({{200.0f, 0.0f, 1.0f, 0}, {300.0f, 0.0f, 10.0f, 0}});
  const sdif::SdifFileData file = write_and_read(false, model, 44100.0f, 1.0f);
  // at() throws if the frame or matrix is absent, so the test fails cleanly instead of reading
  // past the end.
  const sdif::MatrixData& fof = file.frames.at(0).matrices.at(1);
  EXPECT_NEAR(fof.at(0, 4), 0.9, 1e-7);
  EXPECT_NEAR(fof.at(0, 5), 0.1, 1e-7);
  EXPECT_NEAR(fof.at(1, 4), 0.2427, 1e-4);
  EXPECT_NEAR(fof.at(1, 5), 0.7573, 1e-4);
}

TEST_F(SdifModelWriter, PathInAMissingDirectoryFailsWithTheOpenMessage) {
  const std::string path = dir.file("missing/out.0.FIL.sdif");
  for (const bool filter : {true, false}) {
    try {
      write_sdif_model(path.c_str(), filter, {}, 44100.0f, 1.0f);
      FAIL() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Error opening file '" + path + "' for writing");
    }
  }
  // The writer must not create the parent directory on its way to failing, in either flavour.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST_F(SdifModelWriter, WriteErrorRaises) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const ResonanceModel model = model_of({{440.0f, 0.0f, 1.0f, 0}});
  for (const bool filter : {true, false}) {
    try {
      write_sdif_model("/dev/full", filter, model, 44100.0f, 1.0f);
      FAIL() << "no error";
    } catch (const std::runtime_error& e) {
      // /dev/full can be opened but refuses the data, so the error must name the path without
      // being the open message.
      EXPECT_NE(std::string(e.what()).find("'/dev/full'"), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("Error opening"), std::string::npos) << e.what();
    }
  }
}

TEST_F(SdifModelWriter, RefusesToWriteBeforeTheLibraryIsInitialised) {
  // Undoes SetUp for this test. The refusal has to come before the file is opened, or an empty
  // x.sdif would be left behind.
  sdif::shutdown_library();
  EXPECT_THROW(write_sdif_model(dir.file("x.sdif").c_str(), true, {}, 44100.0f, 1.0f), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.sdif")));
  // A failed EXPECT does not leave the test, so the library is initialised again even when the
  // checks above fail.
  sdif::init_library("");
}

// Decimal comma, full stop grouping in threes: what a German locale does.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // One char of value 3, the size of a digit group; the last entry repeats, so every three digits
  // form a group.
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(SdifModelWriter, NumbersIgnoreTheGlobalLocale) {
  // std::locale::global also sets the C locale when the new locale has a name. This combined
  // locale has none, so a named system locale is added where possible to cover C formatting
  // functions too.
  std::vector<std::locale> locales{std::locale(std::locale::classic(), new CommaDecimal)};
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
    try {
      locales.emplace_back(name);
      // The constructor throws runtime_error for a name the system lacks, so the loop tries
      // spellings in turn and stops at the first that exists.
      break;
    } catch (const std::runtime_error&) {
    }
  }
  if (locales.size() == 1) std::cout << "no comma-decimal system locale installed; testing a made-up one only\n";
  const ResonanceModel model = model_of({{1234.5f, 0.0f, 1.0f, 0}});
  for (const std::locale& locale : locales) {
    SCOPED_TRACE(locale.name());
    const std::locale previous = std::locale::global(locale);
    sdif::SdifFileData fil;
    sdif::SdifFileData fof;
    try {
      // 1234.5 has a thousands digit and a fraction, so the facet would turn the end time into
      // "1.234,500" and both of its effects would show.
      fil = write_and_read(true, model, 44100.0f, 1234.5f);
      fof = write_and_read(false, model, 44100.0f, 1234.5f);
    } catch (...) {
      std::locale::global(previous);
      throw;
    }
    // Restored before the checks, because a failing ASSERT returns at once and would leave later
    // tests under the foreign locale.
    std::locale::global(previous);
    expect_name_values(fil, "44100.000", "1234.500");
    ASSERT_EQ(fil.stream_ids.size(), 2u);
    expect_stream(fil.stream_ids[0], 1, "Patch4/1/REB/1/1/0.000000/1234.500000");
    ASSERT_EQ(fof.stream_ids.size(), 1u);
    expect_stream(fof.stream_ids[0], 0, "Patch0/1/FOB/1/1/0.000000/1234.500000");
  }
}

TEST_F(SdifModelWriter, IndependentCheckerAcceptsBothFlavours) {
  const std::string script = ondrel::test::sdifcheck_script();
  // The checker is an outside script, so without it the test is skipped and does not fail.
  if (script.empty()) GTEST_SKIP() << "python3 or sdifcheck.py not available";
  const ResonanceModel model =
      model_of({{220.0f, -1.0f, 0.5f, 0}, {440.0f, -12.0f, 2.0f, 1}, {441.0f, -13.0f, 2.5f, 2}});
  for (const bool filter : {true, false}) {
    for (const ResonanceModel& m : {ResonanceModel{}, model}) {
      SCOPED_TRACE(std::string(filter ? "FIL" : "FOF") + " with " + std::to_string(m.size()) + " resonances");
      // Both models of a flavour go to the same path, so the second write also has to replace the
      // file of the empty model completely.
      const std::string path = dir.file(filter ? "check.FIL.sdif" : "check.FOF.sdif");
      write_sdif_model(path.c_str(), filter, m, 44100.0f, 2.5f);
      EXPECT_EQ(ondrel::test::run_sdifcheck_strict(script, path), 0);
    }
  }
}

}  // namespace
