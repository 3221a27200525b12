// The preset's vocabulary: its parts, its five sections and the 26 keys of
// the value table, each with the section it belongs to. The row of a key is
// its index in the value table.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ondrel::detail {

enum class Section { out_typing, spectral_estimation, pics_extraction, peaks_matching, merged_analysis };

inline constexpr std::array<std::string_view, 5> section_words = {
    "Out_Typing", "Spectral_Estimation", "Pics_Extraction", "Peaks_Matching", "Merged_Analysis"};

inline constexpr std::string_view word_settings_part = "Analysis_Settings";
inline constexpr std::string_view word_analysis_part = "Analysis";
inline constexpr std::string_view word_synthesis_part = "Synthesis";
inline constexpr std::string_view word_step_end = "Step_End";
inline constexpr std::string_view word_yes = "Yes";
inline constexpr std::string_view word_empty_slot = "_";

// Rows of the value table.
enum Row : int {
  row_format_sdif,
  row_format_ascii,
  row_format_max,
  row_first_window_begining,
  row_first_window_begining_relative,
  row_second_window_begining,
  row_second_window_begining_relative,
  row_window_duration,
  row_window_duration_relative,
  row_window_type,
  row_fft_duration,
  row_extract_smallers,
  row_pics_width,
  row_pics_amplitude,
  row_min_amplitude_1st_window,
  row_min_amplitude_2nd_window,
  row_matching_mode,
  row_peak_matching_threshold,
  row_peak_coefficient_threshold,
  row_resonances_matching,
  row_resonances_doubling,
  row_matching_checking,
  row_res_matching_threshold,
  row_res_coefficient_threshold,
  row_max_bandwith_for_doubling,
  row_min_deltabandwith_for_doubling,
  row_count
};

struct PresetKey {
  Section section;
  std::string_view name;
};

// Indexed by Row. Matching_Threshold and Coefficient_Threshold appear twice:
// a key is only recognised inside its own section.
inline constexpr std::array<PresetKey, row_count> preset_keys = {{
    {Section::out_typing, "Format_Sdif"},
    {Section::out_typing, "Format_AscII"},
    {Section::out_typing, "Format_Max"},
    {Section::spectral_estimation, "First_Window_Begining"},
    {Section::spectral_estimation, "First_Window_Begining_Relative"},
    {Section::spectral_estimation, "Second_Window_Begining"},
    {Section::spectral_estimation, "Second_Window_Begining_Relative"},
    {Section::spectral_estimation, "Window_Duration"},
    {Section::spectral_estimation, "Window_Duration_Relative"},
    {Section::spectral_estimation, "Window_Type"},
    {Section::spectral_estimation, "FFT_Duration"},
    {Section::pics_extraction, "Extract_Smallers"},
    {Section::pics_extraction, "Pics_Width"},
    {Section::pics_extraction, "Pics_Amplitude"},
    {Section::pics_extraction, "Min_Amplitude_1st_Window"},
    {Section::pics_extraction, "Min_Amplitude_2nd_Window"},
    {Section::peaks_matching, "Matching_Mode"},
    {Section::peaks_matching, "Matching_Threshold"},
    {Section::peaks_matching, "Coefficient_Threshold"},
    {Section::merged_analysis, "Resonances_Matching"},
    {Section::merged_analysis, "Resonances_Doubling"},
    {Section::merged_analysis, "Matching_Checking"},
    {Section::merged_analysis, "Matching_Threshold"},
    {Section::merged_analysis, "Coefficient_Threshold"},
    {Section::merged_analysis, "Max_Bandwith_For_Doubling"},
    {Section::merged_analysis, "Min_DeltaBandwith_For_Doubling"},
}};

// Slot 0 serves every iteration; slot k (1 to 8) the k-th iteration.
inline constexpr std::size_t slot_count = 9;

}  // namespace ondrel::detail
