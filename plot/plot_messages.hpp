// Every fixed text ondrel-plot prints on standard error. The texts about
// the preset and the sound are the analyser's own.
#pragma once

#include <cstdint>
#include <string>

#include "driver/messages.hpp"

namespace ondrel::plot::messages {

using ondrel::messages::input_not_opened;
using ondrel::messages::input_without_frames;
using ondrel::messages::preset_unreadable;
using ondrel::messages::preset_without_output;
using ondrel::messages::run_failure;

inline const std::string use_help = "use -h for help";
inline std::string unknown_option(const std::string& arg) { return "unknown option " + arg; }
inline std::string missing_value(const std::string& option) {
  return "Missing value for option " + option;
}
inline std::string invalid_value(const std::string& value, const std::string& option) {
  return "Invalid value '" + value + "' for option " + option;
}
inline std::string unexpected_argument(const std::string& arg) {
  return "unexpected argument '" + arg + "' (only one output file)";
}
inline const std::string no_input = "No input file specified (use -S)";
inline const std::string no_preset = "No preset specified (use -P)";
inline const std::string no_output_path = "No output file path specified";

inline std::string no_such_iteration(const std::string& preset, std::uint64_t defined,
                                     std::uint32_t iteration) {
  return "Preset '" + preset + "' only defines " + std::to_string(defined) +
         " iterations (iteration " + std::to_string(iteration) + " requested; they count from 0)";
}
inline std::string not_mono(const std::string& path, int channels) {
  return "Input file '" + path + "' has " + std::to_string(channels) +
         " channels: only mono sound files are supported";
}
inline std::string output_is_input(const std::string& path) {
  return "Error: output file '" + path + "' is the input file";
}
inline std::string output_is_preset(const std::string& path) {
  return "Error: output file '" + path + "' is the preset";
}
inline std::string output_failed(const std::string& path, const std::string& why) {
  return "Error writing plot file '" + path + "': " + why;
}
inline std::string written(const std::string& path, std::uint32_t iteration, std::size_t peaks1,
                           std::size_t peaks2, std::size_t resonances) {
  return "Wrote '" + path + "': iteration " + std::to_string(iteration) + ", " +
         std::to_string(peaks1) + " + " + std::to_string(peaks2) + " peaks, " +
         std::to_string(resonances) + " resonances";
}

}  // namespace ondrel::plot::messages
