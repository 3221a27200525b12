// The fixed texts of ondrel-render: every message it prints is built here.
#pragma once

#include <cstddef>
#include <locale>
#include <sstream>
#include <string>

#include "models/model_messages.hpp"

namespace ondrel::render::message {

using models::message::quoted;
using models::message::bad_value;

using models::message::hz;

// The command line; the layer shared by the companions has the rest.
inline std::string invalid_value(const std::string& option, const std::string& value, const char* expected) {
  return "invalid value '" + value + "' for option " + option + " (" + expected + ")";
}
inline const char* seed_without_random() { return "--seed needs --phase random"; }
inline const char* wrong_argument_count() { return "expected a model file and an output file"; }
inline std::string unsupported_format(const std::string& path) {
  return "cannot tell the output format of " + quoted(path) + " (use .wav, .aiff, .aif or .flac)";
}

// Rendering and writing.
inline std::string skipped_above_nyquist(std::size_t count, double nyquist) {
  return "note: skipped " + std::to_string(count) + (count == 1 ? " resonance" : " resonances") +
         " at or above the Nyquist frequency (" + hz(nyquist) + " Hz)";
}
inline std::string nothing_below_nyquist(const std::string& path, double nyquist) {
  return quoted(path) + ": every resonance lies at or above the Nyquist frequency (" +
         hz(nyquist) + " Hz); nothing to render";
}
inline std::string model_rate_unusable(double rate, int fallback) {
  return "note: the model's sample rate (" + hz(rate) + " Hz) is outside 1000 to 768000 Hz; rendering at " +
         std::to_string(fallback) + " Hz";
}
inline std::string cannot_write(const std::string& path, const std::string& reason) {
  return "cannot write " + quoted(path) + ": " + reason;
}

}  // namespace ondrel::render::message
