/*
 * Feeds preset texts and files to the reader and checks the records and the default iteration
 * count that come out. For each table row, BuildsTheRecords reads the text, runs the shared
 * validity check, compares the number of analysis records and then calls the row's own check, if
 * it has one. Apart from one on the defaults, the tests after the table call read_preset on real
 * paths. The expectations rest on one layout: a key has nine slots, iteration i reads slot i, slot
 * 0 stands in for an empty slot, and a built-in default comes last.
 */
#include "preset/preset_reader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "tests/preset/read_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::test {
namespace {

using namespace std::string_literals;

// Output switches that define one and three iterations.
const std::string one = "Analysis_Settings Out_Typing Format_Sdif No Yes\n";
// Values fill the slots of a key from 0, so No is slot 0 and the Yes words are slots 1 to 3. With
// Yes in slot 0 the unwritten slots up to 8 would count as Yes too and define eight iterations.
const std::string three = "Analysis_Settings Out_Typing Format_Sdif No Yes Yes Yes\n";

// The text is a std::string because some rows hold NUL bytes that belong to the preset. An empty
// check means that the count says enough.
struct ReaderCase {
  const char* name;
  std::string text;
  std::size_t iterations;  // N
  std::function<void(const PresetRead&)> check;
};

class Reader : public testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, BuildsTheRecords) {
  const ReaderCase& c = GetParam();
  const PresetRead read = read_text(c.text);
  expect_valid_reading(read);
  // A wrong count must leave the test here, because the row's check goes on to pick records by
  // position.
  ASSERT_EQ(read.analysis.size(), c.iterations);
  if (c.check) c.check(read);
}

std::vector<float> wsizes(const PresetRead& read) {
  std::vector<float> v;
  for (const AnalysisSettings& a : read.analysis) v.push_back(a.wsize);
  return v;
}

