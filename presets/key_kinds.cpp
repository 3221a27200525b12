/*
 * Describes, for a row of the preset's key table, what sort of value it takes, with its unit,
 * range or accepted words. Ranges come from the reader's constants, and the window types and peak
 * modes from its vocabulary tables, so a change there shows up here. The remaining word lists are
 * written out in key_kind and have to follow the reader by hand.
 */
#include "presets/key_kinds.hpp"

#include "preset/vocabulary.hpp"

namespace ondrel::presets {

using namespace detail;

namespace {

KeyKind number(FloatRange range, std::string_view unit) { return {ValueKind::number, range, unit, {}}; }
// The zero range is only a filler, as a word key has no numeric limits.
KeyKind word(std::vector<std::string_view> words) { return {ValueKind::word, {0.0f, 0.0f}, {}, std::move(words)}; }

// Collects the spelling used in presets from each table entry, so a window type added to the table
// is offered without a change here.
std::vector<std::string_view> window_words() {
  std::vector<std::string_view> w;
  for (const WindowWords& x : analysis_windows) w.push_back(x.preset_word);
  return w;
}

std::vector<std::string_view> peak_mode_words() {
  std::vector<std::string_view> w;
  for (const PeakModeWords& x : peak_modes) w.push_back(x.preset_word);
  return w;
}

}  // namespace

// Builds a fresh description on each call, word list included. The words are views of literals or
// of the vocabulary tables' text, not copies.
KeyKind key_kind(int row) {
  switch (row) {
    case row_format_sdif:
    case row_format_ascii:
    case row_format_max:
      return {ValueKind::output_switch, {0.0f, 0.0f}, {}, {"Yes", "No"}};
    case row_first_window_begining: return number(ranges::t1, "s");
    case row_second_window_begining: return number(ranges::t2, "s");
    case row_window_duration: return number(ranges::wsize, "s");
    case row_fft_duration: return number(ranges::fftsize, "s");
    case row_first_window_begining_relative:
    case row_second_window_begining_relative:
    case row_window_duration_relative:
      // The range is in percent, as written in the preset, not the fraction it becomes.
      return {ValueKind::percentage, ranges::relative_percent, "%", {}};
    case row_window_type: return word(window_words());
    case row_extract_smallers: return word(peak_mode_words());
    case row_pics_width: return {ValueKind::peak_width, ranges::peak_width, "bins", {}};
    case row_pics_amplitude: return number(ranges::peak_height, "dB");
    case row_min_amplitude_1st_window: return number(ranges::left_dB_floor, "dB");
    case row_min_amplitude_2nd_window: return number(ranges::right_dB_floor, "dB");
    case row_matching_mode:
    case row_resonances_matching:
      return word({"First", "Closest"});
    case row_peak_matching_threshold: return number(ranges::peak_threshold, "Hz");
    case row_peak_coefficient_threshold: return number(ranges::peak_coef, "bins");
    case row_res_coefficient_threshold: return number(ranges::res_coef, "bins");
    case row_resonances_doubling: return word({"Off", "Max", "Min&Max"});
    case row_matching_checking: return word({"No", "Yes"});
    case row_res_matching_threshold: return number(ranges::res_threshold, "Hz");
    case row_max_bandwith_for_doubling: return number(ranges::max_d_band, "Hz");
    case row_min_deltabandwith_for_doubling: return {ValueKind::percentage, ranges::min_d_reldeltaT_percent, "%", {}};
    // A row not listed gets the defaults of KeyKind: a number with the range 0 to 0, no unit and
    // no words. A new key therefore needs a case of its own.
    default: return {};
  }
}

}  // namespace ondrel::presets
