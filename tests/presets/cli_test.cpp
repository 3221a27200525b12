// ondrel-preset through a process: statuses, messages, help and version.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/presets/preset_test_util.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::test {
namespace {

// Runs ondrel-preset as a child process and judges it by its exit status, its error text and, in
// the later tests, its standard output. The table-driven test gives each Call a fresh scratch
// folder holding the same small presets and sounds, puts that folder's path in place of "@" before
// the run and turns it back into "@" in the message afterwards. The remaining tests compare
// outputs: a channel picked from a stereo sound against the same samples in a mono file, and the
// version and help texts against the words they must contain.
struct Call {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the scratch folder
  int status;
  const char* err;  // the first line of standard error; "" for none
};

// Holds no state of its own: the files are made in the test body, so no case depends on what
// another left behind.
class PresetCli : public ::testing::TestWithParam<Call> {};

TEST_P(PresetCli, EndsWithItsStatusAndMessage) {
  const Call& c = GetParam();
  TempDir dir;
  const std::string scratch = dir.path().string();
  // With its one output switched off, this preset gives check a problem to report (status 1) and
  // show nothing to describe (status 3). one.preset differs only in the Yes.
  write_file(dir.file("none.preset"), "Analysis_Settings Out_Typing Format_Sdif No\n");
  write_file(dir.file("one.preset"), "Analysis_Settings Out_Typing Format_Sdif Yes\n");
  // The 200 values are interleaved over 2 channels, about 2.3 ms of sound, while mono.wav below
  // lasts a full second.
  write_sound(dir.file("stereo.wav"), std::vector<float>(200, 0.1f), 44100, 2);
  write_sound(dir.file("mono.wav"), decaying_modes({{440.0, 0.5, 5.0}}, 44100, 44100), 44100);
  std::vector<std::string> args;
  // The loop copies each argument because it edits it, and the Call itself is const.
  for (std::string a : c.args) {
    // Only the first "@" of an argument is replaced, so a row may use it once in each argument:
    // "@/none.preset" becomes the scratch path followed by "/none.preset".
    if (a.find('@') != std::string::npos) a.replace(a.find('@'), 1, scratch);
    args.push_back(a);
  }
  const ProcessResult r = run_process(preset_binary(), args, scratch);
  EXPECT_EQ(r.status, c.status) << r.err;
  // Without a newline find gives npos and substr keeps the whole text, so an empty error stream
  // yields "", which is what the successful rows expect.
  std::string first = r.err.substr(0, r.err.find('\n'));
  // The scratch path is known only at run time, so it is folded back to "@" to let the rows spell
  // out whole messages. Again only the first occurrence is replaced.
  if (first.find(scratch) != std::string::npos) first.replace(first.find(scratch), scratch.size(), "@");
  EXPECT_EQ(first, c.err);
}

// Statuses depend on the verb: the stereo sound without a channel is 3 from show and suggest but 2
// from check, which keeps 1 for problems found in the preset. Some rows also fix the order of the
// checks: show_usage names a preset that does not exist and still expects the complaint about
// --duration. The names become test names, so they must be unique and use only letters, digits and
// underscores.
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
             "ondrel-preset: cannot read preset '@/missing.preset': No such file or directory"},
        Call{"check_bad_sound", {"check", "@/none.preset", "-S", "@/missing.wav"}, 2,
             "ondrel-preset: cannot open sound '@/missing.wav': No such file or directory"},
        Call{"check_problems", {"check", "@/none.preset"}, 1, ""},
        Call{"show_usage", {"show", "x", "--duration", "-1"}, 1,
             "ondrel-preset: invalid value '-1' for option --duration (seconds, more than 0 and at most 36000)"},
        Call{"show_no_output", {"show", "@/none.preset"}, 3, "ondrel-preset: preset '@/none.preset' defines no output"},
        Call{"suggest_stereo", {"suggest", "@/stereo.wav"}, 3,
             "ondrel-preset: sound '@/stereo.wav' has 2 channels; choose one with --channel N (1 to 2) or "
             "--channel mix"},
        Call{"suggest_channel_beyond", {"suggest", "@/stereo.wav", "--channel", "3"}, 1,
             "ondrel-preset: sound '@/stereo.wav' has 2 channels; there is no channel 3 (--channel 1 to 2, or mix)"},
        Call{"suggest_channel_bad", {"suggest", "@/stereo.wav", "--channel", "left"}, 1,
             "ondrel-preset: invalid value 'left' for option --channel (a channel number from 1, or mix)"},
        Call{"suggest_missing", {"suggest", "@/missing.wav"}, 2, "ondrel-preset: cannot open sound '@/missing.wav': No such file or directory"},
        Call{"show_missing_sound", {"show", "@/one.preset", "-S", "@/missing.wav"}, 2,
             "ondrel-preset: cannot open sound '@/missing.wav': No such file or directory"},
        Call{"show_stereo_sound", {"show", "@/one.preset", "-S", "@/stereo.wav"}, 3,
             "ondrel-preset: sound '@/stereo.wav' has 2 channels; choose one with --channel N (1 to 2) or "
             "--channel mix"},
        Call{"show_channel_beyond", {"show", "@/one.preset", "-S", "@/mono.wav", "--channel", "2"}, 1,
             "ondrel-preset: sound '@/mono.wav' has 1 channel; there is no channel 2 (--channel 1, or mix)"},
        Call{"show_channel_without_sound", {"show", "@/one.preset", "--channel", "1"}, 1,
             "ondrel-preset: --channel goes with --sound"},
        Call{"show_mono_channel_mix", {"show", "@/one.preset", "-S", "@/mono.wav", "--channel", "mix"}, 0, ""},
        Call{"check_stereo_sound", {"check", "@/one.preset", "-S", "@/stereo.wav"}, 2,
             "ondrel-preset: sound '@/stereo.wav' has 2 channels; choose one with --channel N (1 to 2) or "
             "--channel mix"},
        Call{"check_channel_beyond", {"check", "@/one.preset", "-S", "@/stereo.wav", "--channel", "3"}, 2,
             "ondrel-preset: sound '@/stereo.wav' has 2 channels; there is no channel 3 (--channel 1 to 2, or mix)"},
        // Checked against channel 2: its 200 frames leave every window past the end.
        Call{"check_stereo_channel", {"check", "@/one.preset", "-S", "@/stereo.wav", "--channel", "2"}, 1, ""},
        Call{"suggest_unwritable", {"suggest", "@/mono.wav", "-o", "@/no/such/dir/p.preset"}, 4,
             "ondrel-preset: cannot write '@/no/such/dir/p.preset': No such file or directory"},
        Call{"suggest_over_sound", {"suggest", "@/mono.wav", "-o", "@/mono.wav"}, 4,
             "ondrel-preset: cannot write '@/mono.wav': it is the sound"},
        Call{"suggest_iterations", {"suggest", "@/mono.wav", "--iterations", "9"}, 1,
             "ondrel-preset: invalid value '9' for option --iterations (an integer from 1 to 8)"}),
    [](const ::testing::TestParamInfo<Call>& info) { return std::string(info.param.name); });