// The rows use the strings one and three, which must stay defined above: objects at namespace
// scope in one source file are initialised in order of definition. In the checks, analysis and
// relative index i reads slot i + 1, while merge index i reads slot i + 2, as N iterations have N
// - 1 merge records.
const ReaderCase reader_cases[] = {
    // Parts and sections.
    {"tokens_before_the_settings_are_skipped",
     "Spectral_Estimation Window_Duration 5 Out_Typing Format_Sdif Yes Step_End 4\n" + one, 1,
     [](const PresetRead& r) {
       EXPECT_EQ(at(r.analysis, 0).wsize, 0.1f);
       EXPECT_EQ(r.default_iterations, 0);
     }},
    {"keys_before_a_section_are_values_of_nothing",
     "Analysis_Settings Format_Sdif Yes Out_Typing Format_Sdif No Yes", 1, {}},
    {"key_outside_its_section_is_a_value",
     one + "Spectral_Estimation Window_Duration 0.5 Pics_Extraction Window_Type Blackman", 1,
     [](const PresetRead& r) {
       // Window_Type lands in slot 1 of Window_Duration (a number of 0),
       // Blackman in slot 2.
       EXPECT_EQ(at(r.analysis, 0).wsize, 0.0f);
       EXPECT_EQ(at(r.analysis, 0).window_type, window_bh_92);
     }},
    {"values_after_a_section_word_go_to_the_previous_key",
     one + "Spectral_Estimation Window_Duration 0.5 Pics_Extraction 0.7 Pics_Width 3", 1,
     [](const PresetRead& r) {
       // Pics_Extraction changes the section but leaves Window_Duration as the current key. 0.5 is
       // in slot 0, so 0.7 lands in slot 1, which iteration 1 reads.
       EXPECT_EQ(at(r.analysis, 0).wsize, 0.7f);
       EXPECT_EQ(at(r.analysis, 0).peak_width, 3);
     }},
    {"part_words_keep_the_current_key",
     one + "Spectral_Estimation Window_Duration 0.5 Analysis Step_End 0 Analysis_Settings 0.7", 1,
     [](const PresetRead& r) {
       // Neither the part words nor Step_End and its value take up a slot, so 0.7 still follows
       // 0.5 into slot 1.
       EXPECT_EQ(at(r.analysis, 0).wsize, 0.7f);
       // The count is the step plus one, so Step_End 0 gives 1, which differs from the 0 of a
       // preset without a usable Step_End.
       EXPECT_EQ(r.default_iterations, 1);
     }},
    {"synthesis_part_is_skipped",
     one + "Synthesis Spectral_Estimation Window_Duration 0.9 Step_End 3", 1,
     [](const PresetRead& r) {
       EXPECT_EQ(at(r.analysis, 0).wsize, 0.1f);
       EXPECT_EQ(r.default_iterations, 0);
     }},
    {"thresholds_are_told_apart_by_section",
     three + "Peaks_Matching Matching_Threshold 3 Coefficient_Threshold 4 "
             "Merged_Analysis Matching_Threshold 5 Coefficient_Threshold 0.01",
     3,
     [](const PresetRead& r) {
       // The same two keys fill peak fields under Peaks_Matching and res fields under
       // Merged_Analysis. All four values sit in slot 0, so the last iteration gets them through
       // the fallback.
       EXPECT_EQ(at(r.analysis, 2).peak_threshold, 3.0f);
       EXPECT_EQ(at(r.relative, 2).peak_coef, 4.0f);
       EXPECT_EQ(at(r.relative, 2).res_coef, 0.1f);  // clamped
       EXPECT_EQ(at(r.merge, 1).res_threshold, 5.0f);
     }},
    {"vertical_tab_does_not_split_tokens",
     one + "Spectral_Estimation Window_Duration 0.3 Window_Type\vBlackman", 1,
     [](const PresetRead& r) {
       // The vertical tab holds Window_Type and Blackman together as one token, which is no key
       // and so becomes the second duration. It has no digits and reads as 0.
       EXPECT_EQ(at(r.analysis, 0).wsize, 0.0f);
       EXPECT_EQ(at(r.analysis, 0).window_type, window_bh_92);
     }},
    {"carriage_returns_separate_tokens",
     "Analysis_Settings\r\nOut_Typing\r\nFormat_Max\tNo\rYes\r\nSpectral_Estimation\r\n"
     "Window_Type\r\nBlackman\r\n",
     1, [](const PresetRead& r) { EXPECT_EQ(at(r.analysis, 0).window_type, window_blackman); }},
    {"nul_and_high_bytes_are_ordinary",
     "Analysis_Settings Out_Typing Format_Sdif No Yes\0 Yes \xffYes Yes\n"
     "Spectral_Estimation Window_Duration 0\0.5\x80"s,
     4, [](const PresetRead& r) { EXPECT_EQ(at(r.analysis, 0).wsize, 0.5f); }},

    // Iteration count.
    {"yes_in_slot_0_defines_eight", "Analysis_Settings Out_Typing Format_Sdif Yes", 8,
     [](const PresetRead& r) { EXPECT_EQ(r.merge.size(), 7u); }},
    {"no_yes_yes_defines_two", "Analysis_Settings Out_Typing Format_Sdif No Yes Yes", 2, {}},
    {"yes_then_eight_no_defines_none",
     "Analysis_Settings Out_Typing Format_Sdif Yes No No No No No No No No", 0, {}},
    {"emptied_slots_take_slot_0", "Analysis_Settings Out_Typing Format_Sdif _ _ Yes", 2, {}},
    {"largest_yes_of_the_three_keys",
     "Analysis_Settings Out_Typing Format_Sdif No Yes Format_AscII No No No No Yes "
     "Format_Max No _ Yes",
     4, {}},
    {"yes_is_case_sensitive", "Analysis_Settings Out_Typing Format_Sdif yes YES", 0, {}},
    {"nothing_at_all", "", 0, [](const PresetRead& r) { EXPECT_EQ(r.default_iterations, 0); }},

    // Quoted tokens and comments.
    {"quoted_values", "Analysis_Settings Out_Typing Format_Sdif \"No\" \"Yes\"", 1, {}},
    {"quoted_space_empties_a_slot",
     "Analysis_Settings Out_Typing Format_Sdif Yes \" \" No No No No No No No", 1, {}},
    {"quoted_text_with_spaces_can_form_a_keyword",
     "\"Analysis Settings\" Out_Typing Format_Sdif No Yes", 1, {}},
    {"empty_quoted_token_ends_the_reading",
     one + "Spectral_Estimation Window_Duration 0.5 \"\" 0.7 Analysis Step_End 3", 1,
     [](const PresetRead& r) {
       // An empty quoted token looks like the end of the input, so 0.7 never reaches slot 1 and
       // iteration 1 falls back to the 0.5 in slot 0.
       EXPECT_EQ(at(r.analysis, 0).wsize, 0.5f);
       EXPECT_EQ(r.default_iterations, 0);
     }},
    {"comments_are_not_values",
     one + "Spectral_Estimation Window_Duration /* 0.7 */ 0.5 // 0.9 0.8\n 0.3", 1,
     [](const PresetRead& r) { EXPECT_EQ(at(r.analysis, 0).wsize, 0.3f); }},
    {"comments_in_a_row_are_skipped",
     one + "Spectral_Estimation Window_Duration 0.5 /* a */ /* 0.7 */ // 0.9\n// 0.8\n", 1,
     [](const PresetRead& r) { EXPECT_EQ(at(r.analysis, 0).wsize, 0.5f); }},
    {"comment_marks_inside_a_token_are_characters",
     one + "Spectral_Estimation Window_Duration 0.5 0.5/*7*/", 1,
     [](const PresetRead& r) { EXPECT_EQ(at(r.analysis, 0).wsize, 0.57f); }},
    {"unterminated_comment_ends_the_reading",
     one + "Spectral_Estimation Window_Duration 0.5 /* 0.7 Analysis Step_End 3", 1,
     [](const PresetRead& r) {
       EXPECT_EQ(at(r.analysis, 0).wsize, 0.5f);
       EXPECT_EQ(r.default_iterations, 0);
     }},

    // Slots.
    {"tenth_value_is_dropped",
     "Analysis_Settings Out_Typing Format_Sdif Yes Spectral_Estimation Window_Duration "
     "1 2 3 4 5 6 7 8 9 10",
     8,
     [](const PresetRead& r) {
       // The nine slots take 1 to 9. Iterations 1 to 8 read slots 1 to 8, so the 1 in slot 0 does
       // not show up.
       EXPECT_EQ(wsizes(r), (std::vector<float>{2, 3, 4, 5, 6, 7, 8, 9}));
     }},
    {"repeated_key_overwrites_from_slot_0",
     three + "Spectral_Estimation Window_Duration 1 2 3 Window_Type Blackman Window_Duration 5",
     3, [](const PresetRead& r) { EXPECT_EQ(wsizes(r), (std::vector<float>{2, 3, 5})); }},
    {"underscore_empties_a_slot_of_a_repeated_key",
     three + "Spectral_Estimation Window_Duration 1 2 3 Window_Duration 5 _", 3,
     [](const PresetRead& r) { EXPECT_EQ(wsizes(r), (std::vector<float>{5, 3, 5})); }},
    {"empty_slots_take_slot_0_then_the_default",
     three + "Spectral_Estimation Window_Duration _ 0.2 Window_Type Blackman _ ExactBkm", 3,
     [](const PresetRead& r) {
       // Only slot 1 holds a number. Slots 2 and 3 are empty and so is slot 0, which leaves the
       // default of 0.1.
       EXPECT_EQ(wsizes(r), (std::vector<float>{0.2f, 0.1f, 0.1f}));
       // Here slot 0 is filled, so the empty slot 1 and the unwritten slot 3 both take Blackman
       // from it.
       EXPECT_EQ(at(r.analysis, 0).window_type, window_blackman);
       EXPECT_EQ(at(r.analysis, 1).window_type, window_exact_blackman);
       EXPECT_EQ(at(r.analysis, 2).window_type, window_blackman);
     }},

    // Values.
    {"window_duration_numbers",
     "Analysis_Settings Out_Typing Format_Sdif No Yes Yes Yes Yes Spectral_Estimation "
     "Window_Duration _ 0,25 150 abc 1e-3",
     4,
     [](const PresetRead& r) {
       // From slot 1 on: the comma counts as a point, 150 is clamped to 100, abc has no digits and
       // gives 0, and 1e-3 loses its letter and its minus and reads as 13. Junk is a value, not an
       // empty slot.
       EXPECT_EQ(wsizes(r), (std::vector<float>{0.25f, 100.0f, 0.0f, 13.0f}));
     }},
    {"floor_is_clamped_into_its_range",
     one + "Pics_Extraction Min_Amplitude_1st_Window 60 Min_Amplitude_2nd_Window -300", 1,
     [](const PresetRead& r) {
       EXPECT_EQ(at(r.analysis, 0).left_dB_floor, 0.0f);
       EXPECT_EQ(at(r.analysis, 0).right_dB_floor, -200.0f);
     }},
    {"every_number_key_reaches_its_field",
     one + "Spectral_Estimation First_Window_Begining 0.5 Second_Window_Begining 1.5 "
           "FFT_Duration 9 Pics_Extraction Pics_Amplitude 3.5 Peaks_Matching Matching_Threshold "
           "70000",
     1,
     [](const PresetRead& r) {
       // Each key gets a different value, so one stored in the wrong field would show. Two values
       // also meet an upper bound: 9 becomes 8 and 70000 becomes 65535.
       const AnalysisSettings& a = at(r.analysis, 0);
       EXPECT_EQ(a.t1, 0.5f);
       EXPECT_EQ(a.t2, 1.5f);
       EXPECT_EQ(a.fftsize, 8.0f);
       EXPECT_EQ(a.peak_height, 3.5f);
       EXPECT_EQ(a.peak_threshold, 65535.0f);
     }},
    {"pics_width_integer_part_or_unchanged",
     "Analysis_Settings Out_Typing Format_Sdif No Yes Yes Yes Yes Yes Pics_Extraction "
     "Pics_Width 4 0.5 7.9 40 1 -2",
     5,
     [](const PresetRead& r) {
       std::vector<int> widths;
       for (const AnalysisSettings& a : r.analysis) widths.push_back(a.peak_width);
       // Slot 0 gives 4. A width is cut to its integer part and capped at 32, so 7.9 gives 7 and
       // 40 gives 32. If the integer part is below 1, as for 0.5 and -2, the 4 stays.
       EXPECT_EQ(widths, (std::vector<int>{4, 7, 32, 1, 4}));
     }},
    {"pics_width_below_one_keeps_the_default", one + "Pics_Extraction Pics_Width 0.5 0.9", 1,
     [](const PresetRead& r) { EXPECT_EQ(at(r.analysis, 0).peak_width, 1); }},
    {"window_words",
     "Analysis_Settings Out_Typing Format_Sdif No Yes Yes Yes Yes Yes Yes Yes "
     "Spectral_Estimation Window_Type ExactBkm Blackman blackman BH-67dB BH-61dB BH-92dB "
     "BH-74dB \"BH 74dB\"",
     7,
     [](const PresetRead& r) {
       std::vector<std::uint32_t> types;
       for (const AnalysisSettings& a : r.analysis) types.push_back(a.window_type);
       // The list starts at slot 1, where Blackman is 6. Words must match exactly: blackman and
       // the quoted text, which turns into BH_74dB, are unknown and keep the 7 of ExactBkm in slot
       // 0.
       EXPECT_EQ(types, (std::vector<std::uint32_t>{6, 7, 9, 10, 11, 12, 7}));
     }},
    {"extraction_and_matching_words",
     "Analysis_Settings Out_Typing Format_Sdif No Yes Yes Yes Yes Pics_Extraction "
     "Extract_Smallers Mean All One mean Peaks_Matching Matching_Mode First Closest First "
     "closest",
     4,
     [](const PresetRead& r) {
       std::vector<std::uint32_t> modes;
       std::vector<bool> closest;
       for (const AnalysisSettings& a : r.analysis) {
         modes.push_back(a.peak_mode);
         closest.push_back(a.peak_match_type);
       }
       // Slot 0 is Mean, which is 2. The lower-case mean in slot 3 is unknown and slot 4 is empty,
       // so both show that 2, while All gives 0 and One gives 1.
       EXPECT_EQ(modes, (std::vector<std::uint32_t>{0, 1, 2, 2}));
       EXPECT_EQ(closest, (std::vector<bool>{true, false, false, false}));
     }},
    {"percentage_in_slot_0_applies_to_every_iteration",
     three + "Spectral_Estimation First_Window_Begining_Relative 50", 3,
     [](const PresetRead& r) {
       for (const RelativeSettings& rel : r.relative) EXPECT_EQ(rel.t1_rel, 0.5f);
     }},
    {"percentages_clamped_then_times_the_float_nearest_a_hundredth",
     three + "Spectral_Estimation Second_Window_Begining_Relative 12.5 150 -3 "
             "Window_Duration_Relative 33",
     3,
     [](const PresetRead& r) {
       // The range is 0 to 100 before scaling, so 150 in slot 1 gives 1 and -3 in slot 2 gives 0.
       // Slot 3 is empty and takes 12.5 from slot 0.
       EXPECT_EQ(at(r.relative, 0).t2_rel, 1.0f);
       EXPECT_EQ(at(r.relative, 1).t2_rel, 0.0f);
       EXPECT_EQ(at(r.relative, 2).t2_rel, 12.5f * 0.01f);
       // 33 x 0.01f in float, not 33 / 100 (0.33000001).
       EXPECT_EQ(at(r.relative, 2).wsize_rel, 0.32999998f);
     }},
    {"merge_words",
     three + "Merged_Analysis Resonances_Matching First _ Closest Matching_Checking Yes _ No",
     3,
     [](const PresetRead& r) {
       EXPECT_TRUE(at(r.merge, 0).res_match_type);  // slot 2
       EXPECT_FALSE(at(r.merge, 1).res_match_type);  // slot 3 empty: slot 0
       EXPECT_FALSE(at(r.merge, 0).check_mode);
       EXPECT_TRUE(at(r.merge, 1).check_mode);
     }},
    {"merge_slot_1_is_never_used",
     three + "Merged_Analysis Matching_Threshold 0 7 Resonances_Doubling Off Max", 3,
     [](const PresetRead& r) {
       // The two records read slots 2 and 3. Both are unwritten, so slot 0 supplies 0 and Off, and
       // the 7 and the Max in slot 1 leave no trace.
       ASSERT_EQ(r.merge.size(), 2u);
       for (const MergeSettings& m : r.merge) {
         EXPECT_EQ(m.res_threshold, 0.0f);
         EXPECT_EQ(m.max_d_band, -12.0f);
       }
     }},

    // Doubling signs.
    {"doubling_defaults", three, 3,
     [](const PresetRead& r) {
       // The sign of these fields is a switch and the magnitude is the setting. A negative
       // max_d_band means that doubling is off, a negative min_d_reldeltaT that the minimum test
       // is off. By default both are off, with magnitudes of 12 and 5 percent.
       EXPECT_EQ(at(r.merge, 0).max_d_band, -12.0f);
       EXPECT_EQ(at(r.merge, 0).min_d_reldeltaT, -0.05f);
     }},
    {"doubling_max_with_a_bandwidth",
     three + "Merged_Analysis Resonances_Doubling Max Max_Bandwith_For_Doubling 20", 3,
     [](const PresetRead& r) {
       EXPECT_EQ(at(r.merge, 1).max_d_band, 20.0f);
       EXPECT_EQ(at(r.merge, 1).min_d_reldeltaT, -0.05f);
     }},
    {"doubling_min_and_max_with_a_delta",
     three + "Merged_Analysis Resonances_Doubling Min&Max Min_DeltaBandwith_For_Doubling 10", 3,
     [](const PresetRead& r) {
       EXPECT_EQ(at(r.merge, 1).max_d_band, 12.0f);
       // This percentage is scaled in double and then rounded to float, unlike the relative ones,
       // which are multiplied by 0.01f. The exact comparison needs the same arithmetic.
       EXPECT_EQ(at(r.merge, 1).min_d_reldeltaT, static_cast<float>(10.0 * 0.01));
     }},
    {"doubling_off_in_one_slot_keeps_the_magnitudes",
     three + "Merged_Analysis Resonances_Doubling Min&Max _ _ Off "
             "Min_DeltaBandwith_For_Doubling 10 Max_Bandwith_For_Doubling 30",
     3,
     [](const PresetRead& r) {
       // Slot 2 has no word and follows the Min&Max of slot 0. Off in slot 3 turns the signs of
       // the second record negative, but its magnitudes still come from slot 0.
       EXPECT_EQ(at(r.merge, 0).max_d_band, 30.0f);
       EXPECT_EQ(at(r.merge, 0).min_d_reldeltaT, static_cast<float>(10.0 * 0.01));
       EXPECT_EQ(at(r.merge, 1).max_d_band, -30.0f);
       EXPECT_EQ(at(r.merge, 1).min_d_reldeltaT, static_cast<float>(10.0 * -0.01));
     }},
    {"doubling_signs_start_from_the_slot_0_record",
     three + "Merged_Analysis Resonances_Doubling Max Max_Bandwith_For_Doubling 20 _ _ 25 "
             "Min_DeltaBandwith_For_Doubling _ _ _ 10",
     3,
     [](const PresetRead& r) {
       // Slot 3 names no doubling word: doubling stays on, the minimum test off.
       EXPECT_EQ(at(r.merge, 1).max_d_band, 25.0f);
       // The 10 comes from slot 3 but its sign from the slot 0 record, where Max alone left the
       // minimum negative.
       EXPECT_EQ(at(r.merge, 1).min_d_reldeltaT, static_cast<float>(10.0 * -0.01));
       EXPECT_EQ(at(r.merge, 0).max_d_band, 20.0f);
       EXPECT_EQ(at(r.merge, 0).min_d_reldeltaT, -0.05f);
     }},
    {"doubling_magnitudes_clamped",
     three + "Merged_Analysis Resonances_Doubling Min&Max Max_Bandwith_For_Doubling -3 _ 70000 "
             "Min_DeltaBandwith_For_Doubling 250",
     3,
     [](const PresetRead& r) {
       // -3 clamps to 0, and a bandwidth of 0 carries no sign: slots without
       // a doubling word of their own then start from doubling off.
       EXPECT_EQ(at(r.merge, 0).max_d_band, -65535.0f);
       // 250 percent is clamped to 100, a magnitude of 1. It turns negative too, because with a
       // bandwidth of 0 in slot 0 the minimum test also starts as off, despite Min&Max.
       EXPECT_EQ(at(r.merge, 0).min_d_reldeltaT, -1.0f);
       EXPECT_EQ(at(r.merge, 1).max_d_band, 0.0f);
       EXPECT_EQ(at(r.merge, 1).min_d_reldeltaT, -1.0f);
     }},
    {"doubling_magnitudes_clamped_with_their_own_word",
     three + "Merged_Analysis Resonances_Doubling Min&Max Max_Bandwith_For_Doubling 70000 "
             "Min_DeltaBandwith_For_Doubling 250",
     3,
     [](const PresetRead& r) {
       // The bandwidth in slot 0 is above 0 here, so Min&Max survives as positive signs on both
       // clamped magnitudes.
       EXPECT_EQ(at(r.merge, 0).max_d_band, 65535.0f);
       EXPECT_EQ(at(r.merge, 0).min_d_reldeltaT, 1.0f);
     }},
    {"unknown_doubling_word_changes_nothing",
     three + "Merged_Analysis Resonances_Doubling max Max_Bandwith_For_Doubling 20", 3,
     [](const PresetRead& r) { EXPECT_EQ(at(r.merge, 0).max_d_band, -20.0f); }},

    // Step_End.
    {"step_end_3", one + "Analysis Step_End 3", 1,
     [](const PresetRead& r) { EXPECT_EQ(r.default_iterations, 4); }},
    {"step_end_negative_ignored", one + "Analysis Step_End 2 Step_End -1", 1,
     [](const PresetRead& r) { EXPECT_EQ(r.default_iterations, 3); }},
    {"step_end_1_minus_2_ignored", one + "Analysis Step_End 1-2", 1,
     [](const PresetRead& r) { EXPECT_EQ(r.default_iterations, 0); }},
    {"step_end_without_digits_ignored", one + "Analysis Step_End x", 1,
     [](const PresetRead& r) { EXPECT_EQ(r.default_iterations, 0); }},
    {"step_end_takes_a_part_word_as_its_value",
     one + "Analysis Step_End Synthesis Step_End 5", 1,
     [](const PresetRead& r) { EXPECT_EQ(r.default_iterations, 6); }},
    {"step_end_takes_an_empty_quoted_token_as_its_value",
     one + "Analysis Step_End \"\" Step_End 5", 1,
     [](const PresetRead& r) { EXPECT_EQ(r.default_iterations, 6); }},
    {"step_end_outside_the_analysis_part_is_a_value",
     "Analysis_Settings Out_Typing Format_Sdif No Step_End 7 Yes", 3,
     [](const PresetRead& r) { EXPECT_EQ(r.default_iterations, 0); }},
    {"step_end_too_large_stays_the_largest_int32", one + "Analysis Step_End 99999999999", 1,
     [](const PresetRead& r) {
       // The step saturates at the largest int32, where adding one would overflow, so the count
       // stays at that value.
       EXPECT_EQ(r.default_iterations, std::numeric_limits<std::int32_t>::max());
     }},
    {"step_end_given_without_output", "Analysis Step_End 2", 0,
     [](const PresetRead& r) { EXPECT_EQ(r.default_iterations, 3); }},
};

