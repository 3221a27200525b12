// The words of the analysis settings, one table each: the analysis windows
// and the peak-extraction modes, with every spelling a part of the system
// uses for them (the preset's word, the name reports and plots show, the
// lisp file's name and digit). Whoever reads or prints one looks it up here.
#pragma once

#include <cstdint>
#include <string_view>

#include "preset/settings.hpp"

namespace ondrel {

struct WindowWords {
  std::uint32_t code;
  std::string_view preset_word;  // Window_Type value
  std::string_view name;         // reports and plots
  std::string_view lisp_name;    // the lisp file's parameter block
  char lisp_digit;               // the lisp file's "-c" flag
};

// The windows a preset can select. Codes 11 and 12 carry 3-term names in
// the lisp files, as the files written so far do.
inline constexpr WindowWords analysis_windows[] = {
    {window_blackman, "Blackman", "Blackman", "BLACKMAN", '1'},
    {window_exact_blackman, "ExactBkm", "Exact Blackman", "EXACT_BLACKMAN", '0'},
    {window_bh_67, "BH-67dB", "Blackman-Harris 3 (-67 dB)", "BLACKMAN_HARRIS_3_(-67_dB)", '2'},
    {window_bh_61, "BH-61dB", "Blackman-Harris 3 (-61 dB)", "BLACKMAN_HARRIS_3_(-61_dB)", '3'},
    {window_bh_92, "BH-92dB", "Blackman-Harris 4 (-92 dB)", "BLACKMAN_HARRIS_3_(-92_dB)", '4'},
    {window_bh_74, "BH-74dB", "Blackman-Harris 4 (-74 dB)", "BLACKMAN_HARRIS_3_(-74_dB)", '5'},
};

struct PeakModeWords {
  std::uint32_t mode;
  std::string_view preset_word;  // Extract_Smallers value
  std::string_view name;         // reports and plots
};

inline constexpr PeakModeWords peak_modes[] = {
    {peak_mode_all_smaller, "All", "all smaller"},
    {peak_mode_one_smaller, "One", "one smaller"},
    {peak_mode_mean_smaller, "Mean", "mean smaller"},
};

// The entry of a code or of a preset word; nullptr for none.
constexpr const WindowWords* window_of_code(std::uint32_t code) {
  for (const WindowWords& w : analysis_windows) {
    if (w.code == code) return &w;
  }
  return nullptr;
}
constexpr const WindowWords* window_of_word(std::string_view word) {
  for (const WindowWords& w : analysis_windows) {
    if (w.preset_word == word) return &w;
  }
  return nullptr;
}
constexpr const PeakModeWords* peak_mode_of_code(std::uint32_t mode) {
  for (const PeakModeWords& p : peak_modes) {
    if (p.mode == mode) return &p;
  }
  return nullptr;
}
constexpr const PeakModeWords* peak_mode_of_word(std::string_view word) {
  for (const PeakModeWords& p : peak_modes) {
    if (p.preset_word == word) return &p;
  }
  return nullptr;
}

// The name reports and plots show; empty for a code no preset selects.
constexpr std::string_view window_name(std::uint32_t code) {
  const WindowWords* w = window_of_code(code);
  return w != nullptr ? w->name : std::string_view();
}
constexpr std::string_view peak_mode_name(std::uint32_t mode) {
  const PeakModeWords* p = peak_mode_of_code(mode);
  return p != nullptr ? p->name : std::string_view();
}

}  // namespace ondrel
