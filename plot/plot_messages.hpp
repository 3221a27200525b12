// Every fixed text ondrel-plot prints; errors go out after the program's
// name ("ondrel-plot: ...") and name the file they are about.
#pragma once

#include <cstdint>
#include <charconv>
#include <string>

#include "cli/program.hpp"

namespace ondrel::plot::messages {

using cli::quoted;

// Shared by cli::say, try_help and version_text, so the error prefix, the help hint and the
// version line carry the same name.
inline constexpr const char* program = "ondrel-plot";

// The command line.
inline std::string invalid_value(const std::string& value, const std::string& option, const char* expected) {
  return "invalid value " + quoted(value) + " for option " + option + " (" + expected + ")";
}
inline std::string unexpected_argument(const std::string& arg) {
  return "unexpected argument " + quoted(arg) + " (only one output file)";
}
// Unlike the constexpr name above, these strings are built at start-up, so no other static
// initialiser may rely on them.
inline const std::string no_sound = "no sound given (use -S)";
inline const std::string no_preset = "no preset given (use -P)";
inline const std::string no_output = "no output file given";
inline std::string not_svg(const std::string& path) {
  return "output " + quoted(path) + " does not end in .svg (the plot is an SVG document; --force writes it anyway)";
}

// The inputs.
inline std::string preset_unreadable(const std::string& path, const std::string& why) {
  return "cannot read preset " + quoted(path) + ": " + why;
}
inline std::string preset_without_steps(const std::string& path) {
  return "preset " + quoted(path) + " defines no iteration";
}
// defined is a count while iteration is an index, so the highest index accepted is defined - 1:
// with 3 iterations defined, asking for iteration 3 ends here.
inline std::string no_such_iteration(const std::string& preset, std::uint64_t defined, std::uint32_t iteration) {
  return "preset " + quoted(preset) + " only defines " + std::to_string(defined) + " iterations (iteration " +
         std::to_string(iteration) + " asked for; they count from 0)";
}
// asked is Step_End + 1: the value the preset holds is one less.
inline std::string step_end_beyond(const std::string& preset, std::uint64_t defined, std::uint64_t asked) {
  // Both subtractions are unsigned, so defined and asked must be at least 1 or the text would show
  // a huge number. With defined 2 and asked 5 it reads "only defines 2 iterations (its Step_End 4
  // asks for 5; --iteration 0 to 1 draws one of them)".
  const std::string which = defined == 1 ? "--iteration 0 draws it" : "--iteration 0 to " + std::to_string(defined - 1) + " draws one of them";
  return "preset " + quoted(preset) + " only defines " + std::to_string(defined) +
         (defined == 1 ? " iteration" : " iterations") + " (its Step_End " + std::to_string(asked - 1) + " asks for " +
         std::to_string(asked) + "; " + which + ")";
}
inline std::string analysis_failed(const std::string& sound, const std::string& why) {
  return "cannot analyse " + quoted(sound) + ": " + why;
}
// Times in s with the three decimals the title shows, whatever the locale.
inline std::string seconds(float t) {
  // The largest float has 39 digits before the point; with a sign, the point and three decimals
  // that makes 44 characters, so to_chars can't run out of room and its error code needs no test.
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(t), std::chars_format::fixed, 3).ptr;
  return std::string(text, end) + " s";
}
inline std::string window_past_end(int window, float start, float length, const std::string& sound,
                                   float duration) {
  // window counts from 1 here; run_plot adds 1 to its array index.
  const std::string where = "window " + std::to_string(window) + " (" + seconds(start) + " to " +
                            seconds(start + length) + ") ";
  // A window that starts exactly at the end already holds no sound, hence >=. For a sound of 1 s,
  // a window from 0.9 s to 1.15 s "runs past" the end and only its rest is silent; one from 1 s
  // "lies past" it. The text in after also closes the parenthesis opened before the duration.
  const std::string what = start >= duration ? "lies past the end of " : "runs past the end of ";
  const std::string after = start >= duration ? "): it reads as silence" : "): the rest reads as silence";
  return "note: " + where + what + quoted(sound) + " (" + seconds(duration) + after;
}

// The output.
inline std::string output_is(const std::string& path, const char* what) {
  // what completes the sentence "it is the ...": run_plot passes "sound", "preset" or "model
  // file".
  return "cannot write " + quoted(path) + ": it is the " + what;
}
inline std::string output_failed(const std::string& path, const std::string& why) {
  return "cannot write " + quoted(path) + ": " + why;
}
// The peaks are counted per window, and run_plot passes the size of the iteration's basic model as
// resonances, not that of the merged model.
inline std::string written(const std::string& path, std::uint32_t iteration, std::size_t peaks1,
                           std::size_t peaks2, std::size_t resonances) {
  return "Wrote " + quoted(path) + ": iteration " + std::to_string(iteration) + ", " + std::to_string(peaks1) +
         " + " + std::to_string(peaks2) + " peaks, " + std::to_string(resonances) + " resonances";
}

}  // namespace ondrel::plot::messages