// Each row runs as its own test, such as ReadPreset/Reader.BuildsTheRecords/step_end_3. GoogleTest
// needs the names to be unique and to hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ReadPreset, Reader, testing::ValuesIn(reader_cases),
                         [](const testing::TestParamInfo<ReaderCase>& info) {
                           return std::string(info.param.name);
                         });

// Only Format_Sdif is given, so for every other key both the iteration's slot and slot 0 are empty
// and the defaults show through.
TEST(ReadPreset, OutputSwitchesAloneGiveTheDefaults) {
  const PresetRead read = read_text(three);
  ASSERT_EQ(read.analysis.size(), 3u);
  for (const AnalysisSettings& a : read.analysis) {
    EXPECT_EQ(a.wsize, 0.1f);
    EXPECT_EQ(a.fftsize, 0.0f);
    EXPECT_EQ(a.t1, 0.0f);
    EXPECT_EQ(a.t2, 0.0f);
    EXPECT_EQ(a.left_dB_floor, -80.0f);
    EXPECT_EQ(a.right_dB_floor, -96.0f);
    EXPECT_EQ(a.peak_height, 2.0f);
    EXPECT_EQ(a.peak_threshold, 0.0f);
    EXPECT_EQ(a.peak_width, 1);
    EXPECT_EQ(a.window_type, 11u);
    EXPECT_EQ(a.peak_mode, 0u);
    EXPECT_TRUE(a.peak_match_type);
  }
  for (const RelativeSettings& r : read.relative) {
    EXPECT_EQ(r.t1_rel, 0.0f);
    EXPECT_EQ(r.t2_rel, 0.0f);
    EXPECT_EQ(r.wsize_rel, 0.0f);
    EXPECT_EQ(r.peak_coef, 2.0f);
    EXPECT_EQ(r.res_coef, 2.0f);
  }
  for (const MergeSettings& m : read.merge) {
    EXPECT_EQ(m.res_threshold, 0.0f);
    EXPECT_EQ(m.max_d_band, -12.0f);
    EXPECT_EQ(m.min_d_reldeltaT, -0.05f);
    EXPECT_TRUE(m.res_match_type);
    EXPECT_FALSE(m.check_mode);
  }
}

