// ondrel-preset check on a table of broken presets: each mistake is named at
// its line and column, with what the reader did with the word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presets/check.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::presets {
namespace {

// Clean: one iteration, every section, no value the reader changes.
const std::vector<std::string> base_lines = {
    "Analysis_Settings",                 // 1
    "Out_Typing",                        // 2
    "Format_Sdif No Yes",                // 3
    "Spectral_Estimation",               // 4
    "First_Window_Begining 0",           // 5
    "Second_Window_Begining 0",          // 6
    "Window_Duration 0.1",               // 7
    "Window_Type BH-92dB",               // 8
    "FFT_Duration 0",                    // 9
    "Pics_Extraction",                   // 10
    "Min_Amplitude_1st_Window -80",      // 11
    "Min_Amplitude_2nd_Window -96",      // 12
    "Peaks_Matching",                    // 13
    "Matching_Mode Closest",             // 14
    "Merged_Analysis",                   // 15
    "Resonances_Matching Closest _",     // 16
    "Analysis",                          // 17
    "Step_End 0",                        // 18
    "Synthesis",                         // 19
};

std::string preset_with(int line, const std::string& replacement) {
  std::string text;
  for (std::size_t i = 0; i < base_lines.size(); ++i) {
    text += (static_cast<int>(i) + 1 == line ? replacement : base_lines[i]) + "\n";
  }
  return text;
}

struct Expected {
  std::uint64_t line, column;
  Severity severity;
  // Matched as a substring, so a row can pin just the telling part of a message and leave the rest
  // free to change.
  std::string words;  // a part of the text
};

struct Case {
  const char* name;
  // A std::string and not a C string, because one row holds zero bytes that would end a C string
  // early.
  std::string bytes;
  std::vector<Expected> expected;  // every warning and error, in order
};

// Goes through a real file, since the reader takes a path. The size handed to check_preset is that
// of the bytes written, 0 for the empty preset. With the default target there is no sound to check
// the windows against.
std::vector<Diagnostic> check_bytes(const std::string& bytes, const CheckTarget& target = {}) {
  test::TempDir dir;
  const std::string path = dir.file("p.preset");
  test::write_file(path, bytes);
  return check_preset(read_preset_words(path), bytes.size(), target);
}

// Drops notes and keeps the order of the rest, so a row need not list notes and its entries can be
// compared by index.
std::vector<Diagnostic> problems(const std::vector<Diagnostic>& all) {
  std::vector<Diagnostic> p;
  for (const Diagnostic& d : all) {
    if (d.severity != Severity::note) p.push_back(d);
  }
  return p;
}

class BrokenPreset : public ::testing::TestWithParam<Case> {};

TEST_P(BrokenPreset, IsReportedAtItsPlace) {
  const Case& c = GetParam();
  const std::vector<Diagnostic> found = problems(check_bytes(c.bytes));
  // Built before the first check so that a failure of any kind prints the full list of what was
  // found.
  std::string listing;
  for (const Diagnostic& d : found) listing += diagnostic_line("p", d) + "\n";
  // Must be fatal: the loop below indexes c.expected by the position in found and would run past
  // its end if more problems were found than expected.
  ASSERT_EQ(found.size(), c.expected.size()) << listing;
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].place.line, c.expected[i].line) << listing;
    EXPECT_EQ(found[i].place.column, c.expected[i].column) << listing;
    EXPECT_EQ(found[i].severity, c.expected[i].severity) << listing;
    EXPECT_NE(found[i].text.find(c.expected[i].words), std::string::npos) << listing;
  }
}

const Severity W = Severity::warning;
const Severity E = Severity::error;

