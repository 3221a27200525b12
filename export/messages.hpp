// The fixed texts of ondrel-export: every message it prints is built here.
#pragma once

#include <cstddef>
#include <string>

#include "models/model_messages.hpp"

namespace ondrel::exporting::message {

using models::message::quoted;

// The command line; the layer shared by the companions has the rest.
inline std::string invalid_value(const std::string& option, const std::string& value, const char* expected) {
  return "invalid value '" + value + "' for option " + option + " (" + expected + ")";
}
inline const char* wrong_argument_count() { return "expected a model file and an output file"; }
inline std::string unknown_format(const std::string& path) {
  // The extensions listed here repeat those of format_table in formats.cpp, so a new format has to
  // be added in both places.
  return "cannot tell the format of " + quoted(path) +
         " (use --to, or one of .json .csv .dsp .csd .scd .pd .txt)";
}
inline const char* empty_band() { return "--fmin must lie below --fmax"; }

// Selection and writing.
inline std::string nothing_selected(const std::string& path) {
  // Names every filter because the caller knows only that the result is empty, not which of them
  // removed the last resonance.
  return quoted(path) + ": no resonance is left after the selection (--max-resonances, --min-level, --fmin, "
                        "--fmax, and the Nyquist frequency for the engines)";
}
// The frequency arrives as finished text: a rate of 44100 Hz is passed as "22050", one of 44101 Hz
// as "22050.5".
inline std::string skipped_above_nyquist(std::size_t count, const std::string& nyquist) {
  return "note: left out " + std::to_string(count) + (count == 1 ? " resonance" : " resonances") +
         " at or above the Nyquist frequency (" + nyquist + " Hz)";
}
// For a model or name that the chosen format's writer refuses, before the output is opened;
// cannot_write covers failures of the output file itself.
inline std::string cannot_export(const std::string& path, const std::string& reason) {
  return "cannot export to " + quoted(path) + ": " + reason;
}
inline std::string cannot_write(const std::string& path, const std::string& reason) {
  return "cannot write " + quoted(path) + ": " + reason;
}

}  // namespace ondrel::exporting::message