// FAIL covers the case where nothing is thrown. An exception of another type would pass the
// handler by and fail the test as well.
TEST(ReadPreset, MissingFileIsARuntimeError) {
  TempDir dir;
  const std::string path = dir.file("absent.preset");
  AnalysisSteps analysis;
  RelativeSteps relative;
  MergeSteps merge;
  std::int32_t iterations = 7;
  try {
    read_preset(path.c_str(), analysis, relative, merge, iterations);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Error opening '" + path + "' for reading");
  }
  EXPECT_TRUE(analysis.empty());
  EXPECT_TRUE(relative.empty());
  EXPECT_TRUE(merge.empty());
}

// Control bytes in a file are data: the reading goes on past the NUL and the 0x1A, which a
// text-mode stream on Windows takes for the end of the file. The number filter drops them and the
// x, so slot 0 reads as 0.5.
TEST(ReadPreset, ReadsAFileAsBytes) {
  TempDir dir;
  const std::string path = dir.file("bytes.preset");
  const std::string text =
      "Analysis_Settings\r\nOut_Typing Format_Sdif No Yes Yes\r\nSpectral_Estimation\r\n"
      "Window_Duration 0,5\0x\x1a 0.25\r\nAnalysis Step_End 1\r\n"s;
  write_file(path, text);
  AnalysisSteps analysis;
  RelativeSteps relative;
  MergeSteps merge;
  std::int32_t iterations = -1;
  read_preset(path.c_str(), analysis, relative, merge, iterations);
  ASSERT_EQ(analysis.size(), 2u);
  EXPECT_EQ(at(analysis, 0).wsize, 0.25f);
  EXPECT_EQ(at(analysis, 1).wsize, 0.5f);
  EXPECT_EQ(iterations, 2);
  EXPECT_EQ(relative.size(), 2u);
  EXPECT_EQ(merge.size(), 1u);
}

