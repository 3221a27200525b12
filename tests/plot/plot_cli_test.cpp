// The built ondrel-plot, run as a user runs it: exit statuses as the system
// reports them, and the file it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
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
      {"no such iteration", {"-S", sound, "-P", preset, "--iteration", "1", svg}, 3},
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


// The titles of a layer's resonances: "f Hz, level dB at t = 0, ...".
std::vector<std::string> resonance_titles(const test::XmlElement& root, const std::string& layer) {
  std::vector<std::string> titles;
  const test::XmlElement* g = root.find_id(layer);
  if (g == nullptr) return titles;
  for (const test::XmlElement& r : g->children) {
    for (const test::XmlElement& t : r.children) {
      if (t.name == "title") titles.push_back(t.all_text());
    }
  }
  return titles;
}

// By default the plot shows the last iteration ondrel runs and, over it,
// the model ondrel writes after that iteration; --model draws any model
// file over the spectra. Both are checked against ondrel's own files.
TEST(PlotCli, DrawsTheModelOndrelWritesAndAnyModelFile) {
  test::TempDir dir;
  test::TempDir scratch;
  const std::string s = scratch.path().string();
  const std::string sound = dir.file("modes.wav");
  test::write_sound(sound,
                    test::decaying_modes({{440.0, 0.5, 1.0}, {1250.0, 0.3, 2.5}, {2793.0, 0.2, 3.0}}, 44100.0, 44100),
                    44100);
  const std::string preset = dir.file("two.preset");
  test::write_file(preset,
                   "Analysis_Settings\nOut_Typing\nFormat_Sdif No Yes Yes\n"
                   "Spectral_Estimation\nFirst_Window_Begining 0 0 0.05\n");
  ASSERT_EQ(test::run_process(test::ondrel_binary(), {"-q", "-S", sound, "-P", preset, "-O", "IM", dir.file("out")}, s)
                .status,
            0);
  // ondrel's max file: one "index, frequency amplitude bandwidth;" line per resonance.
  std::vector<double> written;
  std::istringstream max(test::read_file(dir.file("out.1.max")));
  for (std::string line; std::getline(max, line);) written.push_back(std::stod(line.substr(line.find(", ") + 2)));
  ASSERT_FALSE(written.empty());

  const std::string svg = dir.file("default.svg");
  const test::ProcessResult r = test::run_process(plot_binary(), {"-q", "-S", sound, "-P", preset, svg}, s);
  ASSERT_EQ(r.status, 0) << r.err;
  const test::XmlDocument d = test::parse_xml(test::read_file(svg));
  ASSERT_TRUE(d.root) << d.error;
  EXPECT_NE(d.root->find_id("title")->all_text().find("iteration 1 of two.preset"), std::string::npos);
  const std::vector<std::string> merged = resonance_titles(*d.root, "merged");
  ASSERT_EQ(merged.size(), written.size());
  for (std::size_t k = 0; k < merged.size(); ++k) EXPECT_NEAR(std::stod(merged[k]), written[k], 0.005) << merged[k];
  EXPECT_EQ(d.root->find_id("model-file"), nullptr);

  // The FIL file of iteration 1 drawn over iteration 0: the same resonances
  // at the levels the file holds, 20 log10 of its linear amplitudes.
  const std::string over = dir.file("over.svg");
  const test::ProcessResult m = test::run_process(
      plot_binary(), {"-q", "-S", sound, "-P", preset, "--iteration", "0", "-M", dir.file("out.1.FIL.sdif"), over}, s);
  ASSERT_EQ(m.status, 0) << m.err;
  const test::XmlDocument o = test::parse_xml(test::read_file(over));
  ASSERT_TRUE(o.root) << o.error;
  const std::vector<std::string> drawn = resonance_titles(*o.root, "model-file");
  ASSERT_EQ(drawn.size(), written.size());
  EXPECT_EQ(o.root->find_id("merged"), nullptr);  // iteration 0's model is its basic model
  std::istringstream again(test::read_file(dir.file("out.1.max")));
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    std::string line;
    std::getline(again, line);
    std::istringstream fields(line.substr(line.find(", ") + 2));
    double f = 0, a = 0;
    fields >> f >> a;
    EXPECT_NEAR(std::stod(drawn[k]), f, 0.005);
    const std::string level = drawn[k].substr(drawn[k].find("Hz, ") + 4);
    EXPECT_NEAR(std::stod(level), 20.0 * std::log10(a), 0.01) << drawn[k];
  }
  // A model file that is not one is refused as unusable, naming it.
  const test::ProcessResult bad =
      test::run_process(plot_binary(), {"-S", sound, "-P", preset, "--model", preset, dir.file("bad.svg")}, s);
  EXPECT_EQ(bad.status, 3);
  EXPECT_EQ(bad.err, "ondrel-plot: '" + preset + "' is not a model (neither SDIF nor max text)\n");
}

}  // namespace
}  // namespace ondrel
