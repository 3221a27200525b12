// Per-iteration analysis settings: the three plain records that a preset
// fills, their defaults, and the intervals into which the preset reader
// clamps the values it reads.
//
// Units: times and durations in seconds, frequencies and bandwidths in Hz,
// levels in dB, all as 32-bit floats. Fractions of the sound's duration are
// plain fractions (0.5 = half the sound), not percentages.
#pragma once

#include <cstdint>
#include <list>

namespace ondrel {

// Window codes of the analysis windows that a preset can select.
inline constexpr std::uint32_t window_blackman = 6;
inline constexpr std::uint32_t window_exact_blackman = 7;
inline constexpr std::uint32_t window_bh_67 = 9;
inline constexpr std::uint32_t window_bh_61 = 10;
inline constexpr std::uint32_t window_bh_92 = 11;
inline constexpr std::uint32_t window_bh_74 = 12;

// Peak extraction methods.
inline constexpr std::uint32_t peak_mode_all_smaller = 0;
inline constexpr std::uint32_t peak_mode_one_smaller = 1;
inline constexpr std::uint32_t peak_mode_mean_smaller = 2;

// How one iteration builds its basic model. Declaration order is part of
// the record's identity (the lisp writer and the reports walk it in order).
struct AnalysisSettings {
  float wsize = 0.1f;           // s, window duration
  float fftsize = 0.0f;         // s, FFT length; 0 = take wsize (resolved to 2^k samples)
  float t1 = 0.0f;              // s, start of the first window
  float t2 = 0.0f;              // s, start of the second window; 0 = right after the first
  float left_dB_floor = -80.0f;   // dB, minimum peak level in the first window
  float right_dB_floor = -96.0f;  // dB, minimum peak level in the second window
  float peak_height = 2.0f;     // dB, how far a peak must stand above its side bins
  float peak_threshold = 0.0f;  // Hz, peak matching distance; <= 0 = derive from peak_coef
  std::uint16_t peak_width = 1;     // bins on each side of a peak, 1 to 32
  std::uint32_t window_type = window_bh_92;
  std::uint32_t peak_mode = peak_mode_all_smaller;
  bool peak_match_type = true;  // true = closest candidate, false = first candidate
};

// How the basic model of iteration k >= 1 is merged into the merged model.
// max_d_band and min_d_reldeltaT carry a switch in their sign: doubling is
// on when max_d_band > 0, the minimum-delta test when min_d_reldeltaT > 0
// as well; the magnitudes are kept while switched off.
struct MergeSettings {
  float res_threshold = 0.0f;     // Hz; <= 0 = derive from res_coef
  float max_d_band = -12.0f;      // Hz, signed
  float min_d_reldeltaT = -0.05f; // fraction (0.05 = 5 %), signed
  bool res_match_type = true;     // true = closest, false = first
  bool check_mode = false;        // width check of unmatched merged resonances
};

// The parts of a step that need the opened sound to become final values.
struct RelativeSettings {
  float t1_rel = 0.0f;     // fraction of the sound's duration added to t1
  float t2_rel = 0.0f;     // fraction added to t2
  float wsize_rel = 0.0f;  // fraction added to wsize
  float peak_coef = 2.0f;  // FFT bins, derives peak_threshold
  float res_coef = 2.0f;   // FFT bins, derives res_threshold
};

// Step lists, one entry per iteration, appended in iteration order and
// consumed from the front by the run driver. merge_steps entry i belongs to
// iteration i + 1 (iteration 0 has nothing to merge). std::list lets the
// driver move a done step to its used list without copying it.
using AnalysisSteps = std::list<AnalysisSettings>;
using RelativeSteps = std::list<RelativeSettings>;
using MergeSteps = std::list<MergeSettings>;

// Most iterations a preset can define (slots 1 to 8 of its value table).
inline constexpr int max_preset_iterations = 8;

// Closed interval into which the preset reader clamps a value it reads:
// below gives lo, above gives hi.
struct FloatRange {
  float lo;
  float hi;
  constexpr float clamp(float v) const { return v < lo ? lo : (v > hi ? hi : v); }
};

// Clamping ranges, next to the fields they belong to. Percentages are
// clamped in percent and then turned into fractions.
namespace ranges {
inline constexpr FloatRange wsize{0.0f, 100.0f};
inline constexpr FloatRange fftsize{0.0f, 8.0f};
inline constexpr FloatRange t1{0.0f, 100.0f};
inline constexpr FloatRange t2{0.0f, 100.0f};
inline constexpr FloatRange left_dB_floor{-200.0f, 0.0f};
inline constexpr FloatRange right_dB_floor{-200.0f, 0.0f};
inline constexpr FloatRange peak_height{0.0f, 32.0f};
inline constexpr FloatRange peak_threshold{0.0f, 65535.0f};
inline constexpr FloatRange peak_width{0.0f, 32.0f};  // integer part taken when >= 1
inline constexpr FloatRange res_threshold{0.0f, 65535.0f};
inline constexpr FloatRange max_d_band{0.0f, 65535.0f};        // magnitude
inline constexpr FloatRange min_d_reldeltaT_percent{0.0f, 100.0f};  // magnitude, in percent
inline constexpr FloatRange relative_percent{0.0f, 100.0f};    // t1_rel, t2_rel, wsize_rel in percent
inline constexpr FloatRange peak_coef{0.1f, 10.0f};
inline constexpr FloatRange res_coef{0.1f, 10.0f};
}  // namespace ranges

// Percent to fraction: multiplied by the float nearest 0.01, in single precision.
inline constexpr float percent_to_fraction = 0.01f;

}  // namespace ondrel
