// The messages of the synthesis, for every program that renders: a model
// value that cannot be rendered as finite numbers, and the notes on a
// rendering's rate and length.
#pragma once

#include <charconv>
#include <cstddef>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

#include "models/model_messages.hpp"

namespace ondrel::synthesis::message {

using models::message::bad_value;

// Any double as its shortest decimal form that reads back exactly (1e+308,
// 5.722234971514056e+307), whatever the locale, so that a value named in a
// message is the value in the file.
inline std::string number(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Values that pass the checks above but that the synthesis could not keep
// finite (the limits are the renderer's).
inline std::string amplitude_too_large(const std::string& path, std::size_t index, double amplitude,
                                       double limit) {
  return bad_value(path, index,
                   "an amplitude of " + number(amplitude) + ", too large to render (at most " + number(limit) +
                       " in magnitude)");
}
inline std::string amplitude_sum_too_large(const std::string& path, std::size_t index, double amplitude,
                                           double sum, double limit) {
  return bad_value(path, index,
                   "an amplitude of " + number(amplitude) + " that brings the sum of the amplitudes to " +
                       number(sum) + ", too large to render (at most " + number(limit) + ")");
}
inline std::string bandwidth_too_large(const std::string& path, std::size_t index, double bandwidth, double limit) {
  return bad_value(path, index,
                   "a bandwidth of " + number(bandwidth) + " Hz, too large to render (at most " + number(limit) +
                       " Hz)");
}

// The notes on a rendering's timing; doing is what the program does at
// the rate ("rendering", "the engines render", "exporting").
inline std::string model_rate_unusable(double rate, const char* doing, int fallback) {
  return "note: the model's sample rate (" + models::message::hz(rate) + " Hz) is outside 1000 to 768000 Hz; " +
         doing + " at " + std::to_string(fallback) + " Hz";
}
// A model whose onset lies at or beyond the end of the rendering it is
// given (by -d, the recording, or the model's own length): nothing of it
// sounds. end names the rendering's end ("the rendering's end", "the end
// of the engines' rendering").
inline std::string onset_beyond_end(const std::string& path, double onset_s, const char* end, double length_s) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << "note: the onset of " << models::message::quoted(path) << " (" << number(onset_s) << " s) lies at or beyond "
    << end << " (" << std::fixed << std::setprecision(3) << length_s << " s); its resonances are silent";
  return s.str();
}
// What a model that records no rate or length (a max model) was rendered
// with, so that a rendering that does not line up with its recording says
// why.
inline std::string timing_assumed(const std::string& path, const char* doing, bool rate, bool length,
                                  int sample_rate, double seconds) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << "note: " << models::message::quoted(path) << " records no "
    << (rate && length ? "sample rate or length" : rate ? "sample rate" : "length") << "; " << doing;
  if (rate) s << " at " << sample_rate << " Hz";
  if (length) s << (rate ? "," : "") << " for " << std::fixed << std::setprecision(3) << seconds
                << " s (until the slowest resonance has fallen 60 dB, at most 30 s)";
  s << "; -S names the recording to take them from";
  return s.str();
}

}  // namespace ondrel::synthesis::message
