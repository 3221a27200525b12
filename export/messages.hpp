// The fixed texts of ondrel-export: every message it prints is built here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/quoted_text.hpp"
#include "models/model_messages.hpp"

namespace ondrel::exporting::message {

using cli::quoted;

// The command line; the layer shared by the companions has the rest.
inline std::string invalid_value(const std::string& option, const std::string& value, const char* expected) {
  return "invalid value " + quoted(value) + " for option " + option + " (" + expected + ")";
}
inline const char* wrong_argument_count() { return "expected a model file and an output file"; }
inline std::string unknown_format(const std::string& path) {
  // This list repeats the extensions of format_table in formats.cpp and must change with it.
  return "cannot tell the format of " + quoted(path) +
         " (use --to, or one of .json .csv .dsp .csd .scd .pd .txt)";
}
inline const char* empty_band() { return "--fmin must lie below --fmax"; }
// These words only describe the rule; run.cpp applies it through safe_sound_name, so the two must
// change together.
inline constexpr const char* safe_sound_name_rule =
    "a file name without quotes, $, `, \\, control characters or a leading -";
// Stricter than the rule above, because the name must stay one atom in a Pd message box.
inline constexpr const char* pd_sound_name_rule =
    "a file name Pd can hold: no white space, ',', ';', braces, quotes, $, `, \\, control characters or a leading -";
inline const char* one_sound_output() {
  // The program's name keeps its extension: voice.dsp gives voice.dsp.wav.
  return "--sound-output names one sound, for one engine's program; with several, each writes its own "
         "<program>.wav";
}

// Selection and writing.
inline std::string nothing_selected(const std::string& path) {
  // One empty group is enough: when the engines have no mode left, the export stops even if the
  // data formats still have some.
  return quoted(path) + ": no resonance is left after the selection (--max-resonances, --min-level, --fmin, "
                        "--fmax, and the Nyquist frequency for the engines)";
}
inline std::string skipped_above_nyquist(std::size_t count, const std::string& nyquist) {
  // Sent only for a count above 0. The frequency arrives as text, "22050" for a rate of 44100 Hz.
  return "note: left out " + std::to_string(count) + (count == 1 ? " resonance" : " resonances") +
         " at or above the Nyquist frequency (" + nyquist + " Hz)";
}
inline std::string cannot_export(const std::string& path, const std::string& reason) {
  return "cannot export to " + quoted(path) + ": " + reason;
}
inline std::string would_write_over(const std::string& program, const std::string& sound, const std::string& what) {
  // sound is the place tried, which may be the name joined to the program's folder; what completes
  // the sentence with the role and quoted name of the file in danger.
  return "cannot write " + quoted(program) + ": the program would write its sound to " + quoted(sound) + ", " + what +
         "; choose another name with --sound-output";
}
inline std::string unsafe_sound_name(const std::string& program, const std::string& sound, bool pd) {
  return "cannot write " + quoted(program) + ": its program cannot name its sound " + quoted(sound) + " (" +
         (pd ? pd_sound_name_rule : safe_sound_name_rule) + "); choose another name with --sound-output";
}
inline std::string phases_missing(const std::string& path, std::size_t missing, std::size_t count) {
  // Sent only when some modes have a phase and others lack one, so count is at least 2 and the
  // plural holds. When none has a phase, nothing is said.
  return "note: " + std::to_string(missing) + " of the " + std::to_string(count) + " resonances of " + quoted(path) +
         " carry no phase; the engines' programs start them at phase 0";
}
inline std::string cannot_write(const std::string& path, const std::string& reason) {
  return "cannot write " + quoted(path) + ": " + reason;
}
// A set whose renames failed part-way: the files already in place, whole.
inline std::string cannot_write(const std::string& path, const std::string& reason,
                                const std::vector<std::string>& placed) {
  std::string text = cannot_write(path, reason);
  // A failure before the commit, such as a short write, comes with an empty list and reads like
  // the plain message.
  if (placed.empty()) return text;
  text += "; already in place, whole:";
  for (const std::string& p : placed) text += " " + quoted(p);
  return text;
}

}  // namespace ondrel::exporting::message
