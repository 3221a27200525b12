// ondrel-preset through a process: statuses, messages, help and version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/presets/preset_test_util.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::test {
namespace {

struct Call {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the scratch folder
  // The table expects 0 for help and version, 1 for a preset with problems or an invalid option
  // value, 2 for wrong usage or an input that cannot be opened, 3 for an input that was read but
  // cannot be used, and 4 for an output that cannot be written.
  int status;
  const char* err;  // the first line of standard error; "" for none
};

class PresetCli : public ::testing::TestWithParam<Call> {};

// Each case gets its own folder with the same three inputs, so no case sees what another wrote.
// The folder name differs per run, so "@" is replaced by it in the arguments and put back in the
// message before comparing.
TEST_P(PresetCli, EndsWithItsStatusAndMessage) {
  const Call& c = GetParam();
  TempDir dir;
  const std::string scratch = dir.path().string();
  // A single 'No' switches output off, which gives check a problem to report and show a reason to
  // stop.
  write_file(dir.file("none.preset"), "Analysis_Settings Out_Typing Format_Sdif No\n");
  write_sound(dir.file("stereo.wav"), std::vector<float>(200, 0.1f), 44100, 2);
  write_sound(dir.file("mono.wav"), decaying_modes({{440.0, 0.5, 5.0}}, 44100, 44100), 44100);
  std::vector<std::string> args;
  for (std::string a : c.args) {
    // Only the first "@" of an argument is replaced, so an argument can name the folder once.
    if (a.find('@') != std::string::npos) a.replace(a.find('@'), 1, scratch);
    args.push_back(a);
  }
  const ProcessResult r = run_process(preset_binary(), args, scratch);
  EXPECT_EQ(r.status, c.status) << r.err;
  // Without a line break find gives npos and substr takes the whole text, so empty standard error
  // yields "".
  std::string first = r.err.substr(0, r.err.find('\n'));
  if (first.find(scratch) != std::string::npos) first.replace(first.find(scratch), scratch.size(), "@");
  EXPECT_EQ(first, c.err);
}

// The preset 'x' in the usage rows does not exist; the expected messages show that options are
// judged before the preset is opened. In check_problems the status is 1 with standard error empty,
// so findings must not be written there.
INSTANTIATE_TEST_SUITE_P(
    Calls, PresetCli,
    ::testing::Values(
        Call{"help", {"--help"}, 0, ""}, Call{"verb_help", {"suggest", "--help"}, 0, ""},
        Call{"version", {"--version"}, 0, ""},
        Call{"no_verb", {}, 2, "ondrel-preset: expected a verb: check, show or suggest"},
        Call{"unknown_verb", {"chek", "x"}, 2, "ondrel-preset: unknown verb 'chek' (expected check, show or suggest)"},
        Call{"check_usage", {"check"}, 2, "ondrel-preset: expected one preset"},
        Call{"check_both_targets", {"check", "x", "-S", "y", "--duration", "1"}, 2,
             "ondrel-preset: --sound and --duration exclude each other"},
        Call{"check_missing", {"check", "@/missing.preset"}, 2,
             "ondrel-preset: cannot read preset: Error opening '@/missing.preset' for reading"},
        Call{"check_bad_sound", {"check", "@/none.preset", "-S", "@/missing.wav"}, 2,
             "ondrel-preset: cannot open sound '@/missing.wav'"},
        Call{"check_problems", {"check", "@/none.preset"}, 1, ""},
        Call{"show_usage", {"show", "x", "--duration", "-1"}, 1,
             "ondrel-preset: invalid value '-1' for option --duration (seconds, more than 0 and at most 36000)"},
        Call{"show_no_output", {"show", "@/none.preset"}, 3, "ondrel-preset: preset '@/none.preset' defines no output"},
        Call{"suggest_stereo", {"suggest", "@/stereo.wav"}, 3,
             "ondrel-preset: sound '@/stereo.wav' has 2 channels; only mono sounds can be analysed"},
        Call{"suggest_unwritable", {"suggest", "@/mono.wav", "-o", "@/no/such/dir/p.preset"}, 4,
             "ondrel-preset: cannot write '@/no/such/dir/p.preset': No such file or directory"},
        Call{"suggest_over_sound", {"suggest", "@/mono.wav", "-o", "@/mono.wav"}, 4,
             "ondrel-preset: cannot write '@/mono.wav': it is the sound"},
        Call{"suggest_iterations", {"suggest", "@/mono.wav", "--iterations", "9"}, 1,
             "ondrel-preset: invalid value '9' for option --iterations (an integer from 1 to 8)"}),
    [](const ::testing::TestParamInfo<Call>& info) { return std::string(info.param.name); });

TEST(PresetCliOutput, VersionNamesTheProgramAndHelpEveryVerb) {
  TempDir dir;
  const ProcessResult v = run_process(preset_binary(), {"--version"}, dir.path().string());
  // rfind with position 0 tests for a prefix, which leaves the version text after it free to
  // change.
  EXPECT_EQ(v.out.rfind("ondrel-preset (ondrel) ", 0), 0u);
  const ProcessResult h = run_process(preset_binary(), {"--help"}, dir.path().string());
  for (const char* verb : {"check", "show", "suggest"}) {
    EXPECT_NE(h.out.find(std::string("ondrel-preset ") + verb), std::string::npos);
  }
}

}  // namespace
}  // namespace ondrel::test
