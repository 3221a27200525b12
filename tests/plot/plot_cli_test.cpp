// The built ondrel-plot, run as a user runs it: exit statuses as the system
// reports them, and the file it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/driver/process.hpp"
#include "tests/plot/xml_tree.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

std::string plot_binary() { return std::string(ONDREL_BINARY_DIR) + "/plot/ondrel-plot"; }

TEST(PlotCli, StatusesThroughTheProcess) {
  test::TempDir dir;
  test::TempDir scratch;
  const std::string sound = dir.file("modes.wav");
  test::write_sound(sound, test::decaying_modes({{440.0, 0.5, 1.0}, {1250.0, 0.3, 2.5}}, 44100.0, 44100),
                    44100);
  const std::string preset = dir.file("one.preset");
  test::write_file(preset, "Analysis_Settings\nOut_Typing\nFormat_Sdif No Yes\n");
  const std::string svg = dir.file("modes.svg");
  const std::string s = scratch.path().string();

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Case> cases = {
      {"help", {"-h"}, 0},
      {"version", {"--version"}, 0},
      {"bad option", {"--bogus", svg}, 1},
      {"missing sound", {"-S", dir.file("none.wav"), "-P", preset, svg}, 2},
      {"no such iteration", {"-S", sound, "-P", preset, "-i", "1", svg}, 3},
      {"output is the preset", {"-S", sound, "-P", preset, "--force", preset}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ProcessResult r = test::run_process(plot_binary(), c.args, s);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_FALSE(std::filesystem::exists(svg));
  }

  const test::ProcessResult ok = test::run_process(plot_binary(), {"-S", sound, "-P", preset, svg}, s);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  const test::XmlDocument d = test::parse_xml(test::read_file(svg));
  ASSERT_TRUE(d.root) << d.error;
  EXPECT_NE(d.root->find_id("resonances"), nullptr);
}

}  // namespace
}  // namespace ondrel
