// The fixed texts of ondrel-render: every message it prints is built here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/quoted_text.hpp"
#include "models/model_messages.hpp"

namespace ondrel::render::message {

using cli::quoted;
using models::message::bad_value;

using models::message::hz;

// The command line; the layer shared by the companions has the rest.
inline std::string invalid_value(const std::string& option, const std::string& value, const char* expected) {
  return "invalid value " + quoted(value) + " for option " + option + " (" + expected + ")";
}
inline const char* seed_without_random() { return "--seed needs --phase random or model"; }
inline const char* channel_without_add() { return "--channel needs --add (it chooses the added sound's channel)"; }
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
inline std::string phases_missing(const std::string& path, std::size_t missing, std::size_t count,
                                  std::uint32_t seed) {
  return "note: " + std::to_string(missing) + " of the " + std::to_string(count) + " resonances of " + quoted(path) +
         " carry no phase; they start at seeded random phases (seed " +
         std::to_string(seed) + ")";
}
// The sound --add mixes in.
inline std::string added_rate_differs(const std::string& path, int rate, int rendering_rate) {
  return "sound " + quoted(path) + " (--add) has a sample rate of " + std::to_string(rate) +
         " Hz, the rendering's is " + std::to_string(rendering_rate) +
         " Hz; its frames would not line up (give -r, or resample the sound)";
}
inline std::string added_sound_cut(const std::string& path, std::int64_t extra, std::int64_t frames) {
  return "note: sound " + quoted(path) + " (--add) is " + std::to_string(extra) +
         (extra == 1 ? " frame" : " frames") + " longer than the rendering (" + std::to_string(frames) +
         " frames); " + (extra == 1 ? "it is" : "they are") + " left out";
}
inline std::string cannot_write(const std::string& path, const std::string& reason) {
  return "cannot write " + quoted(path) + ": " + reason;
}
// libsndfile's reason as a message gives it: "System error : No space left
// on device." says the system's reason, which is kept alone; the rest is
// escaped, since the library may quote a name of its own.
inline std::string sound_library_reason(std::string reason) {
  constexpr std::string_view system = "System error : ";
  if (reason.starts_with(system)) {
    reason.erase(0, system.size());
    if (reason.ends_with(".")) reason.pop_back();
  }
  return cli::escaped(reason);
}

}  // namespace ondrel::render::message
