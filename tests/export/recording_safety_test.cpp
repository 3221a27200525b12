// A recording is never written over by the programs exported beside it: a
// model exported as complete.pd, complete.scd or complete.csd next to
// complete.wav, played with the command its users run, leaves the recording
// byte for byte as it was and writes its own sound beside it
// (complete.pd.wav, ...). The SuperCollider program given a name keeps its
// score in a temporary file of its own, so a file named <output>.osc
// survives too. A missing engine fails its test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::test::TempDir;

std::string quoted(const std::string& text) {
  std::string q = "'";
  for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// command (shell text) in dir; its status.
int run_in(const TempDir& dir, const std::string& command, std::string* log = nullptr) {
  const std::string out = dir.file("command.log");
  const std::string line =
      "cd " + quoted(dir.path().string()) + " && timeout 300 " + command + " >" + quoted(out) + " 2>&1 </dev/null";
  const int raw = std::system(line.c_str());
  if (log) *log = ondrel::test::read_file(out);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string sclang() {
  // Run as root (as in CI), sclang's Qt WebEngine needs its sandbox off.
  return std::string("env ") + (geteuid() == 0 ? "QTWEBENGINE_DISABLE_SANDBOX=1 " : "") +
         "QT_QPA_PLATFORM=offscreen sclang";
}

struct Journey {
  const char* name;
  const char* program;  // the exported file, beside complete.wav
  std::string command;  // as the README runs it, in the folder
  const char* sound;    // what it writes
};

void PrintTo(const Journey& j, std::ostream* os) { *os << j.name; }

class RecordingKept : public testing::TestWithParam<Journey> {};

TEST_P(RecordingKept, ByTheProgramExportedBesideIt) {
  const Journey& j = GetParam();
  TempDir dir;
  // The recording, and a refined model that names it.
  const std::vector<float> recording = ondrel::test::decaying_modes({{440.0, 0.5, 3.0, 0.0}}, 44100.0, 22050, 1e-3);
  ondrel::test::write_sound(dir.file("complete.wav"), recording, 44100);
  const std::string before = ondrel::test::read_file(dir.file("complete.wav"));
  ondrel::test::write_file(dir.file("complete.json"),
                           "{\"format\": \"ondrel-model\", \"version\": 1, \"sound\": {\"path\": \"complete.wav\", "
                           "\"sample_rate\": 44100, \"frames\": 22050}, \"resonances\": [{\"frequency_hz\": 440, "
                           "\"amplitude\": 0.25, \"bandwidth_hz\": 3, \"phase_rad\": 0.5}]}");
  ondrel::test::write_file(dir.file("out.wav.osc"), "keep me");
  std::string log;
  ASSERT_EQ(run_in(dir, quoted(ONDREL_BINARY_DIR "/export/ondrel-export") + " -q complete.json " + j.program, &log), 0)
      << log;
  ASSERT_EQ(run_in(dir, j.command, &log), 0) << log;
  EXPECT_EQ(ondrel::test::read_file(dir.file("complete.wav")), before) << "the recording was written over";
  EXPECT_EQ(ondrel::test::read_file(dir.file("out.wav.osc")), "keep me");
  const ondrel::test::Sound played = ondrel::test::read_sound(dir.file(j.sound));
  EXPECT_EQ(played.sample_rate, 44100);
  EXPECT_EQ(played.samples.size(), 22050u);
  // Nothing else is left behind: no score, no test.wav.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{"command.log", "complete.json", "complete.wav", j.program, j.sound, "out.wav.osc"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, RecordingKept,
    testing::Values(Journey{"Pd", "complete.pd", "pd -r 44100 -noaudio -nogui -batch -open complete.pd", "complete.pd.wav"},
                    Journey{"SuperColliderWithoutAName", "complete.scd", sclang() + " complete.scd", "complete.scd.wav"},
                    Journey{"SuperColliderWithAName", "complete.scd", sclang() + " complete.scd out.wav", "out.wav"},
                    Journey{"Csound", "complete.csd", "csound --nodisplays complete.csd", "complete.csd.wav"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
