/*
 * Turns the measurements of a sound into analysis settings and writes them out as a commented
 * preset. suggest_preset surveys the sound, derives a shortest and a longest window from the
 * limits it finds, spreads the iterations between them, and measures both windows of each one to
 * set its peak floors. Every choice leaves its reason as a string in the iteration.
 * suggested_preset_text does no measuring: it formats the Suggestion it is given, so the values
 * and reasons must be filled in first, for at least one iteration.
 */
#include "presets/suggestion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "cli/quoted_text.hpp"
#include "presets/numbers_text.hpp"

namespace ondrel::presets {

namespace {

constexpr double no_limit = std::numeric_limits<double>::infinity();
// Longest window: its FFT of twice the length must stay within the 8 s that
// FFT_Duration takes.
constexpr double longest_window_s = 4.0;
// A Blackman-Harris main lobe is 8 bins wide: two partials stand apart as
// two peaks once they are about 4.5 bins of the window apart.
constexpr double separation_bins = 4.5;

// Seconds as the preset says them: at most seven decimals (the reader keeps
// no more), trailing zeros dropped.
std::string seconds(double t) {
  // Seven decimals are a tenth of a microsecond, far finer than a sample (about 22.7 microseconds
  // at 44100 Hz), so the text still points at the same sample.
  std::string s = fixed(t, 7);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  // The decimal point stops the loop above, so zeros of the whole part survive: 10.0000000 becomes
  // "10." and then "10", while 0.5000000 becomes "0.5".
  if (s.back() == '.') s.pop_back();
  return s;
}

// Times are put on the sample grid, so that a sound shifted by whole
// samples gets the same windows shifted with it.
double on_grid(double t, double rate) { return std::floor(t * rate) / rate; }

// Returns the lowest level, in whole dB, at which a peak of a window is accepted, and puts into
// why the rule that decided it. The caller passes top_dB separately from noise because the second
// window is judged against the first one's top.
int floor_above(const WindowLevels& noise, double top_dB, double below_top_dB, std::string& why) {
  // The bins of white noise have exponentially distributed powers: the
  // largest of M stands about ln M times their mean above zero, and their
  // median is ln 2 times the mean. ln M + 6 leaves the chance that any of
  // them reaches the floor near 1 in 400.
  const double m = std::max(2.0, double(noise.bins));
  // For 1024 bins: ln 1024 is 6.93, plus 6 is 12.93, divided by ln 2 is 18.66, which makes a
  // margin of 12.7 dB above the median.
  const double margin = 10.0 * std::log10((std::log(m) + 6.0) / std::numbers::ln2);
  const double from_noise = noise.median_dB + margin;
  const double from_top = top_dB - below_top_dB;
  // The strictest of the three rules wins.
  double floor = std::max({from_noise, from_top, -99.0});
  // Exact comparison works here because std::max hands back one of its operands unchanged. On a
  // tie the noise is named as the reason.
  if (floor == from_noise) {
    why = "the noise in this window has its median at " + fixed(noise.median_dB, 1) + " dB; " + fixed(margin, 1) +
          " dB above it none of its " + std::to_string(noise.bins) + " bins is likely to stand";
  } else if (floor == from_top) {
    why = "the loudest level is " + fixed(top_dB, 1) + " dB; " + fixed(below_top_dB, 0) +
          " dB below it the window's side lobes and the spread of fast decays would pass for peaks";
  } else {
    why = "the noise lies far below the -100 dB where levels stop: the floor just above it";
  }
  floor = std::clamp(floor, -99.0, -6.0);
  // Rounding goes up so that the whole number is never below the floor computed: -72.3 gives -72.
  // The clamp's bounds are whole numbers, so the result stays within them.
  return static_cast<int>(std::ceil(floor));
}

}  // namespace

// A requested count of zero or less lets the span between the shortest and longest window decide
// the number of iterations.
Suggestion suggest_preset(readsnd::FileObj& sound, int requested) {
  Suggestion out;
  out.survey = survey_sound(sound);
  const SoundSurvey& s = out.survey;
  const double rate = double(s.sample_rate);
  const double available = double(s.duration) - s.onset_s;

  // Window length limits, in seconds.
  const double fit = 0.49 * available;  // both windows behind the onset
  // Two windows in a row end within the ringing when each takes at most half of it: 0.8 s of
  // ringing allows 0.4 s. A very short ring still allows 20 ms, or whatever fits if that is less.
  const double ring = std::max(s.ring_s / 2.0, std::min(fit, 0.02));
  // Over this length a mode of the widest bandwidth falls by one neper: 10 Hz gives about 32 ms.
  // With no decay measured, infinity drops out of the minimum below.
  const double fast = s.widest_bw_hz > 0.0 ? 1.0 / (std::numbers::pi * s.widest_bw_hz) : no_limit;
  // Partials 3 Hz apart ask for 1.5 s. Zero, for no pair found, drops out of the maxima below.
  const double separate = s.closest_spacing_hz > 0.0 ? separation_bins / s.closest_spacing_hz : 0.0;
  const double shortest = 32.0 / rate;
  // The minimum of 32 samples overrides the other limits, so upper is never below shortest.
  const double upper = std::max(shortest, std::min({fit, ring, longest_window_s}));

  // The first window aims at 0.1 s, or more if close partials need it, but gives way to the
  // fastest decay and the upper limit.
  double first = std::min({upper, fast, std::max(separate, 0.1)});
  first = std::max(first, shortest);
  std::string why_first;
  if (first == upper) {
    why_first = upper == fit ? "half of the " + fixed(available, 3) + " s from the onset to the end, so that both windows fit"
                : upper == ring ? "half of the " + fixed(s.ring_s, 3) + " s the sound rings above its quiet level"
                                : "the longest window whose doubled FFT stays within 8 s";
  } else if (first == fast) {
    why_first = "the fastest band decays as a mode " + fixed(s.widest_bw_hz, 1) +
                " Hz wide; pi x bandwidth x window stays at most 1";
  } else if (first == separate) {
    why_first = "partials " + fixed(s.closest_spacing_hz, 2) + " Hz apart need " + fixed(separation_bins, 1) +
                " bins of the window between them";
  } else {
    why_first = "0.1 s separates the partials seen, and nothing calls for a shorter window";
  }
  // The last window aims at six times the first or at the separation length, whichever is longer,
  // capped by upper. With first 0.1 s, separate 1.5 s and upper 2 s it is 1.5 s.
  const double last = std::max(first, std::min(upper, std::max({separate, 6.0 * first})));
  int count = requested;
  // That example has a ratio of 15 and so gets three iterations; a ratio from 2 to below 6 gets
  // two, a smaller one a single iteration.
  if (count <= 0) count = last >= 6.0 * first ? 3 : last >= 2.0 * first ? 2 : 1;

  const double t1 = on_grid(s.onset_s, rate);
  for (int i = 0; i < count; ++i) {
    SuggestedIteration it;
    // A single iteration would otherwise divide zero by zero.
    const double fraction = count == 1 ? 0.0 : double(i) / double(count - 1);
    // Lengths grow by a constant factor: three iterations from 0.1 s to 1.5 s take 0.1, 0.387 and
    // 1.5 s.
    const double length = first * std::pow(last / first, fraction);
    it.wsize = on_grid(length, rate);
    // Flooring to the grid can take the length just under the minimum, so it is put back.
    if (it.wsize < shortest) it.wsize = shortest;
    it.t1 = t1;
    it.t2 = t1 + it.wsize;
    it.fft = std::min(8.0, 2.0 * it.wsize);
    if (i == 0) {
      it.why_window = why_first;
    } else if (it.wsize >= upper * 0.999) {
      it.why_window = "longer windows for narrow and close modes, up to what the sound holds";
    } else {
      it.why_window = "longer windows for narrow and close modes, " + fixed(length / first, 1) + " times the first";
    }
    // wsize is a whole number of samples but for rounding error; adding a half keeps the cast from
    // losing one.
    const std::int32_t n = static_cast<std::int32_t>(it.wsize * rate + 0.5);
    const WindowLevels w1 = window_levels(sound, s.sample_rate, it.t1, n);
    const WindowLevels w2 = window_levels(sound, s.sample_rate, it.t2, n);
    it.left_floor = floor_above(w1, w1.top_dB, 85.0, it.why_left);
    // Noise comes from the second window but the top from the first, and the allowance is 15 dB
    // larger, so modes that decayed between the two can still find their partner.
    it.right_floor = floor_above(w2, w1.top_dB, 100.0, it.why_right);
    out.iterations.push_back(it);
  }
  return out;
}

// Needs at least one iteration: the first value of each row and the count less one are used
// without a check.
std::string suggested_preset_text(const Suggestion& sg, const std::string& sound_name,
                                  const std::string& channel_note) {
  const SoundSurvey& s = sg.survey;
  const std::size_t n = sg.iterations.size();
  std::string t;
  const auto line = [&](const std::string& x) { t += x + "\n"; };
  // A comment always stands before a word, never beside another comment,
  // so that every reader of the format takes the words as they are meant.
  const auto comment = [&](const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      line((i == 0 ? "/* " : "   ") + lines[i] + (i + 1 == lines.size() ? " */" : ""));
    }
  };
  const auto values_line = [&](const std::string& name, const std::string& slot0,
                               const std::vector<std::string>& values) {
    // Pads names to 33 columns so that the values line up; a longer name still gets one space,
    // which keeps it apart from its value.
    std::string l = name + std::string(name.size() < 33 ? 33 - name.size() : 1, ' ') + slot0;
    for (const std::string& v : values) l += "  " + v;
    line(l);
  };
  // A key with slot 0 (iteration 0's value) and one value per iteration.
  const auto key = [&](const std::string& name, auto value_of, const std::vector<std::string>& why) {
    if (!why.empty()) comment(why);
    std::vector<std::string> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(value_of(i));
    values_line(name, v.front(), v);
  };
  // The returned function holds its own copy of the text, so it does not depend on the argument's
  // lifetime.
  const auto same = [](const std::string& v) { return [v](std::size_t) { return v; }; };
  const auto per_iteration = [&](auto text_of) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < n; ++i) lines.push_back("iteration " + std::to_string(i) + ": " + text_of(i));
    return lines;
  };

  std::vector<std::string> head = {
      "Preset suggested by ondrel-preset for " + cli::quoted(sound_name) + channel_note + ".",
      "The sound: " + fixed(double(s.duration), 3) + " s at " + number(s.sample_rate) + " Hz. It starts at " +
          fixed(s.onset_s, 4) + " s and peaks at " + fixed(s.peak_dBFS, 1) + " dBFS (1 ms RMS); its quiet level is " +
          (s.quiet_dBFS <= -199.0 ? std::string("digital silence") : fixed(s.quiet_dBFS, 1) + " dBFS") +
          ", and it rings " + fixed(s.ring_s, 3) + " s above it."};
  if (s.widest_bw_hz > 0.0) {
    head.push_back("Its fastest octave band decays like a mode " + fixed(s.widest_bw_hz, 1) +
                   " Hz wide, its slowest like one " + fixed(s.narrowest_bw_hz, 2) + " Hz wide.");
  }
  if (s.closest_spacing_hz > 0.0) {
    head.push_back("The closest partials a long window sees lie " + fixed(s.closest_spacing_hz, 2) + " Hz apart.");
  }
  head.push_back("Value columns: slot 0, then iteration 0" + std::string(n > 1 ? " to " + std::to_string(n - 1) : "") +
                 "; slot 0 repeats iteration 0's value.");
  comment(head);
  line("Analysis_Settings");
  line("");
  comment({std::to_string(n) + (n == 1 ? " iteration" : " iterations") + ": Yes in slots 1 to " + std::to_string(n) +
           ". The files written are chosen with -O."});
  line("Out_Typing");
  const std::vector<std::string> yes(n, "Yes");
  // These rows bypass key because their slot 0 differs from iteration 0's value.
  for (const char* k : {"Format_Sdif", "Format_AscII", "Format_Max"}) values_line(k, "No", yes);
  line("");
  comment({"Window placement and length in seconds."});
  line("Spectral_Estimation");
  key("First_Window_Begining", [&](std::size_t i) { return seconds(sg.iterations[i].t1); },
      {s.onset_s > 0.0 ? "At the onset, so that the " + fixed(s.onset_s, 4) + " s before it are skipped."
                       : "At the onset: the sound starts at once."});
  key("First_Window_Begining_Relative", same("0"), {});
  key("Second_Window_Begining", [&](std::size_t i) { return seconds(sg.iterations[i].t2); },
      {"Right after the first window: the level each mode lost between the two gives its bandwidth."});
  key("Second_Window_Begining_Relative", same("0"), {});
  key("Window_Duration", [&](std::size_t i) { return seconds(sg.iterations[i].wsize); },
      per_iteration([&](std::size_t i) { return sg.iterations[i].why_window; }));
  key("Window_Duration_Relative", same("0"), {});
  key("Window_Type", same("BH-92dB"), {"Side lobes 92 dB down: weak modes beside strong ones stay visible."});
  key("FFT_Duration", [&](std::size_t i) { return seconds(sg.iterations[i].fft); },
      {"Twice the window: the window is zero-padded and peaks are placed on a fine grid."});
  line("");
  comment({"Peaks: every local maximum at or above the floor of its window (dB)."});
  line("Pics_Extraction");
  key("Extract_Smallers", same("All"), {});
  key("Pics_Width", same("1"), {});
  key("Pics_Amplitude", same("2"), {});
  key("Min_Amplitude_1st_Window", [&](std::size_t i) { return std::to_string(sg.iterations[i].left_floor); },
      per_iteration([&](std::size_t i) { return sg.iterations[i].why_left; }));
  key("Min_Amplitude_2nd_Window", [&](std::size_t i) { return std::to_string(sg.iterations[i].right_floor); },
      per_iteration([&](std::size_t i) { return sg.iterations[i].why_right; }));
  line("");
  comment({"A first-window peak pairs with the closest second-window peak within 2 FFT bins:",
           "a mode moves less than that from one window to the next."});
  line("Peaks_Matching");
  key("Matching_Mode", same("Closest"), {});
  key("Matching_Threshold", same("0"), {});
  key("Coefficient_Threshold", same("2"), {});
  line("");
  comment({"Merging each later iteration into the model: a resonance within 2 FFT bins of a known",
           "one updates it. No doubling and no width check: the long windows resolve close modes",
           "themselves, and a resonance a later window misses keeps the bandwidth measured.",
           "Slot 1 (iteration 0) merges nothing and stays empty."});
  line("Merged_Analysis");
  const auto merge_key = [&](const std::string& name, const std::string& v) {
    std::vector<std::string> values(n, v);
    // Slot 0 keeps the value while iteration 0 gets the placeholder: with three iterations,
    // Closest is followed by _, Closest, Closest.
    values.front() = "_";
    values_line(name, v, values);
  };
  merge_key("Resonances_Matching", "Closest");
  merge_key("Resonances_Doubling", "Off");
  merge_key("Matching_Checking", "No");
  merge_key("Matching_Threshold", "0");
  merge_key("Coefficient_Threshold", "2");
  merge_key("Max_Bandwith_For_Doubling", "12");
  merge_key("Min_DeltaBandwith_For_Doubling", "5");
  line("");
  comment({"The last iteration, counted from 0."});
  line("Analysis");
  line("Step_End                         " + std::to_string(n - 1));
  line("");
  comment({"Not read by the analyser."});
  line("Synthesis");
  return t;
}

}  // namespace ondrel::presets