// A preset up to the bound is read as any other; one byte more, or an
// endless stream, is refused before anything is parsed.
TEST(ReadPreset, LengthIsBounded) {
  TempDir dir;
  const std::string text = "Analysis_Settings\nOut_Typing\nFormat_Max No Yes\n";
  const std::string at_bound = dir.file("at-bound.preset");
  // The spaces pad the file to exactly max_preset_bytes and the settings come last, so the one
  // record expected below is found only if the reader gets to the end.
  write_file(at_bound, std::string(max_preset_bytes - text.size(), ' ') + text);
  const std::string beyond = dir.file("beyond.preset");
  write_file(beyond, std::string(max_preset_bytes - text.size() + 1, ' ') + text);

  AnalysisSteps analysis;
  RelativeSteps relative;
  MergeSteps merge;
  std::int32_t iterations = -1;
  read_preset(at_bound.c_str(), analysis, relative, merge, iterations);
  EXPECT_EQ(analysis.size(), 1u);
  // /dev/zero never ends, so the bound has to hold while reading and cannot rest on a file size.
  for (const std::string& path : {beyond, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    AnalysisSteps a;
    RelativeSteps r;
    MergeSteps m;
    try {
      read_preset(path.c_str(), a, r, m, iterations);
      // FAIL would return from the test and skip any path still to come, while ADD_FAILURE lets
      // the loop go on.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "'" + path + "' is longer than 16 MiB");
    }
    EXPECT_TRUE(a.empty());
  }
}

TEST(ReadPreset, DirectoryReadsAsAnEmptyPreset) {
  TempDir dir;
  AnalysisSteps analysis;
  RelativeSteps relative;
  MergeSteps merge;
  std::int32_t iterations = -1;
  // Opening may succeed where reading fails; a failed read ends the preset.
  try {
    // Both outcomes are accepted, but a failed open must give the same message as a missing file.
    read_preset(dir.path().c_str(), analysis, relative, merge, iterations);
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Error opening '" + dir.path().string() + "' for reading");
  }
  EXPECT_TRUE(analysis.empty());
  // The count started at -1 and must be 0 even if the call threw, so read_preset has to reset it
  // before the open can fail.
  EXPECT_EQ(iterations, 0);
}

}  // namespace
}  // namespace ondrel::test
