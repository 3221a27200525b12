// Every fixed text the driver prints on standard error, in one place.
#pragma once

#include <cstdint>
#include <string>

namespace ondrel::messages {

// Command line.
inline const std::string use_help = "use -h for help ";  // the trailing blank is part of it
inline std::string invalid_argument(const std::string& arg) { return "invalid argument " + arg; }
// Takes a string rather than a char so that a lone "-" can be reported with an empty letter, as
// "unknown option -".
inline std::string unknown_option(const std::string& letter) { return "unknown option -" + letter; }
// The option arrives as typed, dash included, so none is added here: "-S" gives "Missing value for
// option -S".
inline std::string missing_value(const std::string& option) { return "Missing value for option " + option; }
// Names one character, the first that was refused: for "iXl" that is 'X'. Starting from
// std::string makes each + a concatenation.
inline std::string unexpected_code(char code) {
  return std::string("Unexpected code '") + code + "' for -O option (valid codes: IiLlMmOo)";
}
// The quotes keep an empty value visible, as in "Invalid value '' for option -i".
inline std::string invalid_iterations(const std::string& value) {
  return "Invalid value '" + value + "' for option -i";
}
// The dash is added here, unlike in missing_value: "-qx" is reported as "Unexpected value for
// option -q".
inline std::string unexpected_value(char letter) {
  return std::string("Unexpected value for option -") + letter;
}
inline const std::string no_input = "No input file specified (use -S)";
inline const std::string no_preset = "No preset specified (use -P)";
inline const std::string no_output = "No output specified (use -O)";
// Ends the program with the same status as no_output, so the text alone tells the two cases apart.
inline const std::string no_output_path = "No output file path specified";

// Run.
inline std::string preset_unreadable(const std::string& path, const std::string& why) {
  return "Error reading preset '" + path + "': " + why;
}
inline std::string preset_without_output(const std::string& path) {
  return "Preset '" + path + "' defines no output";
}
// Both counts have the same type, so swapped arguments would compile: defined comes first, as in
// "Preset only defines 3 iterations (5 requested)".
inline std::string too_many_iterations(std::uint64_t defined, std::uint64_t requested) {
  return "Preset only defines " + std::to_string(defined) + " iterations (" +
         std::to_string(requested) + " requested)";
}
inline std::string input_not_opened(const std::string& path) {
  return "Error opening input file '" + path + "'";
}
inline std::string input_without_frames(const std::string& path) {
  return "Input file '" + path + "' holds no sound frames";
}
inline std::string output_is_input(const std::string& path) {
  return "Error: output file '" + path + "' is the input file";
}
inline std::string run_failure(const std::string& why) { return "Error: " + why; }
// The iteration is printed as passed, with no offset added. Four of the parameters are
// std::int64_t, so the compiler cannot catch a mix-up: samples and allowed come before the rate,
// window and fft after it.
inline std::string analysis_too_large(std::uint32_t iteration, std::int64_t samples,
                                      std::int64_t allowed, int sample_rate, std::int64_t window,
                                      std::int64_t fft) {
  return "iteration " + std::to_string(iteration) + " would hold " + std::to_string(samples) +
         " samples at once, more than the " + std::to_string(allowed) + " allowed (sample rate " +
         std::to_string(sample_rate) + " Hz, window " + std::to_string(window) + " samples, FFT " +
         std::to_string(fft) + " samples)";
}

}  // namespace ondrel::messages
