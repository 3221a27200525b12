// ondrel-export end to end, in process: its command line, its messages and
// statuses, and the files it writes or, on any failure, does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "export/run.hpp"
#include "models/model_file.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::test::TempDir;

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result run_export(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"ondrel-export"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out;
  std::ostringstream err;
  const int status = ondrel::exporting::run(int(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

const char* two_modes_max = "0, 440.000000 0.100000 2.000000;\n1, 1000.000000 0.050000 4.000000;\n";

TEST(ExportCli, ExportsEveryFormatByExtensionOrByName) {
  TempDir dir;
  ondrel::test::write_file(dir.file("m.max"), two_modes_max);
  for (const char* name : {"m.json", "m.csv", "m.dsp", "m.csd", "m.scd", "m.pd", "m.txt"}) {
    SCOPED_TRACE(name);
    const Result r = run_export({dir.file("m.max"), dir.file(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("exported 2 resonances of the max model '")) << r.out;
    EXPECT_FALSE(ondrel::test::read_file(dir.file(name)).empty());
  }
  const Result named = run_export({"-q", "--to", "csv", dir.file("m.max"), dir.file("table")});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "");
  EXPECT_TRUE(ondrel::test::read_file(dir.file("table")).starts_with("frequency_hz,"));
  // What it writes as JSON it reads back as the same model.
  const ondrel::models::ModelFile back = ondrel::models::read_model_file(dir.file("m.json"));
  ASSERT_EQ(back.resonances.size(), 2u);
  EXPECT_EQ(back.resonances[1].frequency, 1000.0);
  EXPECT_EQ(back.resonances[1].amplitude, 0.05);
}

TEST(ExportCli, HelpAndVersion) {
  const Result help = run_export({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: ondrel-export [options] <model> <output>\n"));
  EXPECT_NE(help.out.find("csound --nodisplays -o out.wav model.csd"), std::string::npos);
  const Result version = run_export({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("ondrel-export (ondrel) ")) << version.out;
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class ExportUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(ExportUsage, IsRefusedWithItsMessage) {
  const Result r = run_export(GetParam().args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ondrel-export: " + GetParam().message + "\nTry 'ondrel-export --help' for more information.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportUsage,
    testing::Values(
        UsageCase{"UnknownFormat", {"--to", "max", "m.max", "o"},
                  "invalid value 'max' for option --to (json, csv, faust, csound, sc, pd or resonators)"},
        UsageCase{"NoFormatFromExtension", {"m.max", "out.wav"},
                  "cannot tell the format of 'out.wav' (use --to, or one of .json .csv .dsp .csd .scd .pd .txt)"},
        UsageCase{"PositiveMinLevel", {"--min-level", "60", "m.max", "o.csv"},
                  "invalid value '60' for option --min-level (dB below the strongest, 0 or less)"},
        UsageCase{"NoResonance", {"--max-resonances", "0", "m.max", "o.csv"},
                  "invalid value '0' for option --max-resonances (an integer of 1 or more)"},
        UsageCase{"NanGain", {"--gain", "nan", "m.max", "o.csv"},
                  "invalid value 'nan' for option --gain (dB, from -120 to 120)"},
        UsageCase{"EmptyBand", {"--fmin", "500", "--fmax", "100", "m.max", "o.csv"}, "--fmin must lie below --fmax"},
        UsageCase{"OneOperand", {"m.max"}, "expected a model file and an output file"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadInput {
  const char* name;
  std::string model;  // the file's bytes; empty name: no file
  int status;
  std::string message;  // after "ondrel-export: '<dir>/m'"
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class ExportBadInput : public testing::TestWithParam<BadInput> {};

// Every refusal names the file and leaves no output, not even a temporary.
TEST_P(ExportBadInput, LeavesNoFile) {
  TempDir dir;
  const BadInput& c = GetParam();
  ondrel::test::write_file(dir.file("m"), c.model);
  const Result r = run_export({dir.file("m"), dir.file("out.dsp")});
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, "ondrel-export: '" + dir.file("m") + "'" + c.message + "\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportBadInput,
    testing::Values(BadInput{"Empty", "", 3, " holds an empty model (no resonance)"},
                    BadInput{"NanInAMaxLine", "0, 440.0 nan 2.0;\n", 3, ": resonance 0 has a value that is not finite"},
                    BadInput{"NegativeBandwidthInJson",
                             R"({"format": "ondrel-model", "version": 1, "resonances": [
                                {"frequency_hz": 440, "amplitude": 0.1, "bandwidth_hz": -2}]})",
                             3, ": resonance 0 has a negative bandwidth_hz (-2)"},
                    BadInput{"NothingSelectedBelowNyquist", "0, 30000.0 0.1 2.0;\n", 3,
                             ": no resonance is left after the selection (--max-resonances, --min-level, --fmin, "
                             "--fmax, and the Nyquist frequency for the engines)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportCli, AnUnreadableModelOrAnUnwritablePlaceFails) {
  TempDir dir;
  const Result missing = run_export({dir.file("none.max"), dir.file("o.csv")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "ondrel-export: cannot read '" + dir.file("none.max") + "': No such file or directory\n");
  ondrel::test::write_file(dir.file("m.max"), two_modes_max);
  const Result nowhere = run_export({dir.file("m.max"), dir.file("no/such/dir/o.csv")});
  EXPECT_EQ(nowhere.status, 4);
  EXPECT_TRUE(nowhere.err.starts_with("ondrel-export: cannot write '" + dir.file("no/such/dir/o.csv") + "': "))
      << nowhere.err;
  const Result itself = run_export({"--to", "csv", dir.file("m.max"), dir.file("m.max")});
  EXPECT_EQ(itself.status, 4);
  EXPECT_EQ(ondrel::test::read_file(dir.file("m.max")), two_modes_max);
}

// Names with spaces and quotes: the Faust and SuperCollider files carry
// them in comments and escaped strings, so they export as they are; a Pd
// patch and Csound's options, which must name the sound file, refuse a name
// they cannot hold.
TEST(ExportCli, NamesThatNeedQuoting) {
  TempDir dir;
  const std::string model = dir.file("my \"bell\" 'model'.max");
  ondrel::test::write_file(model, two_modes_max);
  for (const char* name : {"a b \"c\" 'd'.scd", "a b \"c\" 'd'.dsp"}) {
    SCOPED_TRACE(name);
    const Result r = run_export({"-q", model, dir.file(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ondrel::test::read_file(dir.file(name)).find(model), std::string::npos);
  }
  const Result pd = run_export({model, dir.file("a b.pd")});
  EXPECT_EQ(pd.status, 3);
  EXPECT_TRUE(pd.err.starts_with("ondrel-export: cannot export to '" + dir.file("a b.pd") +
                                 "': Pd cannot name the sound file 'a b.pd.wav' in a patch"))
      << pd.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("a b.pd")));
  const std::string csd = dir.file("a b \"c\" 'd'.csd");
  const Result csound = run_export({model, csd});
  EXPECT_EQ(csound.status, 3);
  EXPECT_TRUE(csound.err.starts_with("ondrel-export: cannot export to '" + csd +
                                     "': Csound cannot name the sound file 'a b \"c\" 'd'.csd.wav' in its options"))
      << csound.err;
  EXPECT_FALSE(std::filesystem::exists(csd));
}

TEST(ExportCli, ModesAboveTheNyquistFrequencyAreLeftOutWithANote) {
  TempDir dir;
  ondrel::test::write_file(dir.file("m.max"), "0, 440.0 0.1 2.0;\n1, 23000.0 0.1 2.0;\n");
  const Result engine = run_export({"-q", dir.file("m.max"), dir.file("o.csd")});
  EXPECT_EQ(engine.status, 0);
  EXPECT_EQ(engine.err, "ondrel-export: note: left out 1 resonance at or above the Nyquist frequency (22050 Hz)\n");
  const Result table = run_export({"-q", dir.file("m.max"), dir.file("o.csv")});
  EXPECT_EQ(table.err, "");
  const Result faster = run_export({"-q", "--rate", "48000", dir.file("m.max"), dir.file("o.csd")});
  EXPECT_EQ(faster.err, "");
}

}  // namespace