// suggest and show read one channel of a stereo sound (or the mean) as the
// mono sound of it: the same preset and the same table, the channel named.
TEST(PresetCliOutput, AChannelOfASoundAsItsMonoSound) {
  TempDir dir;
  const std::string scratch = dir.path().string();
  const std::vector<float> bell = decaying_modes({{440.0, 0.5, 2.0}, {1370.0, 0.3, 3.0}}, 44100, 88200);
  // Unlike the bell in pitch, decay and noise, so reading the wrong channel would show in the
  // output. Both channels have 88200 frames, 2 s.
  const std::vector<float> other = decaying_modes({{5000.0, 0.2, 40.0}}, 44100, 88200, 1e-3, 4);
  // Two folders let both sounds be called s.wav. The suggested preset names its sound by file
  // name, so the texts can differ only in the channel note.
  std::filesystem::create_directory(dir.file("mono"));
  std::filesystem::create_directory(dir.file("stereo"));
  const std::string stereo = dir.file("stereo/s.wav");
  // The bell comes second, which makes it channel 2 in the cases below.
  write_sound(stereo, interleaved({other, bell}), 44100, 2);
  const std::string mono = dir.file("mono/s.wav");
  const std::string bundled = std::string(ONDREL_SOURCE_DIR) + "/examples/bell.preset";
  const struct {
    const char* channel;
    std::vector<float> samples;
    std::string note;
  } cases[] = {{"2", bell, ", channel 2"}, {"mix", channel_mean({other, bell}), ", mix of 2 channels"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    // Each case overwrites the mono file, so this must come before the runs that read it.
    write_sound(mono, c.samples, 44100);
    const ProcessResult picked = run_process(preset_binary(), {"suggest", stereo, "--channel", c.channel}, scratch);
    const ProcessResult alone = run_process(preset_binary(), {"suggest", mono}, scratch);
    ASSERT_EQ(picked.status, 0) << picked.err;
    ASSERT_EQ(alone.status, 0) << alone.err;
    std::string text = picked.out;
    const std::string named = "for 's.wav'" + c.note + ".";
    // This has to stop the test: with npos, the position computed for the erase would wrap round
    // to 10 and cut unrelated text.
    ASSERT_NE(text.find(named), std::string::npos) << text.substr(0, 200);
    // 11 is the length of "for 's.wav'", so the erase starts right at the note; "for 's.wav',
    // channel 2." becomes "for 's.wav'.", as in the mono run.
    text.erase(text.find(named) + 11, c.note.size());
    EXPECT_EQ(text, alone.out);

    const ProcessResult shown = run_process(preset_binary(), {"show", bundled, "-S", stereo, "--channel", c.channel}, scratch);
    const ProcessResult shown_alone = run_process(preset_binary(), {"show", bundled, "-S", mono}, scratch);
    ASSERT_EQ(shown.status, 0) << shown.err;
    const std::vector<std::string> a = lines_of(shown.out);
    const std::vector<std::string> b = lines_of(shown_alone.out);
    ASSERT_FALSE(a.empty());
    // The first line of show quotes the sound's path as given, which differs between the two runs,
    // so it is checked by itself and left out of the comparison below.
    EXPECT_NE(a[0].find("the sound '" + stereo + "'" + c.note + " ("), std::string::npos) << a[0];
    EXPECT_EQ(std::vector<std::string>(a.begin() + 1, a.end()), std::vector<std::string>(b.begin() + 1, b.end()));
  }
}

TEST(PresetCliOutput, VersionNamesTheProgramAndHelpEveryVerb) {
  TempDir dir;
  const ProcessResult v = run_process(preset_binary(), {"--version"}, dir.path().string());
  // rfind from position 0 can match only at the very start, so this is a prefix test that leaves
  // the version after it open.
  EXPECT_EQ(v.out.rfind("ondrel-preset (ondrel) ", 0), 0u);
  const ProcessResult h = run_process(preset_binary(), {"--help"}, dir.path().string());
  for (const char* verb : {"check", "show", "suggest"}) {
    // Looks for the program name and verb together, so a verb merely mentioned in the prose of the
    // help does not count.
    EXPECT_NE(h.out.find(std::string("ondrel-preset ") + verb), std::string::npos);
  }
}

}  // namespace
}  // namespace ondrel::test