// Columns are counted from 1 in the line: 'Window_Duration' has 15 characters, so its first value
// stands at 17. Values count from 0: in 'Format_Sdif No Yes' they are 0 and 1, so a misspelt
// section name right after them is read as value 2. The 10 words that follow it are the five keys
// of that section with one value each. Problems of the whole preset are placed at 1:1 and so come
// first. In the binary row the explicit length keeps the embedded zeros, and the split literal
// stops the hex escape from taking in the E.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenPreset,
    ::testing::Values(
        Case{"clean", preset_with(0, ""), {}},
        Case{"misspelt_key", preset_with(7, "Window_Durration 0.2"),
             {{7, 1, W, "unknown key 'Window_Durration' in section 'Spectral_Estimation'; did you mean 'Window_Duration'?"}}},
        Case{"misspelt_section", preset_with(4, "Spectral_Estimaton"),
             {{1, 1, W, "no section 'Spectral_Estimation': its keys keep their defaults"},
              {4, 1, W,
               "unknown section 'Spectral_Estimaton'; did you mean 'Spectral_Estimation'?; it is read as value 2 of "
               "'Format_Sdif', and so are the 10 words after it"}}},
        Case{"letter_o_for_zero", preset_with(11, "Min_Amplitude_1st_Window -9O"),
             {{11, 26, W, "'-9O' read as -9 dB"}}},
        Case{"unit_after_number", preset_with(7, "Window_Duration 100ms"), {{7, 17, W, "'100ms' read as 100 s"}}},
        Case{"exponent", preset_with(7, "Window_Duration 1e-1"),
             {{7, 17, W, "'1e-1' read as 11 s (the reader takes no exponent: write 0.1)"}}},
        Case{"clamped", preset_with(7, "Window_Duration 150"),
             {{7, 17, W, "'Window_Duration' 150 s is clamped to 100 s (it takes 0 to 100 s)"}}},
        Case{"floor_below_level_floor", preset_with(11, "Min_Amplitude_1st_Window -120"),
             {{11, 26, W, "-120 dB is below the -100 dB where spectrum levels stop"}}},
        Case{"value_beyond_last_iteration", preset_with(7, "Window_Duration 0.1 0.1 0.2"),
             {{7, 25, W, "value 2 of 'Window_Duration' is for iteration 1, but the preset defines 1 iteration"}}},
        Case{"missing_section", preset_with(13, "") , {{1, 1, W, "no section 'Peaks_Matching'"},
                                                        {14, 1, W, "key 'Matching_Mode' belongs to section 'Peaks_Matching'"}}},
        Case{"no_out_typing", preset_with(2, ""),
             {{1, 1, E, "no section 'Out_Typing'"},
              {3, 1, W, "'Format_Sdif' belongs to section 'Out_Typing': it is not a key here; it is dropped (no key "
                        "before it), and so are the 2 words after it"}}},
        Case{"key_in_wrong_section", preset_with(11, "Window_Type BH-92dB\nMin_Amplitude_1st_Window -80"),
             {{11, 1, W,
               "'Window_Type' belongs to section 'Spectral_Estimation', not to 'Pics_Extraction': it is not a key "
               "here; it is read as value 1 of 'FFT_Duration', and so is the word after it"}}},
        Case{"unknown_word_value", preset_with(8, "Window_Type blackman"),
             {{8, 13, W, "'blackman' is not a value of 'Window_Type'"}}},
        Case{"output_switch_lower_case", preset_with(3, "Format_Sdif No yes"),
             {{1, 1, E, "defines no output"}, {3, 16, W, "counts as no output; did you mean 'Yes'?"}}},
        Case{"step_end_beyond", preset_with(18, "Step_End 3"), {{18, 10, E, "Step_End asks for 4 iterations"}}},
        Case{"merge_value_for_iteration_0", preset_with(16, "Resonances_Matching Closest First"),
             {{16, 29, W, "iteration 0 merges nothing"}}},
        Case{"unclosed_comment", preset_with(18, "Step_End 0 /* the end"), {{18, 12, W, "comment not closed"}}},
        Case{"empty_file", "", {{1, 1, E, "the preset is empty"}}},
        Case{"only_comments", "/* nothing */\n", {{1, 1, E, "holds no word"}}},
        Case{"binary_junk", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\x03\0>\0\x01", 16) + "\xff\xfe",
             {{1, 1, E, "binary data (a byte 0x7f)"}, {1, 1, E, "no 'Analysis_Settings' part"}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The base preset puts both windows at 0 with a length of 0.1 s, so the second is moved behind the
// first, to 0.1 to 0.2 s. Which word gets the blame depends on whether that window starts inside
// the sound or after its end.
TEST(CheckAgainstSound, WindowsPastTheEndAreNamedAtTheirWords) {
  CheckTarget target;
  target.sound = SoundShape{0.14f, 44100.0f};
  const std::vector<Diagnostic> found = problems(check_bytes(preset_with(0, ""), target));
  // Fatal, because found[0] is read next. The first window ends at 0.1 s, within the 0.14 s, so
  // only the second is reported.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].place.line, 7u);  // the window's length makes it end too late
  EXPECT_NE(found[0].text.find("the second window of iteration 0 (0.1 to 0.2 s) ends past the end of the sound (0.14 s)"),
            std::string::npos);

  target.sound = SoundShape{0.05f, 44100.0f};
  const std::vector<Diagnostic> late = problems(check_bytes(preset_with(0, ""), target));
  ASSERT_EQ(late.size(), 2u);
  EXPECT_EQ(late[0].place.line, 6u);
  EXPECT_NE(late[0].text.find("the second window of iteration 0 (0.1 to 0.2 s) starts past the end"), std::string::npos);
}

TEST(CheckAgainstSound, AWindowInLeadingSilenceFindsNoPeak) {
  test::TempDir dir;
  const double rate = 44100.0;
  // 0.3 s of zeros, about 13230 samples, outlast the second window, which ends at 0.2 s. Shorter
  // silence would let the ring reach into it.
  std::vector<float> x(static_cast<std::size_t>(0.3 * rate), 0.0f);
  const std::vector<float> ring = test::decaying_modes({{440.0, 0.5, 2.0}}, rate, static_cast<std::int64_t>(rate));
  x.insert(x.end(), ring.begin(), ring.end());
  const std::string sound = dir.file("late.wav");
  test::write_sound(sound, x, static_cast<int>(rate));
  // Opened only after the sound is written. The target keeps just a pointer to it, so the reader
  // has to live until the check is done; being declared after dir, it is also destroyed before it.
  readsnd::FileObj reader(sound.c_str());
  CheckTarget target;
  // Taken from the sample count, silence included, so the duration given to the check agrees with
  // the file.
  target.sound = SoundShape{static_cast<float>(x.size()) / 44100.0f, 44100.0f};
  target.reader = &reader;
  const std::vector<Diagnostic> found = problems(check_bytes(preset_with(0, ""), target));
  ASSERT_EQ(found.size(), 2u);  // both windows (0 to 0.1 s, 0.1 to 0.2 s) lie before the onset
  EXPECT_NE(found[0].text.find("the first window of iteration 0 (0 to 0.1 s) lies in silence"), std::string::npos);
  EXPECT_NE(found[1].text.find("the second window of iteration 0 (0.1 to 0.2 s) lies in silence"), std::string::npos);
}

TEST(CheckCorpus, CorpusPresetsGiveOneWarningPerFloorBelowTheLevelFloor) {
  const std::string corpus = test::corpus_dir();
  // An absent corpus fails the test instead of skipping it.
  ASSERT_FALSE(corpus.empty());
  const auto warnings = [](const std::string& path) {
    const PresetReading r = read_preset_words(path);
    // The byte count is given as 1 and not measured, so these expectations must not depend on the
    // size of the file. The empty target leaves out the checks against a sound.
    return problems(check_preset(r, 1, {}));
  };
  EXPECT_TRUE(warnings(corpus + "/presets/p1_default_1iter.preset").empty());
  const std::vector<Diagnostic> p3 = warnings(corpus + "/presets/p3_three_iter_doubling.preset");
  ASSERT_EQ(p3.size(), 1u);
  // -110 dB in the second window of iteration 2, whose merge checks widths.
  EXPECT_NE(p3[0].text.find("'Min_Amplitude_2nd_Window' -110 dB is below"), std::string::npos);
  EXPECT_NE(p3[0].text.find("only the width check of iteration 2 uses it"), std::string::npos);
  // This preset belongs to the source tree and not to the corpus. An edit to its amplitude floors
  // can change the count expected here.
  const std::vector<Diagnostic> bell = warnings(std::string(ONDREL_SOURCE_DIR) + "/examples/bell.preset");
  EXPECT_EQ(bell.size(), 1u);
}

}  // namespace
}  // namespace ondrel::presets
