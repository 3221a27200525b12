/*
 * Runs write_max_model on small models in a temporary directory and judges it by the bytes or the
 * exception that results. The model from bell_model serves the golden, locale and failure tests,
 * so output under a comma-decimal locale can be held against the same golden file as ordinary
 * output. The empty model and the amplitude table state their expected output in the test itself.
 */
#include "output/max_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ios>
#include <locale>
#include <stdexcept>
#include <string>

#include "tests/output/text_golden.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

using test::golden;
using test::read_file;
using test::same_bytes;
using test::TempDir;

// Single resonances, a doubled pair (the state is not written), bandwidths
// of 1234.5 Hz and 0.004567 Hz, 0 dB and -120 dB.
ResonanceModel bell_model() {
  return {{440.0f, -20.0f, 12.5f, doubling_single},
          {880.25f, -35.5f, 3.22f, doubling_first},
          {881.5f, -41.25f, 1234.5f, doubling_second},
          {1500.125f, 0.0f, 0.004567f, doubling_single},
          {2000.0f, -120.0f, 7.0f, doubling_single}};
}

TEST(MaxWriter, MatchesGoldenFile) {
  TempDir dir;
  const std::string path = dir.file("out.max");
  test::write_file(path, std::string(4000, 'x'));  // truncated, not overwritten in place
  write_max_model(path, bell_model());
  EXPECT_TRUE(same_bytes(golden("basic.max"), read_file(path)));
}

TEST(MaxWriter, EmptyModelGivesEmptyFile) {
  TempDir dir;
  const std::string path = dir.file("empty.max");
  test::write_file(path, "old contents\n");
  // With no resonances there is nothing to write, yet the old text must go: the file has to be
  // opened and truncated all the same.
  write_max_model(path, ResonanceModel{});
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// Linear amplitudes exp(a * ln(10) / 20) in double: 60 dB and 80 dB come out
// whole, where a single-precision exp would give 1000.000122 and 10000.000977.
TEST(MaxWriter, LinearAmplitudeInDouble) {
  struct Case {
    float db;
    const char* linear;
  };
  // -120 dB is 1e-6, the last of the six printed places; -200 dB is 1e-10 and prints as zero.
  const Case cases[] = {{0.0f, "1.000000"},      {-120.0f, "0.000001"},   {-20.0f, "0.100000"},
                        {60.0f, "1000.000000"},  {80.0f, "10000.000000"}, {-6.0f, "0.501187"},
                        {-200.0f, "0.000000"}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    write_max_model(dir.file("a.max"), ResonanceModel{{100.0f, c.db, 2.0f, 0}});
    EXPECT_EQ(read_file(dir.file("a.max")),
              std::string("0, 100.000000 ") + c.linear + " 2.000000;\n");
  }
}

TEST(MaxWriter, CommaDecimalGlobalLocaleChangesNothing) {
  // A stream using this facet would print 1500.125 as 1.500,125000, so the model's larger
  // frequencies expose both the separator and the grouping.
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The new locale owns the facet, so nothing here deletes it.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  TempDir dir;
  try {
    write_max_model(dir.file("c.max"), bell_model());
  } catch (...) {
    // The global locale outlives the test, so it is put back before the exception travels on.
    std::locale::global(saved);
    throw;
  }
  std::locale::global(saved);
  EXPECT_TRUE(same_bytes(golden("basic.max"), read_file(dir.file("c.max"))));
}

TEST(MaxWriter, UnopenablePathIsRuntimeErrorAndCreatesNothing) {
  TempDir dir;
  const std::string path = dir.file("no/such/dir/out.max");
  try {
    write_max_model(path, bell_model());
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Error opening '" + path + "' for writing");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(MaxWriter, WriteErrorRaisesStreamFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // /dev/full opens normally and fails on writing, which reaches the path that the unopenable file
  // cannot.
  EXPECT_THROW(write_max_model("/dev/full", bell_model()), std::ios_base::failure);
}

}  // namespace
}  // namespace ondrel
