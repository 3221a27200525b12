// The fixed texts of ondrel-refine: every message it prints is built here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "models/model_messages.hpp"

namespace ondrel::refine::message {

inline constexpr const char* program = "ondrel-refine";

using models::message::quoted;

using models::message::hz;

// The command line; the layer shared by the companions has the rest.
inline std::string invalid_value(const std::string& option, const std::string& value, const char* expected) {
  return "invalid value '" + value + "' for option " + option + " (" + expected + ")";
}
inline const char* needs_sound() { return "a sound is needed (-S)"; }
inline const char* model_or_preset() { return "give either a model (-M) or a preset (-P)"; }
inline const char* iterations_need_preset() { return "-i counts a preset's iterations and needs -P"; }
inline const char* needs_outputs() { return "no output asked for (-O with letters among i, o, m and j)"; }
inline const char* wrong_argument_count() { return "expected one output name"; }

// Reading.
inline std::string preset_unreadable(const std::string& path, const std::string& reason) {
  return "cannot read preset " + quoted(path) + ": " + reason;
}
inline std::string preset_without_steps(const std::string& path) {
  return "preset " + quoted(path) + " defines no analysis";
}
inline std::string too_many_iterations(const std::string& path, std::uint64_t defined, std::uint64_t asked) {
  return "preset " + quoted(path) + " defines " + std::to_string(defined) +
         (defined == 1 ? " iteration" : " iterations") + "; -i " + std::to_string(asked) + " asks for more";
}
// asked is Step_End + 1: the value the preset holds is one less.
inline std::string step_end_beyond(const std::string& path, std::uint64_t defined, std::uint64_t asked) {
  return "preset " + quoted(path) + " defines " + std::to_string(defined) +
         (defined == 1 ? " iteration" : " iterations") + "; its Step_End " + std::to_string(asked - 1) +
         " asks for " + std::to_string(asked) + " (-i " + std::to_string(defined) + " or fewer runs it)";
}
inline std::string analysis_failed(const std::string& sound, const std::string& reason) {
  return "cannot analyse " + quoted(sound) + ": " + reason;
}
inline std::string empty_analysis(const std::string& sound, const std::string& preset) {
  return "the analysis of " + quoted(sound) + " with preset " + quoted(preset) + " found no resonance";
}
inline std::string nothing_below_nyquist(const std::string& model, const std::string& sound, double nyquist) {
  return "model " + quoted(model) + " does not fit sound " + quoted(sound) +
         ": no resonance lies between 0 Hz and the sound's Nyquist frequency (" + hz(nyquist) + " Hz)";
}
inline std::string skipped_outside(std::size_t count, double nyquist) {
  return "note: left out " + std::to_string(count) + (count == 1 ? " resonance" : " resonances") +
         " at or below 0 Hz or at or above the sound's Nyquist frequency (" + hz(nyquist) + " Hz)";
}
inline std::string other_rate(const std::string& model, double model_rate, const std::string& sound, double rate) {
  return "note: model " + quoted(model) + " was made from a sound at " + hz(model_rate) + " Hz; " + quoted(sound) +
         " is at " + hz(rate) + " Hz";
}

// Writing.
inline std::string output_is_input(const std::string& path, const char* what) {
  return "cannot write " + quoted(path) + ": it is the " + what;
}
inline std::string cannot_write(const std::string& path, const std::string& reason) {
  return "cannot write " + quoted(path) + ": " + reason;
}
// A rename that failed after others had put their files in place.
inline std::string cannot_write(const std::string& path, const std::string& reason,
                                const std::vector<std::string>& placed) {
  std::string text = cannot_write(path, reason);
  for (std::size_t i = 0; i < placed.size(); ++i) text += (i == 0 ? "; already in place: " : ", ") + quoted(placed[i]);
  return text;
}
inline std::string nothing_left(const std::string& sound) {
  return "no resonance of the model is left after the refinement of " + quoted(sound) +
         " (every one was insignificant or dropped; --keep-all keeps them)";
}

}  // namespace ondrel::refine::message
