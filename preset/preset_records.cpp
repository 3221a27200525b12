// Applying one slot of the value table to the three records.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "preset/preset_parser.hpp"
#include "preset/preset_values.hpp"
#include "preset/vocabulary.hpp"

namespace ondrel::detail {

namespace {

// Keys whose value is a plain number clamped into the field's range.
template <typename Record>
struct NumberKey {
  // Index of the key in the value table; the slot is chosen by the caller.
  Row row;
  float Record::*field;
  // In the unit of the preset's word, so in percent for the keys of relative_percentages.
  FloatRange range;
};

// A 0 for t2, fftsize or peak_threshold is within range but not final: resolve_steps reads it as a
// request to derive the value.
constexpr NumberKey<AnalysisSettings> analysis_numbers[] = {
    {row_first_window_begining, &AnalysisSettings::t1, ranges::t1},
    {row_second_window_begining, &AnalysisSettings::t2, ranges::t2},
    {row_window_duration, &AnalysisSettings::wsize, ranges::wsize},
    {row_fft_duration, &AnalysisSettings::fftsize, ranges::fftsize},
    {row_pics_amplitude, &AnalysisSettings::peak_height, ranges::peak_height},
    {row_min_amplitude_1st_window, &AnalysisSettings::left_dB_floor, ranges::left_dB_floor},
    {row_min_amplitude_2nd_window, &AnalysisSettings::right_dB_floor, ranges::right_dB_floor},
    {row_peak_matching_threshold, &AnalysisSettings::peak_threshold, ranges::peak_threshold},
};

// Both ranges begin at 0.1, so a word without digits, read as 0, gives 0.1 bins.
constexpr NumberKey<RelativeSettings> relative_numbers[] = {
    {row_peak_coefficient_threshold, &RelativeSettings::peak_coef, ranges::peak_coef},
    {row_res_coefficient_threshold, &RelativeSettings::res_coef, ranges::res_coef},
};

// Percentages: clamped in percent, stored as fractions.
constexpr NumberKey<RelativeSettings> relative_percentages[] = {
    {row_first_window_begining_relative, &RelativeSettings::t1_rel, ranges::relative_percent},
    {row_second_window_begining_relative, &RelativeSettings::t2_rel, ranges::relative_percent},
    {row_window_duration_relative, &RelativeSettings::wsize_rel, ranges::relative_percent},
};

template <typename Record, std::size_t n>
void apply_numbers(const ValueTable& table, std::size_t slot, const NumberKey<Record> (&keys)[n],
                   Record& record) {
  for (const NumberKey<Record>& key : keys) {
    const std::string& value = table[key.row][slot];
    // Without the test an empty slot would be read as 0 and clamped: peak_coef would drop from its
    // default 2.0 to 0.1 instead of staying.
    if (!value.empty()) record.*key.field = clamped_number(value, key.range);
  }
}

// A word outside the table leaves the setting as it was.
void apply_window_type(const std::string& word, std::uint32_t& window_type) {
  if (const WindowWords* w = window_of_word(word)) window_type = w->code;
}

void apply_peak_mode(const std::string& word, std::uint32_t& peak_mode) {
  if (const PeakModeWords* p = peak_mode_of_word(word)) peak_mode = p->mode;
}

// The match is exact and case-sensitive; an empty slot or another word keeps the setting.
void apply_match_type(const std::string& word, bool& closest) {
  if (word == "First") closest = false;
  else if (word == "Closest") closest = true;
}

void apply_yes_no(const std::string& word, bool& on) {
  if (word == "No") on = false;
  else if (word == "Yes") on = true;
}

}  // namespace

void apply_slot(const ValueTable& table, std::size_t slot, AnalysisSettings& a) {
  apply_numbers(table, slot, analysis_numbers, a);
  apply_window_type(table[row_window_type][slot], a.window_type);
  apply_peak_mode(table[row_extract_smallers][slot], a.peak_mode);
  apply_match_type(table[row_matching_mode][slot], a.peak_match_type);

  // A width below one bin leaves the width as it is; otherwise its integer part.
  if (const std::string& value = table[row_pics_width][slot]; !value.empty()) {
    const float width = clamped_number(value, ranges::peak_width);
    // The clamp to 32 keeps the cast within 16 bits: "40" gives 32 and "2.9" gives 2, while "0.5"
    // or a word without digits changes nothing.
    if (width >= 1.0f) a.peak_width = static_cast<std::uint16_t>(width);
  }
}

void apply_slot(const ValueTable& table, std::size_t slot, RelativeSettings& r) {
  apply_numbers(table, slot, relative_numbers, r);
  for (const NumberKey<RelativeSettings>& key : relative_percentages) {
    const std::string& value = table[key.row][slot];
    // Clamping comes before scaling, so "150" becomes 100 percent and then 1.0, the whole
    // duration.
    if (!value.empty()) r.*key.field = clamped_number(value, key.range) * percent_to_fraction;
  }
}

void apply_slot(const ValueTable& table, std::size_t slot, MergeSettings& m) {
  if (const std::string& value = table[row_res_matching_threshold][slot]; !value.empty()) {
    // A result of 0 leaves the threshold to be derived from res_coef in resolve_steps.
    m.res_threshold = clamped_number(value, ranges::res_threshold);
  }

  // The doubling switches live in the signs of max_d_band and
  // min_d_reldeltaT; they start from what the record holds before this
  // slot's doubling values.
  float max_sign = m.max_d_band > 0.0f ? 1.0f : -1.0f;
  // The second switch counts as on only together with the first: -12 and 0.05 start with both
  // signs negative. Both must be read here, before the assignments below overwrite the fields.
  float min_sign = m.max_d_band > 0.0f && m.min_d_reldeltaT > 0.0f ? 1.0f : -1.0f;
  // An empty slot or an unknown word keeps both starting signs.
  if (const std::string& word = table[row_resonances_doubling][slot]; word == "Off") {
    max_sign = -1.0f;
    min_sign = -1.0f;
  } else if (word == "Max") {
    max_sign = 1.0f;
    min_sign = -1.0f;
  } else if (word == "Min&Max") {
    max_sign = 1.0f;
    min_sign = 1.0f;
  }

  if (const std::string& value = table[row_max_bandwith_for_doubling][slot]; !value.empty()) {
    // Only the magnitude comes from this word; "-5" clamps to 0 and does not switch doubling off.
    m.max_d_band = clamped_number(value, ranges::max_d_band);
  }
  // Done even without a bandwidth word, so that a switch word alone takes effect: "Max" turns the
  // default -12 into 12, and "Off" turns it back with the 12 Hz kept.
  m.max_d_band = std::fabs(m.max_d_band) * max_sign;

  if (const std::string& value = table[row_min_deltabandwith_for_doubling][slot]; !value.empty()) {
    // Percent to signed fraction in double, then rounded to float once.
    const float percent = clamped_number(value, ranges::min_d_reldeltaT_percent);
    // With min_sign at -1, "5" is stored as -0.05: the magnitude is kept, the test stays off.
    m.min_d_reldeltaT = static_cast<float>(double(percent) * (double(min_sign) * 0.01));
  } else {
    // No word for the magnitude: "Min&Max" alone turns -0.05 into 0.05.
    m.min_d_reldeltaT = std::fabs(m.min_d_reldeltaT) * min_sign;
  }

  apply_match_type(table[row_resonances_matching][slot], m.res_match_type);
  apply_yes_no(table[row_matching_checking][slot], m.check_mode);
}

}  // namespace ondrel::detail
