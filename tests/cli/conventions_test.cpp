// The conventions every companion program keeps, through the built
// programs: --help, --version, usage errors, the status table, and messages
// that begin with the program's name and name the file concerned. One table
// per convention, one row per program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/driver/process.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

// Builds the path of a program below the build folder, for example render/ondrel-render. Any name
// other than ondrel-render is looked for under plot, so a further program needs its own case here.
std::string binary(const std::string& program) {
  const std::string folder = program == "ondrel-render" ? "render" : "plot";
  return std::string(ONDREL_BINARY_DIR) + "/" + folder + "/" + program;
}

// The tests of help, version and usage errors loop over this list. The status table names its
// programs row by row, so a program added here needs rows there too.
const std::vector<std::string> companions{"ondrel-render", "ondrel-plot"};

// googletest makes a new fixture for each test, so files written by one test are not seen by the
// next. Inputs and outputs live in dir_, while scratch_ is a separate folder whose path goes to
// run_process.
class Conventions : public testing::Test {
 protected:
  test::ProcessResult run(const std::string& program, const std::vector<std::string>& args) const {
    return test::run_process(binary(program), args, scratch_.path().string());
  }
  std::string file(const std::string& name) const { return dir_.file(name); }

  test::TempDir dir_;
  test::TempDir scratch_;
};

TEST_F(Conventions, HelpGoesToStandardOutputWithStatusZero) {
  for (const std::string& program : companions) {
    for (const char* option : {"--help", "-h"}) {
      SCOPED_TRACE(program + " " + option);
      const test::ProcessResult r = run(program, {option});
      EXPECT_EQ(r.status, 0);
      // A search with rfind from position 0 can only match at the start, so it returns 0 or npos.
      // The space after the name keeps a longer program name from passing.
      EXPECT_EQ(r.out.rfind("Usage: " + program + " ", 0), 0u) << r.out;
      EXPECT_NE(r.out.find("--version"), std::string::npos);
      EXPECT_NE(r.out.find("Exit status: 0 "), std::string::npos);
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(Conventions, VersionNamesTheProgramAndTheFamily) {
  for (const std::string& program : companions) {
    SCOPED_TRACE(program);
    const test::ProcessResult r = run(program, {"--version"});
    EXPECT_EQ(r.status, 0);
    // ONDREL_VERSION must be a string literal: it is joined to its neighbours before the + is
    // applied. The newline after it means nothing may follow the version on the first line.
    EXPECT_EQ(r.out.rfind(program + " (ondrel) " ONDREL_VERSION "\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("MIT"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Conventions, UsageErrorsSayWhyAndPointAtHelp) {
  // Each case has one bad argument and the reason expected for it. Long options that take no value
  // must refuse one even when their name is known.
  const struct {
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--help=yes"}, "option '--help' takes no value"},
      {{"--version=2"}, "option '--version' takes no value"},
  };
  for (const std::string& program : companions) {
    for (const auto& c : cases) {
      SCOPED_TRACE(program + " " + c.args[0]);
      const test::ProcessResult r = run(program, c.args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      // The whole of standard error is compared, so nothing may come before or after these two
      // lines.
      EXPECT_EQ(r.err, program + ": " + c.why + "\nTry '" + program + " --help' for more information.\n");
    }
  }
}

// Each status of the table, from each program, with its one line naming
// the file.
TEST_F(Conventions, StatusTableAndMessagesThatNameTheFile) {
  // The sound, the preset and the model are good inputs, so in the rows that use them the fault
  // lies in another file: the stereo sound or the output path.
  const std::string sound = file("bell.wav");
  test::write_sound(sound, test::decaying_modes({{440.0, 0.5, 3.0}}, 44100.0, 22050), 44100);
  const std::string stereo = file("stereo.wav");
  test::write_sound(stereo, std::vector<float>(2000, 0.1f), 44100, 2);
  const std::string preset = file("one.preset");
  test::write_file(preset, "Analysis_Settings\nOut_Typing\nFormat_Max No Yes\n");
  const std::string model = file("bell.max");
  test::write_file(model, "0, 440.000000 0.250000 3.000000;\n");
  const std::string junk = file("junk.max");
  test::write_file(junk, "no model here\n");
  const std::string missing = file("missing.wav");
  // The folders in this path are never made, so no output file can be created there.
  const std::string nowhere = file("no/such/folder/out");

  // Status 2 stands for an input that is not there, 3 for one that exists but cannot be used, and
  // 4 for an output that cannot be written.
  const struct {
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string names;  // the file the message must name
  } cases[] = {
      {"ondrel-render", {missing, file("o.wav")}, 2, missing},
      {"ondrel-render", {junk, file("o.wav")}, 3, junk},
      {"ondrel-render", {model, nowhere + ".wav"}, 4, nowhere + ".wav"},
      {"ondrel-plot", {"-S", missing, "-P", preset, file("o.svg")}, 2, missing},
      {"ondrel-plot", {"-S", stereo, "-P", preset, file("o.svg")}, 3, stereo},
      {"ondrel-plot", {"-S", sound, "-P", preset, nowhere + ".svg"}, 4, nowhere + ".svg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + std::to_string(c.status));
    const test::ProcessResult r = run(c.program, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind(c.program + ": ", 0), 0u) << r.err;
    // The quotes are part of the search, so the path must appear whole and not as part of a longer
    // one.
    EXPECT_NE(r.err.find("'" + c.names + "'"), std::string::npos) << r.err;
    // One newline means one line: unlike usage errors, these failures do not add the pointer to
    // --help.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // The rows with status 2 and 3 share these two output names, so one check after the loop shows
  // that none of them left a file behind.
  EXPECT_FALSE(std::filesystem::exists(file("o.wav")));
  EXPECT_FALSE(std::filesystem::exists(file("o.svg")));
}

}  // namespace
}  // namespace ondrel
